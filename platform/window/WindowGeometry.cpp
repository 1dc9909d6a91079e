// Placement, visibility, enabled state and styles of windows: the state lives in the window
// table; every change is told to the window (WM_SIZE, WM_MOVE, WM_SHOWWINDOW, WM_ENABLE) and to
// the backend, always after the table's lock is let go.
#include <algorithm>

#include "platform/window/Display.h"
#include "platform/window/WinUser.h"
#include "platform/window/WindowBackend.h"
#include "platform/window/WindowInput.h"
#include "platform/window/WindowManager.h"

using platform::window::CurrentWindowBackend;
using platform::window::WindowManager;
using platform::window::WindowState;

namespace {

WindowManager& Windows() { return WindowManager::Instance(); }

// A copy of a native window's state; false for message-only or unknown windows.
bool NativeState(HWND hwnd, WindowState* out) {
  // Stays false if withState never runs the callback, so an unknown handle reads as not native.
  bool native = false;
  Windows().withState(hwnd, [&](WindowState& s) {
    native = s.native;
    *out = s;
  });
  return native;
}

void Activate(HWND hwnd, const WindowState& s) {
  if ((s.ex_style & WS_EX_NOACTIVATE) == 0) SetFocus(hwnd);
}

}  // namespace

// Here rather than beside the message-only windows: a program that only queues messages then
// links none of the geometry, input and painting code, nor the drawing libraries under it.
HWND platform::window::CreateNativeWindow(const WindowCreation& creation) {
  HWND hwnd = Windows().create(creation, true);
  // Shown through ShowWindow, not just flagged, so the window gets WM_SHOWWINDOW, stacking,
  // invalidation and activation like any later show.
  if (hwnd != nullptr && (creation.style & WS_VISIBLE) != 0) ShowWindow(hwnd, SW_SHOWNORMAL);
  return hwnd;
}

// Beside the geometry rather than the display's metrics, which programs that only ask for
// the screen size link without any of the window code.
void platform::window::CenterOverOwner(HWND hwnd) {
  RECT window;
  if (!GetWindowRect(hwnd, &window)) return;
  RECT area{0, 0, 0, 0};
  // Centres over a visible owner and otherwise over the work area.
  const HWND owner = GetWindow(hwnd, GW_OWNER);
  if (owner == nullptr || !IsWindowVisible(owner) || !GetWindowRect(owner, &area))
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  // For example, a work area 1920 wide and a window 400 wide give x = 0 + (1920 - 400) / 2 = 760.
  const int x = area.left + (area.right - area.left - (window.right - window.left)) / 2;
  const int y = area.top + (area.bottom - area.top - (window.bottom - window.top)) / 2;
  SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
  if (index == GWLP_USERDATA) return Windows().userData(hwnd);
  LONG_PTR value = 0;
  Windows().withState(hwnd, [&](WindowState& s) {
    // Visibility is kept in its own flag and reported as WS_VISIBLE here, so the style word alone
    // never says whether the window is shown.
    if (index == GWL_STYLE) value = s.style | (s.visible ? WS_VISIBLE : 0);
    if (index == GWL_EXSTYLE) value = s.ex_style;
  });
  return value;
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  if (index == GWLP_USERDATA) return Windows().setUserData(hwnd, value);
  if (index != GWL_STYLE && index != GWL_EXSTYLE) return 0;
  LONG_PTR previous = 0;
  WindowState now;
  if (!Windows().withState(hwnd, [&](WindowState& s) {
        if (index == GWL_STYLE) {
          previous = s.style | (s.visible ? WS_VISIBLE : 0);
          // WS_VISIBLE is dropped from a stored style, so only ShowWindow changes visibility.
          s.style = static_cast<DWORD>(value) & ~WS_VISIBLE;
        } else {
          previous = s.ex_style;
          s.ex_style = static_cast<DWORD>(value);
        }
        now = s;
      }))
    return 0;
  // The backend hears of the change after the table's lock has been released, and only for a
  // native window.
  if (now.native) CurrentWindowBackend().windowStyled(hwnd, now.style, now.ex_style);
  return previous;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  WindowState s;
  if (rect == nullptr || !NativeState(hwnd, &s)) return FALSE;
  *rect = s.rect;
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  WindowState s;
  if (rect == nullptr || !NativeState(hwnd, &s)) return FALSE;
  *rect = RECT{0, 0, s.width(), s.height()};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
  WindowState s;
  if (point == nullptr || !NativeState(hwnd, &s)) return FALSE;
  // Client and screen points differ only by the window's top-left corner: with the window at (100,
  // 50), client (5, 5) is screen (105, 55).
  point->x += s.rect.left;
  point->y += s.rect.top;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
  WindowState s;
  if (point == nullptr || !NativeState(hwnd, &s)) return FALSE;
  point->x -= s.rect.left;
  point->y -= s.rect.top;
  return TRUE;
}

// State changes first, then the backend, then the window's own messages, so a WM_MOVE or WM_SIZE
// handler already reads the new rectangle. Showing, hiding or activation comes last.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  WindowState before;
  if (!NativeState(hwnd, &before)) return FALSE;
  const bool move = (flags & SWP_NOMOVE) == 0;
  const bool size = (flags & SWP_NOSIZE) == 0;
  const RECT rect =
      platform::window::WindowRect(move ? x : before.rect.left, move ? y : before.rect.top,
                                   size ? cx : before.width(), size ? cy : before.height());
  // Moves and size changes are detected against the old state, so a call that changes nothing
  // sends no WM_MOVE, WM_SIZE or backend notice.
  const bool moved = rect.left != before.rect.left || rect.top != before.rect.top;
  const bool sized =
      rect.right - rect.left != before.width() || rect.bottom - rect.top != before.height();
  const bool restack = (flags & SWP_NOZORDER) == 0;
  Windows().withState(hwnd, [&](WindowState& s) {
    s.rect = rect;
    // HWND_TOPMOST and HWND_NOTOPMOST only toggle WS_EX_TOPMOST, and the restack below still puts
    // the window in front.
    if (restack && insertAfter == HWND_TOPMOST) s.ex_style |= WS_EX_TOPMOST;
    if (restack && insertAfter == HWND_NOTOPMOST) s.ex_style &= ~WS_EX_TOPMOST;
  });
  if (restack) {
    // HWND_BOTTOM sends the window to the back, and any other value brings it to the front.
    Windows().restack(hwnd, insertAfter != HWND_BOTTOM);
    CurrentWindowBackend().windowRestacked(hwnd, insertAfter);
  }
  if (moved || sized) CurrentWindowBackend().windowPlaced(hwnd, rect);
  if (moved) SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(rect.left, rect.top));
  if (sized) {
    // The window is marked for repainting before WM_SIZE, so a paint after the resize covers the
    // new area.
    InvalidateRect(hwnd, nullptr, FALSE);
    SendMessage(hwnd, WM_SIZE, 0, MAKELPARAM(rect.right - rect.left, rect.bottom - rect.top));
  }
  if ((flags & SWP_SHOWWINDOW) != 0) {
    ShowWindow(hwnd, (flags & SWP_NOACTIVATE) != 0 ? SW_SHOWNOACTIVATE : SW_SHOW);
  } else if ((flags & SWP_HIDEWINDOW) != 0) {
    ShowWindow(hwnd, SW_HIDE);
  } else if ((flags & SWP_NOACTIVATE) == 0 && before.visible) {
    Activate(hwnd, before);
  }
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int cx, int cy, BOOL) {
  return SetWindowPos(hwnd, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL ShowWindow(HWND hwnd, int command) {
  WindowState before;
  if (!NativeState(hwnd, &before)) return FALSE;
  // Any command but SW_HIDE shows the window. SW_MINIMIZE on a visible window, for example, leaves
  // it visible and sends no WM_SHOWWINDOW. It makes the window iconic, tells the backend, and
  // drops the focus if the window held it.
  const bool show = command != SW_HIDE;
  const bool iconic = command == SW_MINIMIZE || command == SW_SHOWMINIMIZED;
  const bool activate = show && !iconic && command != SW_SHOWNOACTIVATE && command != SW_SHOWNA;
  // WM_SHOWWINDOW goes out before the state changes, so the handler still sees the old visibility.
  if (show != before.visible) SendMessage(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  Windows().withState(hwnd, [&](WindowState& s) {
    s.visible = show;
    s.iconic = show && iconic;
  });
  if (show && !before.visible) {
    Windows().restack(hwnd, true);
    InvalidateRect(hwnd, nullptr, FALSE);
  }
  // Hiding ends a pointer grab this window holds.
  if (!show) platform::window::UngrabPointer(hwnd);
  if (show != before.visible) CurrentWindowBackend().windowShown(hwnd, show, activate);
  if ((show && iconic) != before.iconic) CurrentWindowBackend().windowIconified(hwnd, iconic);
  if (activate) {
    Activate(hwnd, before);
  } else if ((!show || iconic) && GetFocus() == hwnd) {
    SetFocus(nullptr);
  }
  // The result is the visibility before the call, not whether the command succeeded.
  return before.visible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  WindowState s;
  return NativeState(hwnd, &s) && s.visible ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
  WindowState s;
  return NativeState(hwnd, &s) && s.iconic ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
  WindowState s;
  return NativeState(hwnd, &s) && (s.style & WS_MAXIMIZE) != 0 ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  WindowState before;
  if (!NativeState(hwnd, &before)) return FALSE;
  const bool now = enable != FALSE;
  if (now != before.enabled) {
    Windows().withState(hwnd, [&](WindowState& s) { s.enabled = now; });
    // WM_ENABLE is sent only on a real change, after the table is updated.
    SendMessage(hwnd, WM_ENABLE, now ? TRUE : FALSE, 0);
  }
  // Nonzero when the window was disabled before the call.
  return before.enabled ? FALSE : TRUE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  WindowState s;
  return NativeState(hwnd, &s) && s.enabled ? TRUE : FALSE;
}

// Only GW_OWNER is answered, and an owner that has since been destroyed reads as none.
HWND GetWindow(HWND hwnd, UINT command) {
  WindowState s;
  if (command != GW_OWNER || !NativeState(hwnd, &s)) return nullptr;
  return IsWindow(s.owner) ? s.owner : nullptr;
}

void platform::window::SetModalWindow(HWND hwnd, bool modal) {
  WindowState s;
  // Only native windows have a modal state for the backend to show.
  if (NativeState(hwnd, &s)) CurrentWindowBackend().windowModal(hwnd, modal);
}

BOOL SetForegroundWindow(HWND hwnd) {
  WindowState s;
  if (!NativeState(hwnd, &s)) return FALSE;
  // Always brings the window to the front and gives it the focus, even when it has
  // WS_EX_NOACTIVATE.
  Windows().restack(hwnd, true);
  CurrentWindowBackend().windowRestacked(hwnd, HWND_TOP);
  SetFocus(hwnd);
  return TRUE;
}
