#pragma once
// The running program's own file.
#include <string>

#include "platform/os/system/WinTypes.h"

namespace platform {

// ANSI path of the executable, '/' separators, as fs::FromSystemPathExactly holds it (below
// the home folder "D:/Morvane/Playgate.exe"); empty when it cannot be held exactly, and the
// program then must not look for its files by it.
std::string ModuleFilePath();
// The kernel path (UTF-8) of the executable; empty when it cannot be read.
std::string ModuleSystemPath();
// Test override (like the drive table): the ANSI path the program answers as its own; an
// empty path returns to the real one.
void SetModuleFilePath(std::string path);
// Its last component, for example "Playgate".
std::string ModuleFileName();

}  // namespace platform

// Only the running program (module null) is known; answers the characters copied. A path that
// does not fit the buffer, or cannot be held, gives 0 and an empty buffer: it is never cut.
DWORD GetModuleFileNameA(void* module, char* buffer, DWORD size);
