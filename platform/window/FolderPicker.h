#pragma once
// The shell's folder dialog with the chosen folder as the kernel path: file-system folders
// only, a title, modal over its owner while it runs. It is the chooser SHBrowseForFolderA runs
// (platform::window::ChooseFolder).
#include <string>

#include "platform/window/WinUser.h"

namespace platform::window {

// The chosen folder as ANSI text ('?' for what the code page lacks); false when cancelled.
bool BrowseForFolder(HWND owner, const char* title, std::string* folder);

}  // namespace platform::window
