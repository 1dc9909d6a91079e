#pragma once
// Paths from the system (a folder the user picked in a file chooser) in the drive form the
// programs hold: the drive whose root is the longest prefix, '\' separators, ANSI text.
// Internal to platform/: system code and tools never include it (scripts/check-layers.sh).
#include <string>
#include <string_view>

#include "platform/os/paths/ShownPath.h"

namespace platform::fs {

// "/home/u/Games" (UTF-8) with D: at /home/u gives "D:\Games"; a drive's root itself gives
// "D:\". The path is taken in its canonical form: empty and "." parts go, and a ".." takes the
// part before it away where that is a real folder (not a link). Refuses a relative path, one
// under no drive of the table (nor of a shell folder of its own), a ".." it cannot take that
// way, and a path whose part below its drive's root has a name the code page cannot carry;
// drive_path is then left as it was.
ShownPathError ToDrivePath(std::string_view system_path, std::string* drive_path);

}  // namespace platform::fs
