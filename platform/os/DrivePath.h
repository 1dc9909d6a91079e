#pragma once
// Paths from the system (a folder the user picked in a file chooser) in the drive form the
// programs hold: the drive whose root is the longest prefix, '\' separators, ANSI text.
// Internal to platform/: system code and tools never include it (scripts/check-layers.sh).
#include <string>
#include <string_view>

namespace platform::fs {

// "/home/u/Games" with D: at /home/u gives "D:\Games"; a drive's root itself gives "D:\".
// False for a relative path or one under no drive of the table.
bool ToDrivePath(std::string_view system_path, std::string* drive_path);

}  // namespace platform::fs
