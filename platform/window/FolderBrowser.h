#pragma once
// The system's folder browser. On the X display it is GTK's folder chooser; without a
// display a test gives the answer. The folder comes back in the drive form the programs hold
// (platform::fs::ToDrivePath).
#include <functional>
#include <optional>
#include <string>

#include "platform/window/WinUser.h"

constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001;
constexpr UINT BIF_NEWDIALOGSTYLE = 0x0040;

struct BROWSEINFOA {
  HWND hwndOwner = nullptr;
  const void* pidlRoot = nullptr;   // the whole file system, always
  char* pszDisplayName = nullptr;   // MAX_PATH characters: the chosen folder's name
  const char* lpszTitle = nullptr;  // ANSI
  UINT ulFlags = 0;                 // only file-system folders can be chosen here anyway
  void* lpfn = nullptr;
  LPARAM lParam = 0;
  int iImage = 0;
};

// The chosen folder, held for the caller, who frees it with CoTaskMemFree.
struct ITEMIDLIST;
using PIDLIST_ABSOLUTE = ITEMIDLIST*;

// Runs the browser modally over the owner; null when it was cancelled.
PIDLIST_ABSOLUTE SHBrowseForFolderA(BROWSEINFOA* info);
// The folder in drive form ("D:\Games", ANSI, '\' separators) into path (MAX_PATH
// characters). FALSE, path empty, for a folder under no drive, one with a name the drive
// form cannot carry, or one that does not fit.
BOOL SHGetPathFromIDListA(PIDLIST_ABSOLUTE item, char* path);
// Frees a folder SHBrowseForFolderA answered.
void CoTaskMemFree(void* memory);

namespace platform::window {

// The answer of the browser without a display, for tests: the kernel path of the folder the
// user chose, or nothing for a cancel; it sees the dialog's title (UTF-8) and the folder it
// opens at (a kernel path; empty: none given). Without one, every browse is cancelled.
using FolderBrowserAnswer = std::function<std::optional<std::string>(
    HWND owner, const std::string& utf8Title, const std::string& startFolder)>;
void SetFolderBrowserAnswer(FolderBrowserAnswer answer);
std::optional<std::string> TestFolderBrowserAnswer(HWND owner, const std::string& utf8Title,
                                                   const std::string& startFolder);

// The one folder chooser behind both folder dialogs: scripted input's answer first, then the
// backend's browser (GTK's chooser on the display, the test answer without one), open at the
// start folder (a kernel path, UTF-8; empty: the browser's own choice). The kernel path of the
// chosen folder in UTF-8; nothing when cancelled.
std::optional<std::string> ChooseFolder(HWND owner, const std::string& utf8Title,
                                        const std::string& startFolder = std::string());

// Scripted input's answer, asked before any browser runs, on a display too: the kernel path
// of the folder to answer, or nothing to let the browser run. Null removes it.
using ScriptedFolder = std::function<std::optional<std::string>()>;
void SetScriptedFolder(ScriptedFolder answer);

}  // namespace platform::window
