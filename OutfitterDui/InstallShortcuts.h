#pragma once
// The shortcuts an installation leaves: to "Playgate.exe" in the install folder, the
// Programs-menu entry "Brannoc游戏/Morvane/Morvane" always, the desktop and Startup entries as
// the user chose; beside the menu entry, the uninstaller's. A chosen taskbar pin is logged as
// skipped: no Linux desktop lets a program pin one. The progress window runs them once the
// install thread has finished.
#include <string>
#include <vector>

#include "Common/files/InstallNames.h"
#include "Common/files/ShortcutLook.h"
#include "platform/os/shell/ShellLink.h"

// The finishing steps for the shortcuts. Answers the files (for the user's message) of those
// that could not be made, each also logged; a missing icon is logged only.
std::vector<std::string> CreateInstallShortcuts(const char* installFolder, bool desktop,
                                                bool taskBar, bool autoStart);

// A link to the target in the Programs menu's folder "Brannoc游戏/Morvane", made when missing.
// False, logged with the file (its message form in *failed, when given), when it was not made.
bool CreateProgramsShortcut(const char* target, const char* name, int iconIndex,
                            const ShortcutLook& look, std::string* failed = nullptr);
// 0 when saved; 87 without a target; else the shell-link object's failure. The working
// folder is the target's folder.
HRESULT CreateShellLink(const char* target, const char* linkPath, int iconIndex,
                        const ShortcutLook& look);
