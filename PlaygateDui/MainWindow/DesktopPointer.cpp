/*
 * Shows one small borderless tool window next to the desktop shortcut labelled Morvane, and
 * destroys it on Close or on destruction. window_ is set only after creation succeeds, so it also
 * tells whether the picture is up. A second ShowDesktopPointer while it shows does nothing.
 */
#include "PlaygateDui/MainWindow/DesktopPointer.h"

#include <algorithm>

#include "Common/device/MonitorList.h"
#include "PlaygateDui/Dialogs/DuiDesktopDlg.h"
#include "platform/window/DesktopIcon.h"
#include "platform/window/WinUser.h"

namespace {

// The smallest left and top of all monitors, neither above 0: icon positions count from the
// virtual screen's corner.
POINT VirtualScreenOrigin() {
  POINT origin{0, 0};
  CMonitorList monitors;
  monitors.Refresh();
  MonitorRect rect{};
  // GetAt answers false past the last monitor; with no monitors the origin stays (0, 0).
  for (int i = 0; monitors.GetAt(i, &rect); ++i) {
    origin.x = std::min<LONG>(origin.x, rect.left);
    origin.y = std::min<LONG>(origin.y, rect.top);
  }
  return origin;
}

}  // namespace

DesktopPointer::DesktopPointer() = default;

DesktopPointer::~DesktopPointer() { Close(); }

void DesktopPointer::ShowDesktopPointer() {
  if (window_) return;
  RECT icon{0, 0, 0, 0};
  if (!platform::window::FindDesktopIcon("Morvane", &icon)) return;
  const POINT origin = VirtualScreenOrigin();
  auto window = std::make_unique<DuiDesktopDlg>();
  if (window->Create(nullptr, "Morvane", WS_POPUP, WS_EX_TOOLWINDOW) == nullptr) return;
  window_ = std::move(window);
  const HWND hwnd = window_->GetHWND();
  window_->ShowWindow(true, false);
  RECT rect{0, 0, 0, 0};
  GetWindowRect(hwnd, &rect);
  SetWindowPos(hwnd, HWND_BOTTOM, icon.right + origin.x - 16,
               icon.bottom + origin.y - (rect.bottom - rect.top) - 30, 0, 0,
               SWP_NOSIZE | SWP_NOACTIVATE);
}

void DesktopPointer::Close() {
  if (!window_) return;
  // The window may already be gone, so it is destroyed only while it still exists.
  if (IsWindow(window_->GetHWND())) DestroyWindow(window_->GetHWND());
  window_.reset();
}
