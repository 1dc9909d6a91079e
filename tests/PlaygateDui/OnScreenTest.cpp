// The launcher's small windows on the X display (the Xvfb fixture's run; skipped without a
// display): a menu's real pointer grab under XTest clicks, and the keyboard left where it was
// by the tip and the desktop picture.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "PlaygateDui/DuiDesktopDlg.h"
#include "PlaygateDui/DuiTipDlg.h"
#include "platform/window/GtkBackend.h"
#include "platform/window/WindowInput.h"
#include "tests/PlaygateDui/LauncherWindowTest.h"
#include "tests/PlaygateDui/RecordedMenu.h"
#include "tests/support/ScreenDriver.h"

namespace {

using launcher_window_test::RecordedMenu;
using launcher_window_test::Reply;
using testing_support::ScreenDriver;

// Where no test window ever stands: the pointer waits there so that nothing shows hover.
constexpr POINT kAside{4, 1076};

// A plain window that records the keys reaching it.
LRESULT KeyRecorder(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN) {
    auto* keys = reinterpret_cast<std::vector<WPARAM>*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (keys != nullptr) keys->push_back(wParam);
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

class OnScreen : public launcher_window_test::LauncherWindowTest {
 protected:
  void SetUp() override {
    if (!platform::window::GtkDisplayStarted()) GTEST_SKIP() << "runs on the Xvfb fixture only";
    LauncherWindowTest::SetUp();
    screen->move(kAside);
  }
  void TearDown() override {
    if (platform::window::GtkDisplayStarted()) LauncherWindowTest::TearDown();
  }

  static POINT ScreenPoint(HWND hwnd, POINT client) {
    ClientToScreen(hwnd, &client);
    return client;
  }

  std::unique_ptr<ScreenDriver> screen = testing_support::MakeScreenDriver();
};

TEST_F(OnScreen, AnOpenMenuHoldsThePointerSoAClickAnywhereEndsIt) {
  const struct {
    const char* name;
    std::function<void(HWND)> act;  // with the menu open at 600, 300
    std::vector<Reply> replies;
    std::optional<UINT> code;
  } cases[] = {
      {"a click on the second item (the next menu opens under the pointer)",
       [&](HWND menu) { screen->click(ScreenPoint(menu, POINT{50, 26 + 13})); },
       {{1, 2}}, 2},
      {"a click on the bare desktop", [&](HWND) { screen->click(POINT{1500, 900}); }, {}, 0},
      {"hidden by its owner (the focus goes with it)",
       [](HWND menu) { ShowWindow(menu, SW_HIDE); }, {}, 0},
      {"destroyed by its owner", [](HWND menu) { DestroyWindow(menu); }, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    const size_t earlier = Replies().size();
    std::optional<UINT> closed;
    RecordedMenu* menu =
        RecordedMenu::Open(&closed, {"打开主界面", "设置...", "退出"}, reply.hwnd());
    ASSERT_NE(menu, nullptr);
    menu->ShowAt(POINT{600, 300}, 4);
    const HWND hwnd = menu->GetHWND();
    ASSERT_TRUE(screen->shown(hwnd)) << c.name;
    EXPECT_TRUE(ScreenDriver::WaitFor([&] { return screen->pointerHeld(); })) << c.name;
    c.act(hwnd);
    EXPECT_TRUE(ScreenDriver::WaitFor([&] { return !IsWindowVisible(hwnd); })) << c.name;
    EXPECT_FALSE(screen->pointerHeld()) << c.name;
    const std::vector<Reply> replies = Replies();
    EXPECT_EQ(std::vector<Reply>(replies.begin() + earlier, replies.end()), c.replies) << c.name;
    EXPECT_EQ(closed, c.code) << c.name;
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
  }
}

TEST_F(OnScreen, TheTipAndTheDesktopPictureLeaveTheKeyboardWhereItWas) {
  std::vector<WPARAM> keys;
  const HWND main = OpenOtherWindow(RECT{100, 100, 500, 400}, KeyRecorder);
  SetWindowLongPtrA(main, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&keys));
  ASSERT_TRUE(screen->shown(main));
  ASSERT_EQ(GetFocus(), main);

  DuiTipDlg* tip = GetTipDlg();
  ASSERT_NE(tip, nullptr);
  tip->ShowTip("设置", POINT{800, 500});
  DuiDesktopDlg desktop;
  ASSERT_NE(desktop.Create(nullptr, "Morvane", WS_POPUP, WS_EX_TOOLWINDOW), nullptr);
  SetWindowPos(desktop.GetHWND(), HWND_BOTTOM, 1500, 80, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
  desktop.ShowWindow(true, true);  // even asked to, it does not take the focus
  for (const HWND hwnd : {tip->GetHWND(), desktop.GetHWND()}) {
    ASSERT_TRUE(screen->shown(hwnd));
    EXPECT_EQ(testing_support::WindowTakesInput(hwnd), false);
  }
  EXPECT_EQ(testing_support::WindowTakesInput(main), true);

  // Clicked, and with the pointer resting on it, the tip still gets no key: one key press
  // reaches one window, and it is the main window's.
  screen->click(ScreenPoint(desktop.GetHWND(), POINT{120, 54}));
  screen->click(ScreenPoint(tip->GetHWND(), POINT{15, 15}));
  screen->key(VK_ESCAPE);
  EXPECT_TRUE(ScreenDriver::WaitFor([&] { return keys == std::vector<WPARAM>{VK_ESCAPE}; }));
  EXPECT_EQ(GetFocus(), main);
  EXPECT_TRUE(IsWindowVisible(tip->GetHWND()));
  ShowWindow(tip->GetHWND(), SW_HIDE);
}

}  // namespace
