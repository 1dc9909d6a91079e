#pragma once
// The one place that touches the file system. Paths arrive as ANSI (GBK) text with '\' or
// '/' separators and an optional drive prefix; they reach the kernel as UTF-8 with '/'.
// Paths that come back from the system are ANSI with '/' separators.
#include <cstdio>
#include <fstream>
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

// Open stdio files and file streams: positions and lengths beyond 2 GiB, and input streams
// opened through the drive table like every other file.

// The file's position; -1 when it cannot be told.
long long FileTell(std::FILE* file);
// Moves to an absolute position (pending writes are flushed first); false when it cannot.
bool FileSeek(std::FILE* file, long long pos);
// The file's length as the system knows it, without moving and without flushing: bytes still
// in the stdio buffer are not counted. -1 when it cannot be asked.
long long FileLength(std::FILE* file);
// Opens the path for raw bytes (no text translation); false, with the stream failed, when it
// does not open.
bool OpenInputStream(const char* path, std::ifstream& stream);

}  // namespace platform::fs
