#pragma once
// What the installer and the uninstaller know an installation of ours by. The uninstall
// removes the install folder whole, so the uninstaller removes only such a folder, and the
// installer takes as its folder only such a folder or one that holds nothing.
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
