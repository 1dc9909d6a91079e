// What every display backend must do the same: run without a display, and under Xvfb with
// real X input through the GTK backend (the suite's fixture run).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/platform/skin/SkinWindow.h"
#include "tests/platform/window/WindowRecorder.h"
#include "tests/support/ScreenDriver.h"

namespace {

using skin_test::LayoutPackage;
using skin_test::SkinWindow;
using testing_support::ScreenDriver;

// These equal the layout's bkcolor values with the alpha byte dropped, which is the form in which
// screen->pixel returns colours.
constexpr uint32_t kBackground = 0x2040A0;
constexpr uint32_t kButton = 0xA02020;

// The container has mouse="false", so presses on the background reach the window itself and can
// drag it. The button covers window pixels 20 to 80 across and 20 to 50 down.
constexpr const char* kLayout = R"(<Window size="200,120">
  <Container bkcolor="#FF2040A0" mouse="false">
    <Button name="button" float="true" pos="20,20,0,0" width="60" height="30" bkcolor="#FFA02020"/>
  </Container></Window>)";

class Contract : public ::testing::Test {
 protected:
  // A window of the layout at a screen spot, shown and on the screen.
  std::unique_ptr<SkinWindow> Show(const std::string& layout, POINT at,
                                   std::vector<testing_support::ZipEntry> images = {}) {
    auto window = std::make_unique<SkinWindow>(LayoutPackage(layout, std::move(images)));
    // Lets a press that lands on no mouse-taking control move the window, which the drag case
    // relies on.
    window->dragFromBackground = true;
    EXPECT_NE(window->Open(), nullptr) << window->error;
    // SWP_NOSIZE keeps the layout's size, so only the position changes.
    SetWindowPos(window->GetHWND(), nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    window->ShowWindow(true, true);
    EXPECT_TRUE(screen->shown(window->GetHWND()));
    return window;
  }
  // Returned as a vector so EXPECT_EQ can compare and print all four sides at once.
  static std::vector<LONG> Rect(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return {r.left, r.top, r.right, r.bottom};
  }

  std::unique_ptr<ScreenDriver> screen = testing_support::MakeScreenDriver();
};

TEST_F(Contract, AWindowShowsAtItsPlaceWithItsSize) {
  auto window = Show(kLayout, POINT{300, 200});
  // A 200×120 layout placed at (300,200) ends at right 500 and bottom 320.
  EXPECT_EQ(Rect(window->GetHWND()), (std::vector<LONG>{300, 200, 500, 320}));
  EXPECT_EQ(screen->pixel(POINT{301, 201}), kBackground);
  EXPECT_EQ(screen->pixel(POINT{498, 318}), kBackground);
  // (330,230) is (30,30) inside the window, within the button.
  EXPECT_EQ(screen->pixel(POINT{330, 230}), kButton);
  // Points just past the right and bottom edges must not show the background, so the window is no
  // larger than its layout.
  EXPECT_NE(screen->pixel(POINT{501, 250}), kBackground);
  EXPECT_NE(screen->pixel(POINT{400, 321}), kBackground);
}

TEST_F(Contract, ADragFromTheBackgroundMovesTheWindowByThePointersMovement) {
  auto window = Show(kLayout, POINT{300, 200});
  const HWND hwnd = window->GetHWND();
  // Starts on background away from the button and moves by (+40,+30), so the top-left corner must
  // reach (340,230).
  screen->drag(POINT{450, 300}, POINT{490, 330});
  EXPECT_TRUE(ScreenDriver::WaitFor([&] { return Rect(hwnd)[0] == 340 && Rect(hwnd)[1] == 230; }))
      << Rect(hwnd)[0] << "," << Rect(hwnd)[1];
  ASSERT_TRUE(screen->shown(hwnd));
  // (538,348) is 198 and 118 pixels into the moved window, just inside its bottom-right corner.
  EXPECT_EQ(screen->pixel(POINT{538, 348}), kBackground);
  // A drag raises no control notes; "windowinit:" is the only note allowed.
  EXPECT_TRUE(window->notes.empty() || window->notes == std::vector<std::string>{"windowinit:"});
}

TEST_F(Contract, AClickOnAButtonSendsClick) {
  auto window = Show(kLayout, POINT{300, 200});
  // Window-relative (40,35), which lies inside the button.
  screen->click(POINT{340, 235});
  EXPECT_TRUE(ScreenDriver::WaitFor([&] {
    return std::find(window->notes.begin(), window->notes.end(), "click:button") !=
           window->notes.end();
  }));
  EXPECT_EQ(Rect(window->GetHWND())[0], 300);  // a control's press never drags
}

TEST_F(Contract, AShapedWindowShowsWhatLiesBehindOutsideItsShape) {
  const POINT inside{750, 225};
  const POINT outside{750, 275};
  // Sampled before the window exists, so it is whatever lies behind.
  const uint32_t behind = screen->pixel(outside);
  // The layered image puts its colour in two quadrants and zero alpha in the other two. The points
  // 25 and 75 pixels down the 100-pixel window fall in its upper and lower halves.
  auto window =
      Show(R"(<Window size="100,100" layeredimage="half.png"><Control mouse="false"/></Window>)",
           POINT{700, 200},
           {{"half.png", testing_support::QuadrantPng(8, 8, 0xFFC03010, 0xFFC03010, 0, 0)}});
  EXPECT_EQ(screen->pixel(inside), 0xC03010u);
  EXPECT_EQ(screen->pixel(outside), behind);
}

TEST_F(Contract, EscapeEndsAModalRunWithOne) {
  SkinWindow dialog(LayoutPackage(kLayout));
  ASSERT_NE(dialog.Open(), nullptr);
  SetWindowPos(dialog.GetHWND(), nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  // The hook receives the dialog while ShowModal runs, and the Escape it sends must make ShowModal
  // return 1.
  platform::skin::SetModalRunHook([&](CWindowWnd& window) {
    ASSERT_TRUE(screen->shown(window.GetHWND()));
    screen->click(POINT{450, 300});  // the pointer over it, the keyboard on it
    screen->key(VK_ESCAPE);
  });
  EXPECT_EQ(dialog.ShowModal(), 1u);
  // Cleared so later modal runs are not driven by this hook.
  platform::skin::SetModalRunHook(nullptr);
}

TEST_F(Contract, ACloseRequestPassesTheKeyFilterAsAltF4) {
  auto kept = Show(kLayout, POINT{300, 200});
  std::vector<std::pair<UINT, WPARAM>> filtered;
  // The filter sees key messages. Claiming WM_SYSKEYDOWN with VK_F4 keeps the window open, which
  // the IsWindow check confirms.
  kept->filter = [&](UINT message, WPARAM key, LPARAM) {
    filtered.emplace_back(message, key);
    return message == WM_SYSKEYDOWN && key == VK_F4;
  };
  screen->closeRequest(kept->GetHWND());
  EXPECT_TRUE(ScreenDriver::WaitFor([&] { return !filtered.empty(); }));
  ASSERT_FALSE(filtered.empty());
  EXPECT_EQ(filtered[0], std::make_pair(WM_SYSKEYDOWN, VK_F4));
  EXPECT_TRUE(IsWindow(kept->GetHWND()));

  // A window with no filter closes on the same request.
  auto closed = Show(kLayout, POINT{600, 200});
  const HWND hwnd = closed->GetHWND();
  screen->closeRequest(hwnd);
  EXPECT_TRUE(ScreenDriver::WaitFor([&] { return !IsWindow(hwnd); }));
}

TEST_F(Contract, SendsAndPostsFromAnotherThreadWakeTheWindowsThread) {
  testing_support::WindowRecorder window;
  window.answer([](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
    return message == WM_USER + 1 ? static_cast<LRESULT>(wParam * 2) : 0;
  });
  // Some rounds find the window's thread already waiting for work, which only a wake-up
  // ends: nothing else happens meanwhile.
  for (WPARAM round = 0; round < 20; ++round) {
    LRESULT answered = -1;
    // The worker's SendMessage waits for the answer before it posts, and each round adds two seen
    // messages, so after round r the total is 2(r+1).
    std::thread worker([&] {
      answered = SendMessage(window.hwnd(), WM_USER + 1, round, 0);
      PostMessage(window.hwnd(), WM_USER + 2, round, 0);
    });
    EXPECT_TRUE(ScreenDriver::WaitFor([&] { return window.seen().size() == 2 * (round + 1); }));
    worker.join();
    // The answer doubles wParam; for example, round 7 gets 14.
    EXPECT_EQ(answered, static_cast<LRESULT>(2 * round));
  }
}

TEST_F(Contract, AWindowsTimerFiresOnTheBackendsClock) {
  testing_support::WindowRecorder window;
  ASSERT_NE(SetTimer(window.hwnd(), 1, 50, nullptr), 0u);
  // Advances the backend's clock by the timer's 50 ms, so the timer is due without a real wait.
  screen->passTime(50);
  EXPECT_TRUE(ScreenDriver::WaitFor([&] { return !window.seen().empty(); }));
  KillTimer(window.hwnd(), 1);
  ASSERT_FALSE(window.seen().empty());
  // The first message seen must be the timer, carrying timer id 1 in wParam.
  EXPECT_EQ(window.seen()[0].message, WM_TIMER);
  EXPECT_EQ(window.seen()[0].wParam, 1u);
}

}  // namespace
