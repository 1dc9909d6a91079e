#pragma once
// The shell's folder dialog with the chosen folder as the kernel path: file-system folders
// only, a title, modal over its owner while it runs. It is the chooser SHBrowseForFolderA runs
// (platform::window::ChooseFolder), unless a test put a picker in its place.
#include <functional>
#include <optional>
#include <string>

#include "platform/window/WinUser.h"

namespace platform::window {

// The chosen folder as ANSI text ('?' for what the code page lacks); false when cancelled.
bool BrowseForFolder(HWND owner, const char* title, std::string* folder);

// Answers in the dialog's place: the chosen folder in UTF-8 (as the desktop gives it), or
// nothing for a cancel. Null restores the dialog.
using FolderPicker = std::function<std::optional<std::string>(const std::string& utf8Title)>;
void SetFolderPicker(FolderPicker picker);

}  // namespace platform::window
