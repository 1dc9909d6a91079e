#pragma once
// The drive table: which kernel folder each drive letter of the paths the programs hold stands
// for, and the held form of a kernel path. The drive form itself is read back by the file
// layer (platform::fs::ToSystemPath).
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/system/WinTypes.h"

constexpr UINT DRIVE_UNKNOWN = 0;
constexpr UINT DRIVE_NO_ROOT_DIR = 1;
constexpr UINT DRIVE_REMOVABLE = 2;
constexpr UINT DRIVE_FIXED = 3;
constexpr UINT DRIVE_REMOTE = 4;
constexpr UINT DRIVE_CDROM = 5;

namespace platform::fs {

struct Drive {
  char letter;       // 'C', 'D', ...
  std::string root;  // kernel path (UTF-8) the drive stands for
  UINT type = DRIVE_FIXED;
  long long free_bytes = -1;       // fixed free space for tests; -1 asks the file system
  long long available_bytes = -1;  // fixed space free to the caller; -1: as free_bytes
};

// "C:" is "/", "D:" is the user's home folder in its resolved form (platform::ResolvedFolder),
// unless a table was set.
std::vector<Drive> DriveTable();
void SetDriveTable(std::vector<Drive> drives);
void ResetDriveTable();

// A drive whose root holds '\' stands for no folder: the drive form takes every '\' for a
// separator, so its paths would read back as another folder.
bool UsableDriveRoot(std::string_view root);

// Kernel path -> the path the programs hold, exactly or not at all: below the table's drive
// whose root is the longest prefix (a root other than "/"), the drive form with '/'
// separators ("D:/Morvane/Playgate.exe"), so that a home folder's own name never passes
// through the code page; below no such drive, the path as it stands; where the code page
// cannot carry that, on the own drive of a shell folder holding the path ("U:/Morvane.lnk").
// A relative path is taken from the working folder, so that "d:stage" is a folder's name. False,
// path untouched, when none of these carries it whole, or a name the way back converts (below
// the drive's root) holds '\', which it would take for a separator. (Defined with the drive
// form, DrivePath.cpp.)
bool FromSystemPathExactly(std::string_view system_path, std::string* path);

}  // namespace platform::fs
