#pragma once
// Which programs run, by the file each process was started from (/proc/<pid>/exe, as the
// kernel names it).
#include <string>

namespace platform {

// The program file of a process as a kernel path; empty when it cannot be read (the process
// is gone or another user's). A program replaced or deleted on disk while it runs still names
// its path: the kernel's " (deleted)" mark is dropped.
std::string ProgramFileOf(int pid);

// Whether some process runs from the file at the path (ANSI, drive form or absolute, either
// separator). The path is mapped through the drive table, its folder resolved as the kernel
// resolves it (links, "." and ".."), and compared byte for byte with each program file.
bool IsProgramFileRunning(const char* path);

}  // namespace platform
