#pragma once
// The one place that touches the file system. Paths arrive as ANSI (GBK) text with '\' or
// '/' separators and an optional drive prefix; they reach the kernel as UTF-8 with '/'.
// Paths that come back from the system are ANSI with '/' separators.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/WinTypes.h"

constexpr UINT DRIVE_UNKNOWN = 0;
constexpr UINT DRIVE_NO_ROOT_DIR = 1;
constexpr UINT DRIVE_REMOVABLE = 2;
constexpr UINT DRIVE_FIXED = 3;
constexpr UINT DRIVE_REMOTE = 4;
constexpr UINT DRIVE_CDROM = 5;

namespace platform::fs {

struct Drive {
  char letter;             // 'C', 'D', ...
  std::string root;        // kernel path (UTF-8) the drive stands for
  UINT type = DRIVE_FIXED;
  long long free_bytes = -1;  // fixed free space for tests; -1 asks the file system
};

// "C:" is "/", "D:" is the user's home folder, unless a table was set.
std::vector<Drive> DriveTable();
void SetDriveTable(std::vector<Drive> drives);
void ResetDriveTable();

// ANSI path -> kernel path. False for a drive the table does not know.
bool ToSystemPath(std::string_view ansi_path, std::string* system_path);
// Kernel path -> ANSI path with '/' separators.
std::string FromSystemPath(std::string_view system_path);

bool Exists(const char* path);
bool IsDirectory(const char* path);
// Makes one folder (its parent must exist); false when it exists already or cannot be made.
bool MakeDirectory(const char* path);
// fopen with the path mapped; null when the file cannot be opened.
std::FILE* OpenFile(const char* path, const char* mode);
// Creates or truncates a file for binary writing ("wb"), never through a symbolic link: a
// link in the last place of the path gives null like any other failure.
std::FILE* CreateFileForWriting(const char* path);

}  // namespace platform::fs
