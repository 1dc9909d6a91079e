#pragma once
// The launcher's icon in the notification area: added when the main window is created and
// again when the tray comes back, removed when the window closes; a balloon tells of a newer
// game version. Clicks arrive at the main window as WM_TRAY_ICON.
#include "platform/window/ShellNotify.h"

class TrayIcon {
 public:
  // owner: the main window, which gets the clicks.
  explicit TrayIcon(HWND owner);
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // The icon's id beside its owner window, as the tray host knows it.
  static constexpr UINT kIconId = 128;

  void AddTrayIcon();
  // Also when the icon goes with its owner.
  void RemoveTrayIcon();
  // "发现新版本是否更新" for five seconds.
  void ShowTrayBalloon();
  // Whether a tray shows the icon: only then can the window be closed to it.
  bool IsShown() const;

 private:
  NOTIFYICONDATAA data_{};
  bool added_ = false;
};
