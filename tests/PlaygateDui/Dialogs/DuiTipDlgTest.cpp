/*
 * Tests the single tip window shared by the whole test program and the desktop picture window on
 * the headless display. The tip tests show a text at a point and check where the tip lands: its
 * bottom centre on that point, sized from the measured text. They also check that showing the same
 * text again only moves it, that a second line adds one line height, and that the tip never takes
 * the focus. The desktop test checks that its layered, disabled picture keeps the focus on another
 * window even when shown with the focus or clicked.
 */
#include "PlaygateDui/Dialogs/DuiTipDlg.h"

#include "PlaygateDui/Dialogs/DuiDesktopDlg.h"
#include "platform/skin/SkinText.h"
#include "platform/skin/UILabel.h"
#include "tests/PlaygateDui/LauncherWindowTest.h"

namespace {

using launcher_window_test::Box;
using launcher_window_test::BoxOf;

// The single tip is shared by the whole test program: each test shows texts of its own.
class TipTest : public launcher_window_test::LauncherWindowTest {
 protected:
  void SetUp() override {
    LauncherWindowTest::SetUp();
    // The tip is fetched rather than created, so every test sees the same window and whatever the
    // previous test left on it.
    tip = GetTipDlg();
    ASSERT_NE(tip, nullptr);
  }
  // Where a tip of the text must stand: its bottom centre on the point.
  Box Expected(const char* text, POINT p) {
    const CPaintManagerUI& pm = tip->GetPaintManager();
    const SIZE extent = platform::skin::MeasureText(pm.GetFontInfo(14), text);
    const LONG width = extent.cx + 30;
    const LONG height = extent.cy + 14;
    return Box{p.x - width / 2, p.y - height, p.x - width / 2 + width, p.y};
  }
  // The window rect is indexed left, top, right, bottom, so [3] − [1] is the height.
  LONG Height() { return WindowRect(tip->GetHWND())[3] - WindowRect(tip->GetHWND())[1]; }

  DuiTipDlg* tip = nullptr;
};

TEST_F(TipTest, ANewTextResizesTheTipAroundTheSameBottomCentre) {
  const POINT p{801, 600};
  tip->ShowTip("开始游戏", p);
  const HWND hwnd = tip->GetHWND();
  EXPECT_EQ(WindowRect(hwnd), Expected("开始游戏", p));
  EXPECT_TRUE(IsWindowVisible(hwnd));
  tip->ShowTip("正在检查游戏版本，请稍候", p);
  EXPECT_EQ(WindowRect(hwnd), Expected("正在检查游戏版本，请稍候", p));
  platform::window::RenderWindow(hwnd);
  auto* label = static_cast<CLabelUI*>(tip->GetPaintManager().FindControl("LabelTip"));
  EXPECT_EQ(label->GetText(), "正在检查游戏版本，请稍候");
  EXPECT_EQ(label->GetBkImage(), "file='tip_bk.png' corner='10,10,10,10'");
  EXPECT_EQ(label->GetFont(), 14);
  EXPECT_EQ(label->GetTextColor(), 0xFFDEC414u);
  EXPECT_EQ(BoxOf(label->GetTextPadding()), (Box{10, 5, 5, 10}));
  EXPECT_TRUE(label->IsMultiLine());
  EXPECT_EQ(label->GetTextFormat().halign, platform::skin::HAlign::Center);
  const Box at = WindowRect(hwnd);
  // The label fills the tip's whole client area, from 0,0 to the window's own width and height.
  EXPECT_EQ(BoxOf(label->GetPos()), (Box{0, 0, at[2] - at[0], at[3] - at[1]}));
  EXPECT_EQ(GetTipDlg(), tip);  // one tip for the process
}

TEST_F(TipTest, TheSameTextAtANewPointOnlyMoves) {
  tip->ShowTip("修复游戏", POINT{400, 300});
  const Box before = WindowRect(tip->GetHWND());
  tip->ShowTip("修复游戏", POINT{1000, 700});
  const Box after = WindowRect(tip->GetHWND());
  EXPECT_EQ(after, Expected("修复游戏", POINT{1000, 700}));
  EXPECT_EQ(after[2] - after[0], before[2] - before[0]);
  EXPECT_EQ(after[3] - after[1], before[3] - before[1]);
  ShowWindow(tip->GetHWND(), SW_HIDE);
  // Even after an outside hide, the same text at the same point must show the tip again without
  // resizing or moving it.
  tip->ShowTip("修复游戏", POINT{1000, 700});  // nothing changed: shown again where it was
  EXPECT_EQ(WindowRect(tip->GetHWND()), after);
  EXPECT_TRUE(IsWindowVisible(tip->GetHWND()));
}

TEST_F(TipTest, ATwoLineTextIsOneLineHeightTaller) {
  const POINT p{960, 500};
  tip->ShowTip("暂停下载", p);
  const LONG one = Height();
  tip->ShowTip("暂停下载\n点击继续", p);
  EXPECT_EQ(Height() - one, platform::skin::LineHeight(tip->GetPaintManager().GetFontInfo(14)));
  // One line's height plus the 14 of padding, which matches Expected.
  EXPECT_EQ(one, platform::skin::LineHeight(tip->GetPaintManager().GetFontInfo(14)) + 14);
  EXPECT_EQ(WindowRect(tip->GetHWND()), Expected("暂停下载\n点击继续", p));
  Screenshot(tip->GetHWND(), "tip_two_lines.png");
}

TEST_F(TipTest, TheTipNeverTakesTheFocusSoEscapeCannotEndIt) {
  tip->ShowTip("设置", POINT{700, 400});
  const HWND hwnd = tip->GetHWND();
  EXPECT_NE(GetFocus(), hwnd);
  testing_support::ClickAt(hwnd, POINT{10, 10});
  EXPECT_NE(GetFocus(), hwnd);
  testing_support::PressKey(hwnd, VK_ESCAPE);
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_EQ(GetTipDlg(), tip);
  const auto exStyle = static_cast<DWORD>(GetWindowLongPtrA(hwnd, GWL_EXSTYLE));
  // Both bits must be set, not just either one.
  EXPECT_EQ(exStyle & (WS_EX_TOOLWINDOW | WS_EX_TOPMOST), WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
}

class DesktopTest : public launcher_window_test::LauncherWindowTest {};

TEST_F(DesktopTest, TheDesktopPictureNeverTakesTheFocus) {
  const HWND other = OpenOtherWindow(RECT{0, 0, 200, 200});
  SetFocus(other);

  DuiDesktopDlg desktop;
  ASSERT_NE(desktop.Create(nullptr, "Morvane", WS_POPUP, WS_EX_TOOLWINDOW), nullptr);
  const HWND hwnd = desktop.GetHWND();
  const CPaintManagerUI& pm = desktop.GetPaintManager();
  EXPECT_TRUE(pm.IsLayered());
  EXPECT_EQ(pm.GetLayeredImage(), "desktop_bk.png");
  EXPECT_FALSE(pm.GetRoot()->IsEnabled());
  EXPECT_EQ(WindowRect(hwnd), (Box{0, 0, 241, 109}));
  desktop.ShowWindow(true, false);
  // The window keeps its 241×109 size, which gives the expected 1500,80 to 1741,189, and
  // SWP_NOACTIVATE keeps this move from taking the focus.
  SetWindowPos(hwnd, HWND_BOTTOM, 1500, 80, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(GetFocus(), other);
  // Asking for the focus on show must still leave it on the other window.
  desktop.ShowWindow(true, true);
  testing_support::ClickAt(hwnd, POINT{120, 50});
  EXPECT_EQ(GetFocus(), other);
  EXPECT_EQ(WindowRect(hwnd), (Box{1500, 80, 1741, 189}));
}

}  // namespace
