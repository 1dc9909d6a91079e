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

// The programs find their files, and write their logs, beside themselves by ModuleFilePath: a
// program whose own folder it cannot hold ("/tmp/jörg/...") would work in another folder. So
// before it touches anything a program asks this; when false, standard error has said which
// folder it cannot use and why, and folder and name (when given) are that folder ("/tmp/jörg/")
// and the program's name, for a window to say it too. Where the program cannot read its own
// path at all (no /proc), folder is empty and unread (when given) the system's reason.
bool OwnFolderUsable(std::string* folder = nullptr, std::string* name = nullptr,
                     std::string* unread = nullptr);

}  // namespace platform

// Only the running program (module null) is known; answers the characters copied. A path that
// does not fit the buffer, or cannot be held, gives 0 and an empty buffer: it is never cut.
DWORD GetModuleFileNameA(void* module, char* buffer, DWORD size);
