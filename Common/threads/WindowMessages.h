#pragma once
// The private window messages between the programs' threads and windows. Their numbers are
// fixed: a second launcher reaches the first one with WM_ACTIVATE_RUNNING.
#include "platform/window/WinUser.h"

static_assert(WM_USER == 0x400);

constexpr UINT WM_DIALOG_REPLY = 0x465;
constexpr UINT WM_TRAY_ICON = 0x466;
constexpr UINT WM_UPDATESTART_REPORT = 0x467;
constexpr UINT WM_UPDATEGAME_REPORT = 0x468;
constexpr UINT WM_JS_START_GAME = 0x469;
constexpr UINT WM_SPLASH_REPORT = 0x46A;
// From a game-window watcher: wParam 1 covers the game with the logo over the heap RECT in
// lParam (freed by the receiver), 2 takes the cover away.
constexpr UINT WM_GAME_OVERLAY = 0x46B;
enum GameOverlayCommand : WPARAM { GameOverlayShow = 1, GameOverlayHide = 2 };
constexpr UINT WM_ACTIVATE_RUNNING = 3027;
constexpr UINT WM_VERSION_SIZE_REPORT = WM_USER + 100;
constexpr UINT WM_INSTALL_REPORT = WM_USER + 101;
constexpr UINT WM_UNINSTALL_QUIT = 10000;
// From the uninstaller's removal job (UninstallJob): wParam its code, lParam a value.
constexpr UINT WM_UNINSTALL_REPORT = 10001;
