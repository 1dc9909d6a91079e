#pragma once
// Known shell folders, answered from the XDG base and user directories: the Startup folder is
// the autostart folder, the desktop the XDG desktop folder, the programs menu the
// applications folder and the local application data the data home.
#include <string>
#include <vector>

#include "platform/os/paths/DriveTable.h"
#include "platform/os/system/WinTypes.h"

constexpr int CSIDL_DESKTOP = 0x0000;
constexpr int CSIDL_PROGRAMS = 0x0002;
constexpr int CSIDL_STARTUP = 0x0007;
constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
constexpr int CSIDL_LOCAL_APPDATA = 0x001C;

namespace platform {

// The kernel path of a shell folder, empty for an unknown one. The folder need not exist.
std::string ShellFolderSystemPath(int csidl);
// The temporary folder the installer and the uninstaller share: kProgramTempFolder in
// kProgramTempParent of the local application data.
constexpr const char* kProgramTempParent = "Temp";
constexpr const char* kProgramTempFolder = "~vesk.tmp";
// Its kernel path; empty when that cannot be located.
std::string ProgramTempSystemFolder();

// A shell folder (desktop, programs menu, autostart, local application data) is also a drive
// of its own, by a letter the drive table does not take, so that a folder the code page cannot
// carry below its drive ("Área de trabalho") is still held exactly ("U:/"). These drives are
// looked at only after the table's; they are not listed with the disks, but are fixed drives
// whose space the file system tells (GetDriveTypeA, GetDiskFreeSpaceExA).
std::vector<fs::Drive> ShellFolderDrives();
// The kernel path of such a drive's root; false for another letter.
bool ShellFolderDriveRoot(char letter, std::string* root);
// The word a window shows for such a drive where the folder's name cannot be shown ("桌面" for
// the desktop's), ANSI; null for another letter.
const char* ShellFolderDriveWord(char letter);

// Where the game's engine keeps per-user data ("LocalLow" on Windows): the config home's
// "unity3d" folder, as ANSI text with '/' (fs::FromSystemPathExactly). It need not exist;
// empty when the code page cannot carry it.
std::string LocalLowFolder();

// HOME, the XDG variables and "user-dirs.dirs" are taken in their resolved form
// (platform::ResolvedFolder), so that the drive D:, the shell folders and the paths made below
// them agree bytewise whatever form the variables were given in.

// The user's home folder.
std::string HomeFolder();
// The XDG base folders: data, config, cache and state homes, and the runtime folder when set.
std::vector<std::string> XdgBaseFolders();
// The XDG user folders (desktop, documents, downloads, music, pictures, public, templates,
// videos): where "user-dirs.dirs" puts them and their default places in the home folder. A
// "user-dirs.dirs" that is no regular file, or far longer than any list, counts as absent and is
// reported (platform/os/system/PlatformError.h).
std::vector<std::string> XdgUserFolders();

}  // namespace platform

// Writes the folder as the programs hold it (fs::FromSystemPathExactly: "D:/Desktop", or the
// folder's own drive "U:/") into path (MAX_PATH characters); create makes the missing folders.
// FALSE, path untouched, for an unknown folder or one that cannot be held whole.
BOOL SHGetSpecialFolderPathA(void* owner, LPSTR path, int csidl, BOOL create);
