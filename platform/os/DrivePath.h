#pragma once
// Paths from the system (a folder the user picked in a file chooser) in the drive form the
// programs hold: the drive whose root is the longest prefix, '\' separators, ANSI text.
// Internal to platform/: system code and tools never include it (scripts/check-layers.sh).
#include <string>
#include <string_view>

#include "platform/os/ShownPath.h"

namespace platform::fs {

// "/home/u/Games" (UTF-8) with D: at /home/u gives "D:\Games"; a drive's root itself gives
// "D:\". Refuses a relative path, one under no drive of the table, and one with a name the
// drive form cannot carry; drive_path is then left as it was.
ShownPathError ToDrivePath(std::string_view system_path, std::string* drive_path);

}  // namespace platform::fs
