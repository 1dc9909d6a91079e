#pragma once
// The running program's own file.
#include <string>

#include "platform/os/WinTypes.h"

namespace platform {

// ANSI path of the executable, '/' separators.
std::string ModuleFilePath();
// Test override (like the drive table): the ANSI path the program answers as its own; an
// empty path returns to the real one.
void SetModuleFilePath(std::string path);
// Its last component, for example "Playgate".
std::string ModuleFileName();

}  // namespace platform

// Only the running program (module null) is known; answers the characters copied.
DWORD GetModuleFileNameA(void* module, char* buffer, DWORD size);
