#pragma once
// What the installer and the uninstaller know an installation of ours by. A mark (the launcher,
// the uninstaller, the uninstall entry, the install record) proves an installation, never the
// files beside it: a folder is ours only when a mark proves it and every entry at its top bears
// a name an installation makes there. The uninstaller removes only entries of those names.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Tabrix/core/AutoString.h"

// Whether the folder (ANSI) holds an installation by its marks: absolute (drive form or from
// the root), without a ".." part, not a protected folder (platform::fs::IsProtectedFolder), a
// real folder and not a link to one, holding "uninstall/uninstall.exe" or "Playgate.exe" as a
// regular file (a link in their place does not count). A trailing separator is allowed.
bool IsInstallationFolder(const char* folder);

// The folder the uninstall entry names: its "InstallLocation" when that is a text (REG_SZ) of
// at most MAX_PATH bytes, without its trailing separators; false when there is none.
bool UninstallEntryFolder(AString* folder);

// An earlier installation of ours: a folder that holds its marks, or a real folder of the same
// shape that the uninstall entry names, though its marks are gone (a repair of an installation
// that lost its launcher).
bool IsEarlierInstallation(const char* folder);

// Whether the real folder holds nothing but what an uninstall leaves: its "Log" folder with the
// uninstaller's own logs.
bool HoldsOnlyUninstallLogs(const char* folder);

// Whether an entry at the top of an install folder (its kernel name) bears a name that an
// install, an update, a game start or a stopped uninstall makes there (InstallNames.h): the
// launcher and its icon, the BitTorrent module, the download mode, the game, settings, log,
// uninstaller and dump folders, the launcher's game logs and the install record; and what the
// writers of those files leave beside them: a temporary, a forced delete's side name, the
// launcher's next version being fetched.
bool IsInstallationTopName(std::string_view name);

// The entries at the top of a folder that bear no such name: how many, and the first few by
// name (ANSI, as a window shows them) for the user to see what to move.
struct ForeignEntries {
  std::size_t count = 0;
  std::vector<std::string> first;
};
// folder: ANSI; a link standing for it is no folder. False when it cannot be listed.
bool ListForeignEntries(const char* folder, ForeignEntries* foreign, std::size_t most = 3);
// Whether the real folder holds at its top nothing but names of ours (an empty one too).
bool HoldsOnlyInstallationNames(const char* folder);

// The one rule that takes a folder as an installation of ours to install over: a mark proves
// an installation (IsEarlierInstallation, the record of a run cut off there, or what an
// uninstall left) and nothing at its top is anything else.
bool IsOwnInstallation(const char* folder);
