/*
 * Drives native windows made by platform::window::CreateNativeWindow through the Win32-style API.
 * It covers placement and its WM_MOVE and WM_SIZE messages, bounds on size and position, showing
 * and focus, painting into a cairo frame, the order of destruction, delivered input, system
 * commands, caption dragging, registered messages and the work area. Each Native stores itself as
 * the window's user data, so its static procedure can log every message into seen before an
 * optional test answer or DefWindowProcA handles it. Pump dispatches whatever is queued, which is
 * how tests flush posted and paint messages before they check seen.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

#include <cairo.h>

#include "platform/window/Display.h"
#include "platform/window/WinUser.h"
#include "platform/window/WindowFrame.h"
#include "platform/window/WindowInput.h"

namespace {

namespace win = platform::window;

// One logged call; operator== lets a test compare a whole vector of expected messages.
struct Message {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool operator==(const Message& o) const {
    return message == o.message && wParam == o.wParam && lParam == o.lParam;
  }
};

// A native window that records every message and answers through DefWindowProcA, unless the
// test answers first.
class Native {
 public:
  explicit Native(RECT rect = {10, 20, 110, 70}, DWORD style = WS_POPUP, DWORD exStyle = 0,
                  HWND owner = nullptr) {
    win::WindowCreation c;
    c.procedure = &Native::Procedure;
    // Procedure reads this pointer back through GWLP_USERDATA, so it stays valid only while this
    // Native stays where it is.
    c.user_data = this;
    c.style = style;
    c.ex_style = exStyle;
    c.owner = owner;
    c.rect = rect;
    hwnd = win::CreateNativeWindow(c);
  }
  // Destroys only a window that still exists, since a test or the window's owner may already have
  // destroyed it.
  ~Native() {
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
  }
  // The messages of one kind, in order.
  std::vector<Message> of(UINT message) const {
    std::vector<Message> found;
    for (const Message& m : seen)
      if (m.message == message) found.push_back(m);
    return found;
  }

  HWND hwnd = nullptr;
  std::vector<Message> seen;
  // Returns true to claim the message with *result, or false to fall through to DefWindowProcA.
  std::function<bool(UINT, WPARAM, LPARAM, LRESULT*)> answer;

 private:
  static LRESULT Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<Native*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    // A message that arrives with no user data set is not logged and goes straight to
    // DefWindowProcA.
    if (self != nullptr) {
      self->seen.push_back({message, wParam, lParam});
      LRESULT result = 0;
      if (self->answer && self->answer(message, wParam, lParam, &result)) return result;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
  }
};

// Dispatches until the queue is empty; it never waits for new messages.
void Pump() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
}

// The four edges as a vector, so EXPECT_EQ compares them at once; if GetWindowRect fails, all four
// stay zero.
std::vector<LONG> Rect(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return {r.left, r.top, r.right, r.bottom};
}

using V = std::vector<LONG>;

TEST(NativeWindow, PlacementChangesReachTheWindow) {
  Native window;
  EXPECT_EQ(Rect(window.hwnd), (V{10, 20, 110, 70}));
  RECT client{};
  GetClientRect(window.hwnd, &client);
  // The client area spans the whole 100 × 50 window.
  EXPECT_EQ(client.right, 100);
  EXPECT_EQ(client.bottom, 50);
  POINT p{5, 6};
  // Client (5,6) of a window at (10,20) is (15,26) on the screen.
  ClientToScreen(window.hwnd, &p);
  EXPECT_EQ(p.x, 15);
  EXPECT_EQ(p.y, 26);

  window.seen.clear();
  // Only the corner moves: WM_MOVE carries (30,40), and no WM_SIZE comes since the size is
  // unchanged.
  SetWindowPos(window.hwnd, nullptr, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(Rect(window.hwnd), (V{30, 40, 130, 90}));
  EXPECT_EQ(window.of(WM_MOVE), (std::vector<Message>{{WM_MOVE, 0, MAKELPARAM(30, 40)}}));
  EXPECT_TRUE(window.of(WM_SIZE).empty());
  // Resizing to 200 × 150 sends exactly one WM_SIZE carrying that size.
  MoveWindow(window.hwnd, 30, 40, 200, 150, TRUE);
  EXPECT_EQ(window.of(WM_SIZE), (std::vector<Message>{{WM_SIZE, 0, MAKELPARAM(200, 150)}}));
  EXPECT_FALSE(GetWindowRect(nullptr, &client));
}

// A window is at most 16384 pixels a side, its corner within X11's 16-bit coordinates: a size
// of 32767 x 32767 would otherwise ask for a 4 GiB frame at the first paint, and a corner near
// the int range would wrap the right and bottom edges.
TEST(NativeWindow, SizesAndPlacesAreBounded) {
  constexpr int kMax = std::numeric_limits<int>::max();
  constexpr int kMin = std::numeric_limits<int>::min();
  // The corner kMin is clamped to -32767 and each side to 16384, so the right edge is -32767 +
  // 16384.
  Native huge(RECT{kMin, 0, kMax, kMax});
  EXPECT_EQ(Rect(huge.hwnd), (V{-32767, 0, -32767 + 16384, 16384}));

  Native window;
  // Traced: kMax and kMin clamp to 32767 and -32767 and sizes to 16384; a negative width kMin
  // leaves right equal to left, while the height 5 stays; 16385 becomes 16384, giving 100 + 16384
  // = 16484.
  const struct {
    int x, y, cx, cy;
    V rect;
  } cases[] = {
      {0, 0, 32767, 32767, {0, 0, 16384, 16384}},
      {kMax, kMin, kMax, kMax, {32767, -32767, 32767 + 16384, -32767 + 16384}},
      {kMin, kMax, kMin, 5, {-32767, 32767, -32767, 32772}},
      {100, 200, 16384, 16385, {100, 200, 16484, 16584}},
  };
  for (const auto& c : cases) {
    MoveWindow(window.hwnd, c.x, c.y, c.cx, c.cy, TRUE);
    EXPECT_EQ(Rect(window.hwnd), c.rect) << c.x << "," << c.y << " " << c.cx << "x" << c.cy;
  }
  // SWP_NOMOVE keeps the corner that the last case left, (100,200), while the size is clamped.
  SetWindowPos(window.hwnd, nullptr, 0, 0, 32767, 32767, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(Rect(window.hwnd), (V{100, 200, 100 + 16384, 200 + 16384}));
}

TEST(NativeWindow, ShowingActivatesUnlessAskedNotTo) {
  Native first(RECT{0, 0, 10, 10}, WS_POPUP | WS_VISIBLE);
  EXPECT_TRUE(IsWindowVisible(first.hwnd));
  // Created with WS_VISIBLE, the window is activated and takes the focus.
  EXPECT_EQ(GetFocus(), first.hwnd);
  Native second;
  // ShowWindow returns the earlier visibility, false here, and SW_SHOWNOACTIVATE leaves the focus
  // with first.
  EXPECT_FALSE(ShowWindow(second.hwnd, SW_SHOWNOACTIVATE));
  EXPECT_EQ(GetFocus(), first.hwnd);
  EXPECT_TRUE(ShowWindow(second.hwnd, SW_SHOWNORMAL));
  EXPECT_EQ(GetFocus(), second.hwnd);
  EXPECT_EQ(first.of(WM_KILLFOCUS).size(), 1u);
  // wParam of WM_SETFOCUS names the window that lost the focus.
  EXPECT_EQ(second.of(WM_SETFOCUS),
            (std::vector<Message>{{WM_SETFOCUS, reinterpret_cast<WPARAM>(first.hwnd), 0}}));
  ShowWindow(second.hwnd, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(second.hwnd));
  // Hiding the focused window leaves no window with the focus, instead of passing it back to
  // first.
  EXPECT_EQ(GetFocus(), nullptr);
  ShowWindow(first.hwnd, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(first.hwnd));
  ShowWindow(first.hwnd, SW_RESTORE);
  EXPECT_FALSE(IsIconic(first.hwnd));
  EXPECT_NE(GetWindowLongPtrA(first.hwnd, GWL_STYLE) & WS_VISIBLE, 0);
}

TEST(NativeWindow, AVisibleWindowIsPaintedOnceNoPostedMessageWaits) {
  Native window(RECT{0, 0, 20, 10});
  int painted = 0;
  window.answer = [&](UINT message, WPARAM, LPARAM, LRESULT*) {
    if (message != WM_PAINT) return false;
    ++painted;
    PAINTSTRUCT ps;
    auto* cr = static_cast<cairo_t*>(BeginPaint(window.hwnd, &ps));
    EXPECT_EQ(ps.rcPaint.right, 20);
    cairo_set_source_rgba(cr, 1, 0, 0, 1);
    cairo_paint(cr);
    EndPaint(window.hwnd, &ps);
    return true;
  };
  Pump();
  EXPECT_EQ(painted, 0);  // hidden
  ShowWindow(window.hwnd, SW_SHOWNA);
  // Posted after the window became visible, yet it comes out before WM_PAINT: paint is handed out
  // only once no posted message waits.
  PostMessage(window.hwnd, WM_USER, 0, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER);
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_PAINT);
  DispatchMessage(&msg);
  EXPECT_EQ(painted, 1);
  Pump();
  EXPECT_EQ(painted, 1);  // validated
  // The caller destroys the surface it gets; its width matches the 20-pixel window.
  cairo_surface_t* frame = win::WindowFrame(window.hwnd);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(cairo_image_surface_get_width(frame), 20);
  cairo_surface_destroy(frame);
}

TEST(NativeWindow, OwnedWindowsGoBeforeTheirOwnerAndTheLastMessageIsNcDestroy) {
  std::vector<std::pair<HWND, UINT>> order;
  Native owner;
  Native owned(RECT{0, 0, 5, 5}, WS_POPUP, 0, owner.hwnd);
  for (Native* w : {&owner, &owned}) {
    w->answer = [&order, w](UINT message, WPARAM, LPARAM, LRESULT*) {
      if (message == WM_DESTROY || message == WM_NCDESTROY) order.emplace_back(w->hwnd, message);
      return false;
    };
  }
  EXPECT_EQ(GetWindow(owned.hwnd, GW_OWNER), owner.hwnd);
  const HWND ownerHwnd = owner.hwnd;
  const HWND ownedHwnd = owned.hwnd;
  // Destroying the owner first destroys the owned window, so both of its messages come before the
  // owner's WM_DESTROY.
  DestroyWindow(owner.hwnd);
  EXPECT_FALSE(IsWindow(ownedHwnd));
  EXPECT_EQ(order, (std::vector<std::pair<HWND, UINT>>{{ownedHwnd, WM_DESTROY},
                                                       {ownedHwnd, WM_NCDESTROY},
                                                       {ownerHwnd, WM_DESTROY},
                                                       {ownerHwnd, WM_NCDESTROY}}));
}

TEST(NativeWindow, InputReachesOnlyEnabledWindowsAndAltF4AsksToClose) {
  Native window(RECT{100, 100, 200, 200}, WS_POPUP | WS_VISIBLE);
  Pump();
  window.seen.clear();
  // Client (5,7) of a window at (100,100) is screen (105,107): WM_NCHITTEST carries the screen
  // point and WM_LBUTTONDOWN the client point.
  win::DeliverMouse(window.hwnd, WM_LBUTTONDOWN, MK_LBUTTON, POINT{5, 7});
  win::DeliverKey(window.hwnd, WM_KEYDOWN, VK_RETURN);
  win::DeliverText(window.hwnd, "a\xE4\xB8\xAD");  // "a中"
  Pump();
  EXPECT_EQ(window.of(WM_NCHITTEST),
            (std::vector<Message>{{WM_NCHITTEST, 0, MAKELPARAM(105, 107)}}));
  EXPECT_EQ(window.of(WM_LBUTTONDOWN),
            (std::vector<Message>{{WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 7)}}));
  EXPECT_EQ(window.of(WM_KEYDOWN), (std::vector<Message>{{WM_KEYDOWN, VK_RETURN, 0}}));
  // Text becomes one WM_CHAR per code point, each with a repeat count of 1 in lParam.
  EXPECT_EQ(window.of(WM_CHAR), (std::vector<Message>{{WM_CHAR, 'a', 1}, {WM_CHAR, 0x4E2D, 1}}));
  POINT cursor{};
  // Delivered mouse input moves the reported cursor to its screen point.
  GetCursorPos(&cursor);
  EXPECT_EQ(cursor.x, 105);

  window.seen.clear();
  // While disabled, the window is sent neither the press nor the key.
  EnableWindow(window.hwnd, FALSE);
  win::DeliverMouse(window.hwnd, WM_LBUTTONDOWN, MK_LBUTTON, POINT{5, 7});
  win::DeliverKey(window.hwnd, WM_KEYDOWN, VK_ESCAPE);
  Pump();
  EXPECT_EQ(window.of(WM_LBUTTONDOWN).size() + window.of(WM_KEYDOWN).size(), 0u);
  EnableWindow(window.hwnd, TRUE);

  const HWND hwnd = window.hwnd;
  // Arrives as an Alt+F4 key-down; with nothing answered, the default handling turns it into
  // WM_CLOSE and then destroys the window.
  win::DeliverCloseRequest(hwnd);
  Pump();
  EXPECT_EQ(window.of(WM_SYSKEYDOWN),
            (std::vector<Message>{{WM_SYSKEYDOWN, VK_F4, KF_ALTDOWN_BIT}}));
  EXPECT_EQ(window.of(WM_CLOSE), (std::vector<Message>{{WM_CLOSE, 0, 0}}));
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST(NativeWindow, SystemCommandsMinimiseRestoreAndAskToClose) {
  Native window(RECT{100, 100, 200, 200}, WS_POPUP | WS_VISIBLE);
  Pump();
  // SC_MINIMIZE and SC_RESTORE take effect before the send returns.
  SendMessage(window.hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(IsIconic(window.hwnd));
  SendMessage(window.hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsIconic(window.hwnd));
  EXPECT_TRUE(IsWindowVisible(window.hwnd));
  const HWND hwnd = window.hwnd;
  SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(IsWindow(hwnd));  // the close request is posted
  Pump();
  EXPECT_EQ(window.of(WM_CLOSE), (std::vector<Message>{{WM_CLOSE, 0, 0}}));
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST(NativeWindow, APressOnTheCaptionDragsTheWindowByThePointersMovement) {
  Native window(RECT{100, 100, 200, 200}, WS_POPUP | WS_VISIBLE);
  window.answer = [](UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
    if (message != WM_NCHITTEST) return false;
    *result = GET_Y_LPARAM(lParam) < 120 ? HTCAPTION : HTCLIENT;  // a 20-pixel caption
    return true;
  };
  POINT screen{110, 105};
  // The press at screen y 105 falls in the caption (y < 120), so a drag starts and the procedure
  // never gets the press.
  win::DeliverMouse(window.hwnd, WM_LBUTTONDOWN, MK_LBUTTON, POINT{10, 5}, &screen);
  screen = POINT{140, 125};
  // The window follows the pointer: (+30,+20) from (110,105) moves the corner from (100,100) to
  // (130,120).
  win::DeliverMouse(window.hwnd, WM_MOUSEMOVE, MK_LBUTTON, POINT{40, 25}, &screen);
  EXPECT_EQ(Rect(window.hwnd), (V{130, 120, 230, 220}));
  screen = POINT{100, 90};
  // The release still moves the window: (100,90) is (-10,-15) from the press, so the corner ends
  // at (90,85), and the drag ends.
  win::DeliverMouse(window.hwnd, WM_LBUTTONUP, 0, POINT{-30, -30}, &screen);
  EXPECT_EQ(Rect(window.hwnd), (V{90, 85, 190, 185}));
  // After the drag, a move no longer shifts the window and is queued for the procedure.
  win::DeliverMouse(window.hwnd, WM_MOUSEMOVE, 0, POINT{50, 50});
  EXPECT_EQ(Rect(window.hwnd), (V{90, 85, 190, 185}));
  Pump();
  EXPECT_TRUE(window.of(WM_LBUTTONDOWN).empty());
  EXPECT_EQ(window.of(WM_MOUSEMOVE).size(), 1u);  // only the move after the drag
}

TEST(NativeWindow, RegisteredMessagesAndTheWorkArea) {
  const UINT id = RegisterWindowMessageA("TaskbarCreated");
  // Registered ids start at 0xC000, names match regardless of case, and an empty name gets 0.
  EXPECT_GE(id, 0xC000u);
  EXPECT_EQ(RegisterWindowMessageA("taskbarcreated"), id);
  EXPECT_NE(RegisterWindowMessageA("Other"), id);
  EXPECT_EQ(RegisterWindowMessageA(""), 0u);
  // The work rectangle leaves out a 40-pixel strip at the bottom of the 768-pixel monitor.
  win::SetMonitors({win::Monitor{RECT{0, 0, 1366, 768}, RECT{0, 0, 1366, 728}, true}});
  RECT work{};
  EXPECT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work.bottom, 728);
  // Undoes the monitor override so it does not reach later tests.
  win::ResetMonitors();
}

}  // namespace
