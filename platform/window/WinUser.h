#pragma once
// The window-message calls the system's code is written with: window handles, one message
// queue per thread that owns windows, posted and sent messages, timers and properties. Which
// display (if any) stands behind the windows is the business of the installed backend.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/os/system/WinTypes.h"
#include "platform/os/threads/Handle.h"

struct POINT {
  LONG x;
  LONG y;
};

struct SIZE {
  LONG cx;
  LONG cy;
};

// A drawing context: on this platform a cairo context (cairo_t*) on the window's frame.
using HDC = void*;

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;  // timer clock, milliseconds
};

using WNDPROC = LRESULT (*)(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
using TIMERPROC = void (*)(HWND hwnd, UINT message, UINT_PTR id, DWORD time);

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_SETICON = 0x0080;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_NCHITTEST = 0x0084;
constexpr UINT WM_NCPAINT = 0x0085;
constexpr UINT WM_NCACTIVATE = 0x0086;
constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_UNICHAR = 0x0109;
constexpr UINT WM_KEYFIRST = WM_KEYDOWN;
constexpr UINT WM_KEYLAST = WM_UNICHAR;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_MOUSEHWHEEL = 0x020E;
constexpr UINT WM_MOUSEFIRST = WM_MOUSEMOVE;
constexpr UINT WM_MOUSELAST = WM_MOUSEHWHEEL;
constexpr UINT WM_MOUSELEAVE = 0x02A3;
constexpr UINT WM_USER = 0x0400;

constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
// With WS_EX_LAYERED: the window takes no mouse input; it reaches what lies below.
constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr DWORD WS_EX_LAYERED = 0x00080000;
constexpr DWORD WS_EX_NOACTIVATE = 0x08000000;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(1);
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(-1);
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(-2);

// wParam of WM_SYSCOMMAND.
constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_RESTORE = 0xF120;

constexpr LRESULT HTCLIENT = 1;
constexpr LRESULT HTCAPTION = 2;

constexpr int GWL_EXSTYLE = -20;
constexpr int GWL_STYLE = -16;

constexpr UINT GW_OWNER = 4;

constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;

constexpr WPARAM VK_BACK = 0x08;
constexpr WPARAM VK_TAB = 0x09;
constexpr WPARAM VK_RETURN = 0x0D;
constexpr WPARAM VK_SHIFT = 0x10;
constexpr WPARAM VK_CONTROL = 0x11;
constexpr WPARAM VK_MENU = 0x12;
constexpr WPARAM VK_ESCAPE = 0x1B;
constexpr WPARAM VK_PRIOR = 0x21;
constexpr WPARAM VK_NEXT = 0x22;
constexpr WPARAM VK_END = 0x23;
constexpr WPARAM VK_HOME = 0x24;
constexpr WPARAM VK_LEFT = 0x25;
constexpr WPARAM VK_UP = 0x26;
constexpr WPARAM VK_RIGHT = 0x27;
constexpr WPARAM VK_DOWN = 0x28;
constexpr WPARAM VK_DELETE = 0x2E;
constexpr WPARAM VK_F1 = 0x70;
constexpr WPARAM VK_F4 = 0x73;
// Key messages carry this bit in lParam while Alt is held (WM_SYSKEYDOWN).
constexpr LPARAM KF_ALTDOWN_BIT = LPARAM{1} << 29;

constexpr WPARAM ICON_SMALL = 0;
constexpr WPARAM ICON_BIG = 1;

#define MAKELPARAM(l, h)                                           \
  (static_cast<LPARAM>(static_cast<DWORD>((static_cast<WORD>(l)) | \
                                          (static_cast<DWORD>(static_cast<WORD>(h)) << 16))))
#define GET_X_LPARAM(lp) (static_cast<int>(static_cast<short>(static_cast<WORD>((lp)&0xFFFF))))
#define GET_Y_LPARAM(lp) \
  (static_cast<int>(static_cast<short>(static_cast<WORD>(((lp) >> 16) & 0xFFFF))))
#define GET_WHEEL_DELTA_WPARAM(wp) (static_cast<short>(static_cast<WORD>(((wp) >> 16) & 0xFFFF)))
constexpr int WHEEL_DELTA = 120;

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

constexpr int GWLP_USERDATA = -21;

constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;
constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;

// Only the owning thread may destroy a window or set and kill its timers.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);

// From any thread. FALSE for a null, unknown or destroyed window; a message with a parameter
// deleter then has its parameter freed at once (see SetParamDeleter).
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The owning thread calls the procedure directly; any other thread waits until the owner
// takes the message from its loop, and meanwhile answers messages sent to its own windows.
// 0 for a null, unknown or destroyed window.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// A due timer gives one WM_TIMER (id in wParam) when no posted message waits; it never
// piles up, and its next period starts when that message is taken. Setting an existing id
// restarts it. The answer is non-zero on success.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// 0 for WM_QUIT, -1 for an invalid window filter, otherwise non-zero. Both first answer the
// messages sent to this thread's windows. Filters: a window (null: any) and a message range
// (0, 0: all); WM_QUIT passes every filter.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg);
// A message whose window is gone has its heap parameter freed instead.
LRESULT DispatchMessage(const MSG* msg);
void PostQuitMessage(int exitCode);

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index);
// Answers the previous value.
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);

// Property names compare without case, as atoms do.
BOOL SetPropA(HWND hwnd, const char* name, HANDLE data);
HANDLE GetPropA(HWND hwnd, const char* name);
HANDLE RemovePropA(HWND hwnd, const char* name);

// The newest window whose class name and title match (null matches any; no case).
HWND FindWindowA(const char* className, const char* title);
// The window's title (ANSI); GetWindowTextA answers the characters copied.
BOOL SetWindowTextA(HWND hwnd, const char* text);
int GetWindowTextA(HWND hwnd, char* buffer, int size);

// Geometry and state of windows with a native side (CreateNativeWindow). Rectangles are in
// screen pixels; windows here have no frame, so the client area is the whole window. Asked
// for sizes and places are bounded (platform::window::WindowRect).
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL ScreenToClient(HWND hwnd, POINT* point);
// A size change sends WM_SIZE (client width | height << 16) and repaints the whole window.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int cx, int cy, BOOL repaint);
// Answers whether the window was visible before. Showing with activation gives it the focus.
BOOL ShowWindow(HWND hwnd, int command);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
// Windows here are never maximised by the system; the style bit says whether one asked to be.
BOOL IsZoomed(HWND hwnd);
// A disabled window gets no mouse or key input. Answers whether it was disabled before.
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
// The window with the keyboard; a change sends WM_KILLFOCUS, then WM_SETFOCUS. Answers the
// previous one.
HWND SetFocus(HWND hwnd);
HWND GetFocus();
BOOL SetForegroundWindow(HWND hwnd);
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
// GW_OWNER only.
HWND GetWindow(HWND hwnd, UINT command);
// Where the pointer was last seen.
BOOL GetCursorPos(POINT* point);
// Negative while the key is down, as the key input delivered so far says (VK_SHIFT,
// VK_CONTROL and VK_MENU are followed).
short GetKeyState(int virtualKey);

// A window to repaint gets one WM_PAINT once no posted message waits. BeginPaint answers a
// cairo context on the window's ARGB32 frame, clipped to the area to repaint.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND hwnd);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);

// WM_CLOSE destroys the window; Alt+F4 (WM_SYSKEYDOWN) posts WM_CLOSE with 0; WM_NCHITTEST
// is HTCLIENT; WM_PAINT validates; WM_SYSCOMMAND minimises, restores or posts WM_CLOSE;
// WM_SETICON (lParam: an HICON) sets the window's icon; WM_NCLBUTTONDOWN with HTCAPTION,
// while the left button is still held, drags the window by the pointer until the release.
LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Whether the display composites windows: then a layered window shows its frame with per-pixel
// alpha over what lies below; without, only the pixels opaque enough to belong to its shape.
HRESULT DwmIsCompositionEnabled(BOOL* enabled);

// The same name gives the same id, from 0xC000 on; null or empty gives 0.
UINT RegisterWindowMessageA(const char* name);

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_ICONERROR = 0x10;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
// A system message box (ANSI texts). Without a display the caption and text go to standard
// error and the answer is IDOK.
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);

// An icon is a PNG image carried as resource type "ICON".
struct HICON__;
using HICON = HICON__*;
HICON LoadIconA(HMODULE module, LPCSTR name);
BOOL DestroyIcon(HICON icon);
namespace platform::window {
// The icon's PNG bytes; empty for null.
std::string IconPng(HICON icon);
}  // namespace platform::window

// A window's region: a rectangle with rounded corners (ellipse 0 x 0: square ones), in window
// coordinates, right and bottom edges outside. The display shows only what lies inside it.
struct HRGN__ {
  RECT box;
  int ellipse_width;
  int ellipse_height;
};
using HRGN = HRGN__*;
constexpr int RGN_ERROR = 0;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseWidth,
                        int ellipseHeight);
BOOL DeleteObject(HRGN region);
BOOL PtInRegion(HRGN region, int x, int y);
int GetRgnBox(HRGN region, RECT* box);
// The window takes the region over (the caller deletes it no more); null gives the window its
// whole rectangle again. 0 for a window without a native side.
int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw);
// Copies the window's region into region; RGN_ERROR when it has none.
int GetWindowRgn(HWND hwnd, HRGN region);

namespace platform::window {

// A window is at most 16384 pixels a side (its frame then takes 1 GiB) and its corner lies
// within X11's 16-bit coordinates.
constexpr int kMaxWindowSide = 16384;
constexpr int kMaxWindowCoordinate = 32767;
// The rectangle of a window asked for at (x, y), cx by cy: the corner clamped to
// +-kMaxWindowCoordinate, the size to 0..kMaxWindowSide.
RECT WindowRect(int64_t x, int64_t y, int64_t cx, int64_t cy);

// A window with a native side: geometry, visibility, a frame to paint and input. It is owned
// by the calling thread and by its owner window, whose destruction takes it along. WS_VISIBLE
// shows it once WM_CREATE has accepted it.
struct WindowCreation {
  WNDPROC procedure = nullptr;
  void* user_data = nullptr;
  const char* class_name = nullptr;
  const char* title = nullptr;
  DWORD style = 0;
  DWORD ex_style = 0;
  HWND owner = nullptr;
  RECT rect = {0, 0, 0, 0};
};
HWND CreateNativeWindow(const WindowCreation& creation);

// A message-only window owned by the calling thread (no geometry, never painted); WM_CREATE
// reaches it first (-1 refuses the window, the answer is then null). userData is its
// GWLP_USERDATA.
HWND CreateHeadlessWindow(WNDPROC procedure, void* userData, const char* className = nullptr,
                          const char* title = nullptr);

// A modal run of an owned window starts (true) or ends: the display tells the window manager,
// which keeps the window above its owner. The run itself (the disabled owner, the loop) is
// the caller's.
void SetModalWindow(HWND hwnd, bool modal);

// Frees the heap parameter of a posted message that will never reach its window.
using ParamDeleter = void (*)(WPARAM wParam, LPARAM lParam);
// From then on PostMessage owns the parameters of that message: whatever is posted is either
// delivered (and freed by the receiving window) or freed by the window layer; null removes it.
void SetParamDeleter(UINT message, ParamDeleter deleter);

// Runs the calling thread's loop until done() holds or bound real time has passed; true when
// done() held. done() is asked again after each message, so it should turn true through one
// (a change made without a message is only seen at the bound). A WM_QUIT taken meanwhile is
// posted again and ends the pump.
bool PumpMessages(const std::function<bool()>& done, std::chrono::milliseconds bound);

}  // namespace platform::window
