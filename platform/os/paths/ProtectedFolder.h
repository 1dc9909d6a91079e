#pragma once
// Folders no installation may take as its own, since installing writes into them and
// uninstalling removes the install folder whole: the root, every drive root, the home folder,
// the XDG base and user folders, the applications and autostart folders, the installer's
// temporary folder, the system's temporary folder, and every folder above one of them.
namespace platform::fs {

// path: ANSI, drive form or absolute; "." and ".." parts and links (where the folder exists)
// are resolved first. A path that cannot be mapped counts as protected.
bool IsProtectedFolder(const char* path);

}  // namespace platform::fs
