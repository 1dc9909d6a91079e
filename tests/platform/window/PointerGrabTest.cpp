// A popup's pointer grab and windows that never take the focus.
#include <gtest/gtest.h>

#include <vector>

#include "platform/window/WinUser.h"
#include "platform/window/WindowInput.h"

namespace {

namespace win = platform::window;

// A visible native window that records the messages at it, answering through DefWindowProcA.
class Recorded {
 public:
  explicit Recorded(RECT rect, DWORD exStyle = 0) {
    win::WindowCreation c;
    c.procedure = &Recorded::Procedure;
    c.user_data = this;
    c.style = WS_POPUP | WS_VISIBLE;
    c.ex_style = exStyle;
    c.rect = rect;
    hwnd = win::CreateNativeWindow(c);
    // Flushes the messages of creation and showing, so seen starts empty for the test.
    Pump();
    seen.clear();
  }
  ~Recorded() {
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
  }
  static void Pump() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  }
  // The lParams of one kind of message, in order of arrival.
  std::vector<LPARAM> of(UINT message) const {
    std::vector<LPARAM> found;
    for (const auto& [m, lParam] : seen)
      if (m == message) found.push_back(lParam);
    return found;
  }

  HWND hwnd = nullptr;
  std::vector<std::pair<UINT, LPARAM>> seen;

 private:
  static LRESULT Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (auto* self = reinterpret_cast<Recorded*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA)))
      self->seen.emplace_back(message, lParam);
    // Every spot is a caption: a press that went through the hit test would start a drag.
    if (message == WM_NCHITTEST) return HTCAPTION;
    return DefWindowProcA(hwnd, message, wParam, lParam);
  }
};

TEST(PointerGrab, APressOutsideReachesTheHolderUntilItIsHidden) {
  Recorded popup(RECT{100, 100, 200, 150});
  Recorded other(RECT{400, 400, 500, 500});
  SetFocus(other.hwnd);
  // The focus is on other, which shows that taking the grab moves no focus.
  ASSERT_TRUE(win::GrabPointer(popup.hwnd));
  EXPECT_EQ(win::PointerGrabWindow(), popup.hwnd);

  POINT desktop{40, 300};
  // A press on the desktop at (40,300) still reaches the holder, in coordinates relative to its
  // corner (100,100), and skips the hit test, so the caption-everywhere procedure starts no drag
  // and the popup stays at x 100.
  win::DeliverMouse(popup.hwnd, WM_LBUTTONDOWN, MK_LBUTTON, POINT{-60, 200}, &desktop);
  Recorded::Pump();
  EXPECT_EQ(popup.of(WM_LBUTTONDOWN), std::vector<LPARAM>{MAKELPARAM(-60, 200)});
  EXPECT_TRUE(popup.of(WM_NCHITTEST).empty());
  EXPECT_EQ(GetFocus(), other.hwnd);  // a click on the desktop moves no focus
  RECT at;
  GetWindowRect(popup.hwnd, &at);
  EXPECT_EQ(at.left, 100);

  // Hiding the holder ends the grab.
  ShowWindow(popup.hwnd, SW_HIDE);
  EXPECT_EQ(win::PointerGrabWindow(), nullptr);
  ShowWindow(popup.hwnd, SW_SHOWNOACTIVATE);
  EXPECT_EQ(win::PointerGrabWindow(), nullptr);  // showing again does not bring it back
}

TEST(PointerGrab, ANewGrabReplacesTheOldAndAHiddenWindowGetsNone) {
  Recorded first(RECT{0, 0, 50, 50});
  Recorded second(RECT{60, 0, 110, 50});
  ASSERT_TRUE(win::GrabPointer(first.hwnd));
  ASSERT_TRUE(win::GrabPointer(second.hwnd));
  EXPECT_EQ(win::PointerGrabWindow(), second.hwnd);
  win::UngrabPointer(first.hwnd);  // not the holder: nothing changes
  EXPECT_EQ(win::PointerGrabWindow(), second.hwnd);
  // Destroying the holder ends the grab.
  DestroyWindow(second.hwnd);
  EXPECT_EQ(win::PointerGrabWindow(), nullptr);
  ShowWindow(first.hwnd, SW_HIDE);
  // A hidden window cannot take the grab.
  EXPECT_FALSE(win::GrabPointer(first.hwnd));
}

TEST(PointerGrab, AWindowThatNeverTakesTheFocusGetsNoKeyButACloseRequest) {
  // WS_EX_NOACTIVATE: clicks give it no focus, so the key and the text below never reach it.
  Recorded tip(RECT{0, 0, 40, 36}, WS_EX_NOACTIVATE | WS_EX_TOPMOST);
  EXPECT_NE(GetFocus(), tip.hwnd);
  win::DeliverMouse(tip.hwnd, WM_LBUTTONDOWN, MK_LBUTTON, POINT{5, 5});
  win::DeliverMouse(tip.hwnd, WM_LBUTTONUP, 0, POINT{5, 5});
  win::DeliverKey(tip.hwnd, WM_KEYDOWN, VK_ESCAPE);
  win::DeliverText(tip.hwnd, "a");
  Recorded::Pump();
  EXPECT_NE(GetFocus(), tip.hwnd);
  EXPECT_TRUE(tip.of(WM_KEYDOWN).empty());
  EXPECT_TRUE(tip.of(WM_CHAR).empty());
  const HWND hwnd = tip.hwnd;
  // Unlike keys, the close request still reaches the window and destroys it.
  win::DeliverCloseRequest(hwnd);
  Recorded::Pump();
  EXPECT_FALSE(IsWindow(hwnd));
}

}  // namespace
