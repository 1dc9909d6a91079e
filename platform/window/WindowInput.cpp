// Input delivery, keyboard focus, mouse capture and the caption drag, shared by every backend.
#include "platform/window/WindowInput.h"

#include <cstring>
#include <mutex>

#include <cairo.h>
#include <glib.h>

#include "platform/window/WindowBackend.h"
#include "platform/window/WindowFrame.h"
#include "platform/window/WindowManager.h"

namespace platform::window {
namespace {

WindowManager& Windows() { return WindowManager::Instance(); }

// The caption drag in progress, if any; input arrives on the UI thread only.
struct Drag {
  HWND hwnd = nullptr;
  POINT pointer = {0, 0};  // screen, at the press
  POINT origin = {0, 0};   // the window's, at the press
};

// Shared by every input path under one mutex. It holds the drag, the grab, the last pointer
// position, the held left button and the modifier keys that GetKeyState reports.
struct InputState {
  std::mutex mutex;
  Drag drag;
  HWND grab = nullptr;
  POINT cursor = {0, 0};
  HWND pressed = nullptr;  // the window the left button went down on, while it is held
  bool shift = false;
  bool control = false;
  bool alt = false;
};

// Only Shift, Control and Alt are tracked, and any other key answers null.
bool* ModifierOf(InputState& state, WPARAM key) {
  if (key == VK_SHIFT) return &state.shift;
  if (key == VK_CONTROL) return &state.control;
  if (key == VK_MENU) return &state.alt;
  return nullptr;
}

InputState& Input() {
  // Allocated once and never deleted, so late callers still find it.
  static InputState* state = new InputState;
  return *state;
}

bool Receives(HWND hwnd, WindowState* out) {
  bool ok = false;
  Windows().withState(hwnd, [&](WindowState& s) {
    // Input needs a native, enabled window, but the state is copied either way so callers can
    // still read the rectangle.
    ok = s.native && s.enabled;
    *out = s;
  });
  return ok;
}

bool IsPress(UINT message) {
  return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_LBUTTONDBLCLK ||
         message == WM_RBUTTONDBLCLK;
}

// True while a drag owns the pointer; moves the window or ends the drag.
bool ContinueDrag(UINT message, POINT screen) {
  // The drag is copied under the lock and cleared on release inside the same lock. The release
  // itself still moves the window to its final point below.
  Drag drag;
  {
    std::lock_guard<std::mutex> lock(Input().mutex);
    drag = Input().drag;
    if (drag.hwnd != nullptr && message == WM_LBUTTONUP) Input().drag.hwnd = nullptr;
  }
  if (drag.hwnd == nullptr) return false;
  // A window destroyed mid-drag ends the drag, and the message is then handled normally.
  if (!IsWindow(drag.hwnd)) {
    std::lock_guard<std::mutex> lock(Input().mutex);
    Input().drag.hwnd = nullptr;
    return false;
  }
  if (message == WM_MOUSEMOVE || message == WM_LBUTTONUP) {
    // The window keeps its offset from the pointer. A press at screen (100, 50) with the window at
    // (10, 10), then a move to (130, 70), places the window at (40, 30).
    SetWindowPos(drag.hwnd, nullptr, drag.origin.x + screen.x - drag.pointer.x,
                 drag.origin.y + screen.y - drag.pointer.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return true;
}

bool FrameOpaqueAt(cairo_surface_t* frame, int x, int y) {
  // Points outside the frame, or without a frame, count as transparent.
  if (frame == nullptr || x < 0 || y < 0 || x >= cairo_image_surface_get_width(frame) ||
      y >= cairo_image_surface_get_height(frame))
    return false;
  const unsigned char* row =
      cairo_image_surface_get_data(frame) + y * cairo_image_surface_get_stride(frame);
  uint32_t pixel;
  // Each ARGB32 pixel is a native-endian 32-bit word with alpha in the top byte. It is read
  // through memcpy, not a cast.
  std::memcpy(&pixel, row + 4 * x, sizeof pixel);
  return (pixel >> 24) >= kShapeAlphaThreshold;
}

}  // namespace

void DeliverMouse(HWND hwnd, UINT message, WPARAM wParam, POINT client, const POINT* screen) {
  WindowState s;
  const bool receives = Receives(hwnd, &s);
  // A window that is not native gets nothing. A disabled native window still updates the pointer
  // position and a running drag.
  if (!s.native) return;
  const POINT at =
      screen != nullptr ? *screen : POINT{s.rect.left + client.x, s.rect.top + client.y};
  {
    std::lock_guard<std::mutex> lock(Input().mutex);
    Input().cursor = at;
    // The pressed window is what BeginCaptionDrag checks, so it is recorded before any delivery.
    if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) Input().pressed = hwnd;
    if (message == WM_LBUTTONUP) Input().pressed = nullptr;
  }
  // While a drag runs every mouse message belongs to it and none reaches the window.
  if (ContinueDrag(message, at) || !receives) return;
  const bool outside =
      at.x < s.rect.left || at.x >= s.rect.right || at.y < s.rect.top || at.y >= s.rect.bottom;
  // A grab holder receives presses and moves outside its rectangle without a hit test, drag or
  // activation. Its client point then lies outside the client area, possibly negative.
  if (outside && PointerGrabWindow() == hwnd) {
    PostMessage(hwnd, message, wParam, MAKELPARAM(at.x - s.rect.left, at.y - s.rect.top));
    return;
  }
  if (IsPress(message) && (s.ex_style & WS_EX_NOACTIVATE) == 0 && GetFocus() != hwnd) {
    SetForegroundWindow(hwnd);
  }
  // The hit test is sent, not posted, because the answer decides between starting a drag and
  // delivering the press.
  if (message == WM_LBUTTONDOWN &&
      SendMessage(hwnd, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y)) == HTCAPTION) {
    // The state is read again because SetForegroundWindow above may have moved the window.
    WindowState now;
    Receives(hwnd, &now);
    std::lock_guard<std::mutex> lock(Input().mutex);
    Input().drag = Drag{hwnd, at, POINT{now.rect.left, now.rect.top}};
    return;
  }
  // Wheel messages carry the screen point, as on Windows.
  const bool wheel = message == WM_MOUSEWHEEL || message == WM_MOUSEHWHEEL;
  PostMessage(hwnd, message, wParam,
              wheel ? MAKELPARAM(at.x, at.y) : MAKELPARAM(client.x, client.y));
}

void DeliverKey(HWND hwnd, UINT message, WPARAM virtualKey, LPARAM flags) {
  {
    std::lock_guard<std::mutex> lock(Input().mutex);
    // Modifier state is updated before the window checks, so GetKeyState is right even when the
    // window gets no key.
    if (bool* held = ModifierOf(Input(), virtualKey))
      *held = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
  }
  WindowState s;
  if (!Receives(hwnd, &s) || (s.ex_style & WS_EX_NOACTIVATE) != 0) return;
  if (message == WM_SYSKEYDOWN || message == WM_SYSKEYUP) flags |= KF_ALTDOWN_BIT;
  PostMessage(hwnd, message, virtualKey, flags);
}

void DeliverText(HWND hwnd, std::string_view utf8) {
  WindowState s;
  if (!Receives(hwnd, &s) || (s.ex_style & WS_EX_NOACTIVATE) != 0) return;
  // Invalid UTF-8 is repaired first, so the conversion to code points below does not fail on it.
  gchar* valid = g_utf8_make_valid(utf8.data(), static_cast<gssize>(utf8.size()));
  glong count = 0;
  gunichar* codes = g_utf8_to_ucs4_fast(valid, -1, &count);
  g_free(valid);
  // One WM_CHAR per code point, with a repeat count of 1 in lParam.
  for (glong i = 0; i < count; ++i) PostMessage(hwnd, WM_CHAR, codes[i], 1);
  g_free(codes);
}

bool BeginCaptionDrag(HWND hwnd) {
  WindowState s;
  // A maximized window is not dragged.
  if (!Receives(hwnd, &s) || (s.style & WS_MAXIMIZE) != 0) return false;
  std::lock_guard<std::mutex> lock(Input().mutex);
  // The drag starts only while the left button is still held from a press on this window. It
  // starts from the pointer's current position and the window's current origin.
  if (Input().pressed != hwnd) return false;
  Input().drag = Drag{hwnd, Input().cursor, POINT{s.rect.left, s.rect.top}};
  return true;
}

void DeliverCloseRequest(HWND hwnd) {
  // Not a key from the keyboard: it reaches a window that never takes the focus as well.
  WindowState s;
  // Only a native, enabled window receives it, and DefWindowProcA turns it into WM_CLOSE.
  if (Receives(hwnd, &s)) PostMessage(hwnd, WM_SYSKEYDOWN, VK_F4, KF_ALTDOWN_BIT);
}

bool GrabPointer(HWND hwnd) {
  if (!IsWindowVisible(hwnd)) return false;
  const HWND previous = PointerGrabWindow();
  // A new grab first releases the previous holder, so at most one window holds it.
  if (previous != nullptr && previous != hwnd) UngrabPointer(previous);
  // When the backend refuses, the previous grab is already gone and no window holds one.
  if (!CurrentWindowBackend().pointerGrabbed(hwnd, true)) return false;
  std::lock_guard<std::mutex> lock(Input().mutex);
  Input().grab = hwnd;
  return true;
}

void UngrabPointer(HWND hwnd) {
  {
    std::lock_guard<std::mutex> lock(Input().mutex);
    // Releasing a window that is not the holder does nothing, and the backend is not told.
    if (hwnd == nullptr || Input().grab != hwnd) return;
    Input().grab = nullptr;
  }
  CurrentWindowBackend().pointerGrabbed(hwnd, false);
}

HWND PointerGrabWindow() {
  HWND grab;
  {
    std::lock_guard<std::mutex> lock(Input().mutex);
    grab = Input().grab;
  }
  // Handles are never reused: a destroyed holder is simply no longer a window.
  return grab != nullptr && IsWindowVisible(grab) ? grab : nullptr;
}

namespace {

HWND FrontWindowAt(POINT screen, bool forInput) {
  // Windows are tried front to back, and the first one that passes wins.
  for (HWND hwnd : Windows().visibleWindowsInFront()) {
    WindowState s;
    Windows().withState(hwnd, [&](WindowState& state) { s = state; });
    if (screen.x < s.rect.left || screen.x >= s.rect.right || screen.y < s.rect.top ||
        screen.y >= s.rect.bottom)
      continue;
    // Click-through windows are skipped only for input; WindowShownAt still finds them.
    if (forInput && ClicksPassThrough(s.ex_style)) continue;
    if ((s.ex_style & WS_EX_LAYERED) == 0) return hwnd;
    cairo_surface_t* frame = WindowFrame(hwnd);
    const bool inside = FrameOpaqueAt(frame, screen.x - s.rect.left, screen.y - s.rect.top);
    // WindowFrame returns a new reference, released here after the alpha test.
    if (frame != nullptr) cairo_surface_destroy(frame);
    if (inside) return hwnd;
  }
  return nullptr;
}

}  // namespace

HWND WindowFromScreenPoint(POINT screen) { return FrontWindowAt(screen, true); }

HWND WindowShownAt(POINT screen) { return FrontWindowAt(screen, false); }

}  // namespace platform::window

using platform::window::CurrentWindowBackend;
using platform::window::WindowManager;

HWND SetFocus(HWND hwnd) {
  if (hwnd != nullptr && !IsWindow(hwnd)) return nullptr;
  HWND previous = WindowManager::Instance().exchangeFocus(hwnd);
  // Setting the focus holder again sends nothing.
  if (previous == hwnd) return previous;
  // The old holder gets WM_KILLFOCUS before the new one gets WM_SETFOCUS, and each learns the
  // other's handle.
  if (previous != nullptr) SendMessage(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (hwnd != nullptr) {
    SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    CurrentWindowBackend().windowFocused(hwnd);
  }
  return previous;
}

HWND GetFocus() { return WindowManager::Instance().focus(); }

HWND SetCapture(HWND hwnd) { return WindowManager::Instance().exchangeCapture(hwnd); }
BOOL ReleaseCapture() {
  WindowManager::Instance().exchangeCapture(nullptr);
  return TRUE;
}
HWND GetCapture() { return WindowManager::Instance().capture(); }

BOOL GetCursorPos(POINT* point) {
  if (point == nullptr) return FALSE;
  // The backend's answer wins when it has one; otherwise the last pointer position seen by
  // DeliverMouse is used.
  if (CurrentWindowBackend().cursorPos(point)) return TRUE;
  std::lock_guard<std::mutex> lock(platform::window::Input().mutex);
  *point = platform::window::Input().cursor;
  return TRUE;
}

short GetKeyState(int virtualKey) {
  auto& input = platform::window::Input();
  std::lock_guard<std::mutex> lock(input.mutex);
  const bool* held = platform::window::ModifierOf(input, static_cast<WPARAM>(virtualKey));
  // The high bit marks a held key, so the result is negative while the key is down. Keys other
  // than Shift, Control and Alt always read as up.
  return held != nullptr && *held ? static_cast<short>(0x8000) : 0;
}
