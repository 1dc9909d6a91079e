#pragma once
// The notification-area icon of a window: added, changed and removed by the window's own
// record; clicks come back to the window as its callback message (wParam the icon's id,
// lParam the mouse message), and a tray that appears again announces itself with the
// registered message "TaskbarCreated". A tray that goes away with the icon (its panel ended)
// is announced with the registered message kTrayHostGoneMessage: nothing leads to the window
// from there any more. A balloon is a desktop notification. On the X display the icon is a
// GtkStatusIcon; without a display the calls are recorded for tests.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/WinUser.h"

constexpr DWORD NIM_ADD = 0;
constexpr DWORD NIM_MODIFY = 1;
constexpr DWORD NIM_DELETE = 2;

constexpr UINT NIF_MESSAGE = 0x01;
constexpr UINT NIF_ICON = 0x02;
constexpr UINT NIF_TIP = 0x04;
constexpr UINT NIF_INFO = 0x10;

constexpr DWORD NIIF_INFO = 0x01;

struct NOTIFY_GUID {
  std::uint32_t data1;
  std::uint16_t data2;
  std::uint16_t data3;
  std::uint8_t data4[8];
};

struct NOTIFYICONDATAA {
  DWORD cbSize;
  HWND hWnd;  // the owner: it gets the callback messages
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  char szTip[128];
  DWORD dwState;
  DWORD dwStateMask;
  char szInfo[256];  // the balloon's text
  union {
    UINT uTimeout;  // the balloon's time on screen, milliseconds
    UINT uVersion;
  };
  char szInfoTitle[64];
  DWORD dwInfoFlags;
  NOTIFY_GUID guidItem;
  HICON hBalloonIcon;
};
static_assert(sizeof(NOTIFYICONDATAA) == 528);

// NIM_MODIFY with NIF_INFO and a text shows the balloon (NIM_ADD never does); without a
// notification service it is dropped. FALSE for an icon that was never added (modify, delete) or a
// record without an owner.
BOOL Shell_NotifyIconA(DWORD message, NOTIFYICONDATAA* data);

namespace platform::window {

inline constexpr const char* kTrayHostGoneMessage = "MorvaneTrayHostGone";

// Whether the owner's icon stands in a tray now (on the X display: a tray host embeds it).
bool TrayIconShown(HWND owner, UINT id);

// One call as the headless backend recorded it (texts as given, ANSI).
struct TrayCall {
  DWORD message;
  HWND owner;
  UINT id;
  UINT flags;
  UINT callbackMessage;
  std::string iconPng;
  std::string tip;
  std::string infoTitle;
  std::string info;
  UINT timeout;
  DWORD infoFlags;
};
std::vector<TrayCall> HeadlessTrayCalls();
void ClearHeadlessTrayCalls();

// Every message of a desktop notification: the org.freedesktop.Notifications service on
// the session bus. Texts are UTF-8. False when no bus or service takes it.
bool SendDesktopNotification(const std::string& appName, const std::string& title,
                             const std::string& text, int timeoutMs);

}  // namespace platform::window
