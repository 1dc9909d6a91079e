#pragma once
// Mouse and keyboard input as a display delivers it, and as tests deliver it without one: the
// same rules for both. A disabled window gets none. A left press where the window answers
// WM_NCHITTEST with HTCAPTION drags the window by the pointer's movement until the release;
// elsewhere the messages are posted to the window (mouse: client point in lParam as
// x | y << 16). A press activates the window unless it is WS_EX_NOACTIVATE; such a window
// never takes the focus, so no key or text reaches it.
#include <string_view>

#include "platform/window/WinUser.h"

namespace platform::window {

// screen: where the pointer is on the screen; null: the window's origin plus the client point.
void DeliverMouse(HWND hwnd, UINT message, WPARAM wParam, POINT client,
                  const POINT* screen = nullptr);
// WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN (Alt held: KF_ALTDOWN_BIT is added) and WM_SYSKEYUP.
void DeliverKey(HWND hwnd, UINT message, WPARAM virtualKey, LPARAM flags = 0);
// Committed text (a key's character or an input method's result): one WM_CHAR per character,
// wParam its Unicode code point.
void DeliverText(HWND hwnd, std::string_view utf8);
// A caption drag asked for by the window itself (WM_NCLBUTTONDOWN with HTCAPTION): it follows
// the pointer from where it now is, but only while the left button is still held from a press
// on that window. True when it started.
bool BeginCaptionDrag(HWND hwnd);
// A request to close from outside (a window manager's close button) arrives as Alt+F4.
void DeliverCloseRequest(HWND hwnd);

// A popup's pointer grab: while a visible window holds it, a press outside the window reaches
// it too (client point outside its client area; no hit test, drag or activation), so a popup
// learns of a click on the desktop, which moves no focus. Hiding or destroying the window ends
// the grab; a new grab replaces the old. False for a hidden window or when the display refuses.
bool GrabPointer(HWND hwnd);
void UngrabPointer(HWND hwnd);
// The window holding the pointer grab, or null.
HWND PointerGrabWindow();

// Whether every click passes through a window of these extended styles: a layered window
// with WS_EX_TRANSPARENT.
constexpr bool ClicksPassThrough(DWORD exStyle) {
  return (exStyle & WS_EX_LAYERED) != 0 && (exStyle & WS_EX_TRANSPARENT) != 0;
}

// The front-most visible window of the calling thread at a screen point; a layered window
// only where its frame is opaque enough to belong to its shape (ShapeContains). Input passes
// through where ClicksPassThrough.
HWND WindowFromScreenPoint(POINT screen);
// The same window as the screen shows it there, whether or not it takes input.
HWND WindowShownAt(POINT screen);

// Whether a pixel of a layered window's frame lies inside the window's shape.
constexpr unsigned kShapeAlphaThreshold = 128;

}  // namespace platform::window
