#pragma once
// The shell's folder dialog with the chosen folder in the Windows form the programs hold:
// file-system folders only, a title, modal over its owner while it runs. It is the chooser
// SHBrowseForFolderA runs (platform::window::ChooseFolder).
#include <string>

#include "platform/os/paths/ShownPath.h"
#include "platform/window/WinUser.h"

namespace platform::window {

struct ChosenFolder {
  std::string path;   // the Windows form ("D:\Games"); empty when refused
  std::string shown;  // the Linux path as the user saw it (ANSI, '?' for what it lacks)
  fs::ShownPathError error = fs::ShownPathError::None;  // why the Windows form cannot hold it
};

// Opens at the folder the window shows (the Windows form, null or empty: none), or at its
// nearest parent that exists when it does not (yet). False when cancelled. A chosen folder the
// Windows form cannot carry comes back with its error and no path, for the window to refuse.
bool BrowseForFolder(HWND owner, const char* title, const char* shownFolder, ChosenFolder* folder);

}  // namespace platform::window
