#pragma once
// Which folder the uninstaller removes, and the guard that every start and the removal itself
// apply to it before anything is started, deleted or reported: a removal empties the folder
// whole, so one wrong folder (a copy run from the downloads folder, a hand-made argument)
// would cost the user everything in it.
#include "Common/files/InstallNames.h"
#include "Tabrix/core/AutoString.h"

// The install folder with one trailing '\': the uninstall entry's "InstallLocation" when it is
// a text (REG_SZ) of at most 260 bytes naming an installation of ours whole (its marks, and
// nothing else at its top); otherwise the uninstaller's own folder, or that folder's parent
// when its last part is "uninstall".
AString ResolveInstallFolder();

// The second start's argument (UTF-8 on the command line) as ANSI text; false when it is not
// UTF-8 or holds a character GBK lacks, since the folder removed would then not be the one
// named.
bool InstallFolderFromArgument(const char* argument, AString* folder);

// Whether the folder may be removed: an installation by its marks (IsInstallationFolder in
// Common/files/InstallationFolder.h). The removal takes only the entries at its top that bear
// names an installation makes there, the marks last, and the folder only once empty.
bool IsUninstallFolderAccepted(const char* folder);

// The refusal the user sees: the error line "卸载目录无效: <folder>" (for the caller) and the
// message box "未找到Morvane安装目录，无法卸载" (ShowRefusalBox).
void RefuseUninstallFolder(const char* caller, const char* folder);
void LogRefusedFolder(const char* caller, const char* folder);
void ShowRefusalBox();
