/*
 * Keeps one NOTIFYICONDATAA for the main window's tray icon. The constructor fills it once, and
 * the same structure serves add, balloon modify and delete. added_ records whether NIM_ADD
 * succeeded, so removal is sent only then.
 */
#include "PlaygateDui/Services/TrayIcon.h"

#include <cstring>

#include "Common/threads/WindowMessages.h"
#include "PlaygateDui/PlaygateResources.h"
#include "platform/os/process/Resource.h"

namespace {

template <std::size_t N>
void CopyText(char (&field)[N], const char* text) {
  // strncpy leaves no terminator when the text fills the field, so the last byte is forced to
  // '\0'; longer text is cut to N − 1 chars.
  std::strncpy(field, text, N - 1);
  field[N - 1] = '\0';
}

}  // namespace

TrayIcon::TrayIcon(HWND owner) {
  data_.cbSize = sizeof(data_);
  data_.hWnd = owner;
  data_.uID = kIconId;
  // NIF_INFO is set from the start so the later NIM_MODIFY carries the balloon fields.
  data_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO;
  data_.uCallbackMessage = WM_TRAY_ICON;
  data_.hIcon = LoadIconA(nullptr, MAKEINTRESOURCEA(playgate_resources::kWindowIconId));
  CopyText(data_.szTip, "Morvane启动器");
}

TrayIcon::~TrayIcon() {
  RemoveTrayIcon();
  if (data_.hIcon != nullptr) DestroyIcon(data_.hIcon);
}

void TrayIcon::AddTrayIcon() {
  if (Shell_NotifyIconA(NIM_ADD, &data_)) added_ = true;
}

void TrayIcon::RemoveTrayIcon() {
  if (!added_) return;
  Shell_NotifyIconA(NIM_DELETE, &data_);
  added_ = false;
}

void TrayIcon::ShowTrayBalloon() {
  data_.uTimeout = 5000;
  data_.dwInfoFlags = NIIF_INFO;
  CopyText(data_.szInfoTitle, "版本检测");
  CopyText(data_.szInfo, "发现新版本是否更新");
  Shell_NotifyIconA(NIM_MODIFY, &data_);
}

// Asks the shell by owner window and id instead of relying on added_, since the tray can lose the
// icon.
bool TrayIcon::IsShown() const { return platform::window::TrayIconShown(data_.hWnd, data_.uID); }
