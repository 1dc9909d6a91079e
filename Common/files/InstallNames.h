#pragma once
// Names an installation leaves behind, shared by the installer that makes them and the
// uninstaller that removes them: the per-user uninstall entry, the product title that names
// the shortcuts, the publisher, the Programs-menu folder that holds the product's folder, the
// uninstaller's entry there, the window classes the entries name (each program's application
// name), their comments, the launcher's icon written into the install folder, and the files an
// installation is known by: the launcher in the install folder and the uninstaller in its
// "uninstall" folder; and the uninstaller's own logs, dated by the minute, which stay in the
// install folder's "Log" folder after it. What else an installation makes at the top of its
// folder is listed with the rule that knows a folder as ours (InstallationFolder.h).
constexpr const char* kUninstallKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{1CCAF620-A660-44E7-9FD7-EFA29EE6F829}";
constexpr const char* kProductTitle = "Morvane";
constexpr const char* kPublisher = "Brannoc游戏";
constexpr const char* kShortcutFolder = "Brannoc游戏";
constexpr const char* kUninstallShortcut = "卸载Morvane";
constexpr const char* kLauncherWindowClass = "Playgate";
constexpr const char* kUninstallerWindowClass = "UnInstall";
constexpr const char* kLauncherIconFile = "Playgate.png";
constexpr const char* kLauncherComment = "Morvane游戏启动器";
constexpr const char* kUninstallerComment = "从本机移除Morvane";
constexpr const char* kLauncherFile = "Playgate.exe";
constexpr const char* kUninstallerFolder = "uninstall";
constexpr const char* kUninstallerFile = "uninstall.exe";
constexpr const char* kLogFolder = "Log";
// The game folder every configuration row names (its "LocalPath") and the record a run of the
// installer keeps in the install folder until it completes.
constexpr const char* kGameFolder = "Trunk";
constexpr const char* kInstallRecordFile = "OutfitterInstalling.txt";
// Files and folders the programs keep at the top of the install folder: the BitTorrent module,
// the download mode, the settings folder, the launcher's logs of the game's display and start,
// and the folder the crash handler writes into from the launcher's working folder.
constexpr const char* kBitTorrentModule = "DLBT.dll";
constexpr const char* kDownloadModeFile = "dlmode.ini";
constexpr const char* kSettingsFolder = "Resources";
constexpr const char* kGameRatioLog = "GameRatioReg.log";
constexpr const char* kGameAssistLog = "GameAssist.log";
constexpr const char* kDumpFolder = "Dump";
// What a forced delete moves a held file aside to, and what the launcher fetches its next
// version (and the music) as, beside the file each replaces.
constexpr const char* kSideSuffix = "._bak_";
constexpr const char* kDownloadSuffix = "._down_";
constexpr const char* kUninstallErrorLogName = "uninstallError_%.4d%.2d%.2d%.2d%.2d.log";
constexpr const char* kUninstallLogName = "uninstall_%.4d%.2d%.2d%.2d%.2d.log";
