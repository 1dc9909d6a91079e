/*
 * Tests the popup menu that RecordedMenu opens: its item pictures and size, where ShowAt places
 * it, and how it closes. RecordedMenu::Open takes the fixture's `closed` slot and the reply
 * window. A click on an item sends a reply to that window and closes the menu with the item's
 * number. Every other way out stores a close code in `closed` and sends no reply. Each item is 109
 * by 26 pixels and the items stack from the top, so n items make a window 109 by 26·n.
 */
#include "PlaygateDui/Dialogs/DuiMenuDlg.h"

#include <functional>
#include <optional>

#include "platform/skin/UIButton.h"
#include "platform/skin/UIContainer.h"
#include "platform/window/WindowInput.h"
#include "tests/PlaygateDui/LauncherWindowTest.h"
#include "tests/PlaygateDui/RecordedMenu.h"

namespace {

using launcher_window_test::Box;
using launcher_window_test::BoxOf;
using launcher_window_test::RecordedMenu;
using launcher_window_test::Reply;
using testing_support::ClickAt;
using testing_support::PumpPending;

// A press and release on the bare desktop, as a display delivers them: only a window holding
// the pointer grab hears of them.
void ClickDesktop(POINT screen) {
  // Without a pointer grab the click reaches no window at all, which is what a press on a bare
  // desktop does.
  const HWND grab = platform::window::PointerGrabWindow();
  if (grab == nullptr) return;
  RECT at;
  GetWindowRect(grab, &at);
  // Converts the screen point into the grab window's coordinates by taking its window rectangle as
  // the client origin, so (1500, 900) against a menu at (300, 300) becomes (1200, 600).
  const POINT client{screen.x - at.left, screen.y - at.top};
  platform::window::DeliverMouse(grab, WM_LBUTTONDOWN, MK_LBUTTON, client, &screen);
  platform::window::DeliverMouse(grab, WM_LBUTTONUP, 0, client, &screen);
  // The menu's reaction to the press is only queued, so the pending messages are pumped before the
  // caller checks `closed`.
  PumpPending();
}

class MenuTest : public launcher_window_test::LauncherWindowTest {
 protected:
  RecordedMenu* Open(const std::vector<const char*>& items) {
    // `closed` is an optional so that "not closed yet" can be told apart from a close code of 0.
    return RecordedMenu::Open(&closed, items, reply.hwnd());
  }

  std::optional<UINT> closed;
};

TEST_F(MenuTest, ItemsStackWithTopMiddleAndBottomPictures) {
  const struct {
    std::vector<const char*> items;
    std::vector<std::string> images;
  } cases[] = {
      {{"    设置..."}, {"menu_bk_top.png"}},
      {{"    设置...", "    反馈..."}, {"menu_bk_top.png", "menu_bk_bottom.png"}},
      {{"打开主界面", "设置...", "退出"},
       {"menu_bk_top.png", "menu_bk_mid.png", "menu_bk_bottom.png"}},
  };
  for (const auto& c : cases) {
    RecordedMenu* menu = Open(c.items);
    ASSERT_NE(menu, nullptr);
    // Mode 4 places the menu's top-left corner at the given point, so the expected rectangle
    // starts at (500, 400).
    menu->ShowAt(POINT{500, 400}, 4);
    const HWND hwnd = menu->GetHWND();
    const auto count = static_cast<LONG>(c.items.size());
    // With three items the expected box is (500, 400, 609, 478), since 26 × 3 is 78.
    EXPECT_EQ(WindowRect(hwnd), (Box{500, 400, 500 + 109, 400 + 26 * count}));
    platform::window::RenderWindow(hwnd);
    for (LONG i = 0; i < count; ++i) {
      CButtonUI* item = menu->Item(i);
      EXPECT_EQ(item->GetNormalImage(), c.images[i]) << count << ":" << i;
      EXPECT_EQ(item->GetHotImage(), "menu_bk_hover.png");
      EXPECT_EQ(item->GetText(), c.items[i]);
      EXPECT_EQ(BoxOf(item->GetPos()), (Box{0, 26 * i, 109, 26 * i + 26}));
      EXPECT_EQ(item->GetFont(), 14);
      EXPECT_EQ(item->GetTextColor(), 0xFF874900u);
      EXPECT_EQ(BoxOf(item->GetTextPadding()), (Box{10, 0, 10, 0}));
      EXPECT_EQ(item->GetTextFormat().halign, platform::skin::HAlign::Left);
    }
    Screenshot(hwnd, "menu_" + std::to_string(count) + "_items.png");
    DestroyWindow(hwnd);
  }
}

// Mode 1 moves the menu up and to the left of the point, mode 2 only to the left and mode 3 only
// up. Modes 0, 4, 5 and −1 leave it at the point when it fits. Mode 0 flips on an axis when the
// 109 × 52 menu would pass the 1920 × 1040 work area.
TEST_F(MenuTest, ShowAtPlacesTheMenuByModeAgainstTheWorkArea) {
  const POINT p{500, 400};
  const struct {
    int mode;
    POINT point;
    POINT at;  // with two items: 109 x 52
  } cases[] = {
      {0, p, {500, 400}},
      {1, p, {391, 348}},
      {2, p, {391, 400}},
      {3, p, {500, 348}},
      {4, p, {500, 400}},
      {5, p, {500, 400}},
      {-1, p, {500, 400}},
      {0, {1919, 1039}, {1810, 987}},  // the bottom-right corner: up and to the left
      {0, {1811, 988}, {1811, 988}},   // exactly room on both sides
      {0, {1812, 300}, {1703, 300}},
      {0, {300, 989}, {300, 937}},
  };
  RecordedMenu* menu = Open({"    设置...", "    反馈..."});
  ASSERT_NE(menu, nullptr);
  const HWND hwnd = menu->GetHWND();
  for (const auto& c : cases) {
    menu->ShowAt(c.point, c.mode);
    EXPECT_EQ(WindowRect(hwnd), (Box{c.at.x, c.at.y, c.at.x + 109, c.at.y + 52}))
        << c.mode << " at " << c.point.x << "," << c.point.y;
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_EQ(GetFocus(), hwnd);
  }
  DestroyWindow(hwnd);
}

TEST_F(MenuTest, AClickRepliesWithTheItemsNumberThenClosesWithIt) {
  RecordedMenu* menu = Open({"打开主界面", "设置...", "退出"});
  ASSERT_NE(menu, nullptr);
  menu->ShowAt(POINT{300, 300}, 4);
  const HWND hwnd = menu->GetHWND();
  // y = 39 is the middle of the second item (26 + 13). The expected reply and close code are both
  // 2, one more than that item's index of 1.
  ClickAt(hwnd, POINT{50, 26 + 13});
  EXPECT_EQ(Replies(), (std::vector<Reply>{{1, 2}}));
  EXPECT_EQ(closed, 2u);
  EXPECT_FALSE(IsWindow(hwnd));
}

// The focus moving away and clicks on another window or on the desktop close the menu with 0.
// Escape closes it with 1. None of these sends a reply, which the check after the loop confirms
// over all four cases.
TEST_F(MenuTest, LosingTheFocusAClickOutsideOrEscapeCloseWithoutAReply) {
  const HWND other = OpenOtherWindow(RECT{0, 0, 200, 200});
  ASSERT_NE(other, nullptr);
  const struct {
    const char* name;
    std::function<void(HWND)> act;
    UINT code;
  } cases[] = {
      {"the focus moves away", [other](HWND) { SetFocus(other); }, 0},
      {"a click on another window",
       [other](HWND) {
         ClickAt(other, POINT{20, 20});
       },
       0},
      {"a click on the desktop",
       [](HWND) {
         ClickDesktop(POINT{1500, 900});
       },
       0},
      {"Escape", [](HWND menu) { testing_support::PressKey(menu, VK_ESCAPE); }, 1},
  };
  for (const auto& c : cases) {
    closed.reset();
    RecordedMenu* menu = Open({"    设置...", "    反馈..."});
    ASSERT_NE(menu, nullptr);
    menu->ShowAt(POINT{300, 300}, 4);
    const HWND hwnd = menu->GetHWND();
    c.act(hwnd);
    // Pumped so that the close each action queues has run before `closed` and IsWindow are
    // checked.
    PumpPending();
    EXPECT_EQ(closed, c.code) << c.name;
    EXPECT_FALSE(IsWindow(hwnd)) << c.name;
  }
  EXPECT_TRUE(Replies().empty());
}

// With no items, ShowAt leaves the window hidden and the menu closes with 0 once the pending
// messages run.
TEST_F(MenuTest, AMenuWithoutItemsIsNotShownAndClosesWithZero) {
  RecordedMenu* menu = Open({});
  ASSERT_NE(menu, nullptr);
  const HWND hwnd = menu->GetHWND();
  menu->ShowAt(POINT{300, 300}, 0);
  EXPECT_FALSE(IsWindowVisible(hwnd));
  PumpPending();
  EXPECT_EQ(closed, 0u);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_TRUE(Replies().empty());
}

}  // namespace
