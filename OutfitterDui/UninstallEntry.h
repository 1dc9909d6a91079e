#pragma once
// The per-user entry of the installed programs list that the installer writes and the
// uninstaller reads and removes.
constexpr const char* kUninstallKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{1CCAF620-A660-44E7-9FD7-EFA29EE6F829}";
constexpr const char* kProductTitle = "Morvane";
constexpr const char* kPublisher = "Brannoc游戏";
