#pragma once
// Names an installation leaves behind, shared by the installer that makes them and the
// uninstaller that removes them: the per-user uninstall entry, the product title that names
// the shortcuts, the publisher, the Programs-menu folder that holds the product's folder, the
// uninstaller's entry there, the window classes the entries name (each program's application
// name), their comments, the launcher's icon written into the install folder, and the files an
// installation is known by: the launcher in the install folder and the uninstaller in its
// "uninstall" folder; and the uninstaller's own logs, dated by the minute, which stay in the
// install folder's "Log" folder after it.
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
constexpr const char* kUninstallErrorLogName = "uninstallError_%.4d%.2d%.2d%.2d%.2d.log";
constexpr const char* kUninstallLogName = "uninstall_%.4d%.2d%.2d%.2d%.2d.log";
