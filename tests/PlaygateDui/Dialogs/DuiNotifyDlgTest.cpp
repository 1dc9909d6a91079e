/*
 * Tests the one notice window that GetNotifyDlg hands out: where it waits and in what styles, how
 * its text and height follow the content, and how its buttons lay out and reply. A click on a
 * button replies and only hides the window, so the next Show gets the same HWND back. Escape
 * destroys it, and GetNotifyDlg then makes a new one. Show mirrors what the main window does:
 * content, three button slots, the reply target, layout, then show.
 */
#include "PlaygateDui/Dialogs/DuiNotifyDlg.h"

#include "DuiKit/BoxText.h"
#include "platform/skin/UIButton.h"
#include "tests/PlaygateDui/LauncherWindowTest.h"

namespace {

using launcher_window_test::Box;
using launcher_window_test::Reply;
using testing_support::ClickAt;
using testing_support::PressKey;

// The close button's centre in window coordinates. A click on it is expected to reply 0.
constexpr POINT kClose{308, 21};
// Centres of the buttons of "notify.xml" with one, two and three visible.
constexpr POINT kOne{164, 132};
// With two buttons shown, the first sits at x 105, left of the single button's 164. With three,
// the last sits at 281.
constexpr POINT kTwoFirst{105, 132};
constexpr POINT kThreeLast{281, 132};

// static_cast with no check, so the named control has to exist in the notice's layout.
CButtonUI* Button(DuiNotifyDlg* notice, const char* name) {
  return static_cast<CButtonUI*>(notice->GetPaintManager().FindControl(name));
}

class NoticeTest : public launcher_window_test::LauncherWindowTest {
 protected:
  void TearDown() override {
    // The notice lives until the process ends; each test starts without one.
    if (DuiNotifyDlg* notice = GetNotifyDlg()) DestroyWindow(notice->GetHWND());
    LauncherWindowTest::TearDown();
  }
  // What the main window does for a notice with two action buttons of its own images.
  DuiNotifyDlg* Show(const char* content, const char* caption1, const char* caption2) {
    // The notice can be missing, and then the caller's ASSERT_NE stops the test.
    DuiNotifyDlg* notice = GetNotifyDlg();
    if (notice == nullptr) return nullptr;
    notice->SetContent(content);
    // Style 4 takes the caption and the two image names given. Style 0 on the third slot is what
    // leaves only two buttons.
    notice->SetButton(0, 4, caption1, "common_btn_update_normal.png",
                      "common_btn_update_hover.png");
    notice->SetButton(1, 4, caption2, "common_btn_update_delay_normal.png",
                      "common_btn_update_delay_hover.png");
    notice->SetButton(2, 0, "", "", "");
    // The 3 passed here is the first value of every reply these tests expect.
    notice->SetReply(reply.hwnd(), WM_DIALOG_REPLY, 3);
    // Buttons are laid out before the window is shown, so the first paint already has them in
    // place.
    notice->LayoutButtons();
    notice->ShowWindow(true, true);
    testing_support::PumpPending();
    return notice;
  }
};

TEST_F(NoticeTest, TheNoticeWaitsHiddenInTheBottomRightCornerOfTheWorkArea) {
  DuiNotifyDlg* notice = GetNotifyDlg();
  ASSERT_NE(notice, nullptr);
  const HWND hwnd = notice->GetHWND();
  EXPECT_EQ(GetNotifyDlg(), notice);
  EXPECT_FALSE(IsWindowVisible(hwnd));
  // A 329 × 170 window against the 1920 × 1040 work area: it spans (1591, 870) to (1920, 1040).
  EXPECT_EQ(WindowRect(hwnd), (Box{1920 - 329, 1040 - 170, 1920, 1040}));
  EXPECT_EQ(GetWindow(hwnd, GW_OWNER), nullptr);
  EXPECT_EQ(FindWindowA("DuiNotifyDlg", "提示"), hwnd);
  const auto exStyle = static_cast<DWORD>(GetWindowLongPtrA(hwnd, GWL_EXSTYLE));
  EXPECT_EQ(exStyle & (WS_EX_TOOLWINDOW | WS_EX_TOPMOST), WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
  EXPECT_NE(GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_POPUP, 0);
}

TEST_F(NoticeTest, TheNoticesTextsTakeTheWholeWidthOfItsTextArea) {
  DuiNotifyDlg* notice = GetNotifyDlg();
  ASSERT_NE(notice, nullptr);
  notice->SetContent("游戏有新版本");
  notice->LayoutButtons();
  EXPECT_EQ(launcher_window_test::BoxOf(notice->GetTextArea()), (Box{0, 0, 190, 80}));
  const SIZE text = MeasureBoxText(&notice->GetPaintManager(), 13, "游戏有新版本", 190);
  platform::window::RenderWindow(notice->GetHWND());
  const RECT at = notice->GetPaintManager().FindControl("LabelContent")->GetPos();
  // The text box sits at 114, 28; a block of the area's width, centred in height.
  EXPECT_EQ(launcher_window_test::BoxOf(at),
            (Box{114, 28 + (80 - text.cy) / 2, 114 + 190, 28 + (80 - text.cy) / 2 + text.cy}));
}

TEST_F(NoticeTest, AClickRepliesAndOnlyHidesTheNoticeForTheNextOne) {
  DuiNotifyDlg* notice = Show("发现新版本", "立即更新", "稍后更新");
  ASSERT_NE(notice, nullptr);
  const HWND hwnd = notice->GetHWND();
  Screenshot(hwnd, "notify_two_buttons.png");
  // kTwoFirst hits Button1, whose reply is expected as {3, 1}. The window then hides but still
  // exists.
  ClickAt(hwnd, kTwoFirst);
  EXPECT_EQ(Replies(), (std::vector<Reply>{{3, 1}}));
  EXPECT_FALSE(IsWindowVisible(hwnd));
  EXPECT_TRUE(IsWindow(hwnd));

  ASSERT_EQ(Show("下载失败", "重试", "取消"), notice);  // the same window serves again
  EXPECT_TRUE(IsWindowVisible(hwnd));
  // The close button replies {3, 0} and also only hides the window.
  ClickAt(hwnd, kClose);
  EXPECT_EQ(Replies(), (std::vector<Reply>{{3, 1}, {3, 0}}));
  EXPECT_FALSE(IsWindowVisible(hwnd));
  EXPECT_EQ(GetNotifyDlg()->GetHWND(), hwnd);
}

// The same window grows for a long text and shrinks back for a short one, in its corner.
TEST_F(NoticeTest, ANoticeFitsEachTextAndStaysInTheCorner) {
  const std::string tall =
      "游戏有新版本\r\n版本说明：修复了若干问题\r\n优化了下载速度\r\n新增北方高地地图\r\n新增两种武器";
  DuiNotifyDlg* notice = Show(tall.c_str(), "立即更新", "稍后更新");
  ASSERT_NE(notice, nullptr);
  const HWND hwnd = notice->GetHWND();
  const LONG needed = MeasureBoxText(&notice->GetPaintManager(), 13, tall, 190).cy;
  ASSERT_GT(needed, 80);
  // The window grows by however much the text passes 80 and keeps its bottom edge at 1040. A text
  // 120 high would give a window 210 high with its top at 830.
  EXPECT_EQ(WindowRect(hwnd), (Box{1920 - 329, 1040 - (170 + needed - 80), 1920, 1040}));
  platform::window::RenderWindow(hwnd);
  const RECT text = notice->GetPaintManager().FindControl("LabelContent")->GetPos();
  EXPECT_EQ(text.bottom - text.top, needed);
  // The grown label must end above the first button, so the buttons move down with the text.
  EXPECT_LE(text.bottom, Button(notice, "Button1")->GetPos().top);
  Screenshot(hwnd, "notify_tall_text.png");

  ASSERT_EQ(Show("发现新版本", "立即更新", "稍后更新"), notice);
  EXPECT_EQ(WindowRect(hwnd), (Box{1920 - 329, 1040 - 170, 1920, 1040}));
  platform::window::RenderWindow(hwnd);
  // After a short text the button row returns to y 116.
  EXPECT_EQ(Button(notice, "Button1")->GetPos().top, 116);
}

TEST_F(NoticeTest, EscapeDestroysTheNoticeWithoutAReplyAndTheNextIsNew) {
  DuiNotifyDlg* notice = Show("发现新版本", "立即更新", "稍后更新");
  ASSERT_NE(notice, nullptr);
  const HWND hwnd = notice->GetHWND();
  // Escape destroys the window and sends no reply. The next GetNotifyDlg builds a new window in
  // the same corner.
  PressKey(hwnd, VK_ESCAPE);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_TRUE(Replies().empty());
  DuiNotifyDlg* next = GetNotifyDlg();
  ASSERT_NE(next, nullptr);
  EXPECT_NE(next->GetHWND(), hwnd);
  EXPECT_EQ(WindowRect(next->GetHWND()), (Box{1920 - 329, 1040 - 170, 1920, 1040}));
}

TEST_F(NoticeTest, ALaterNoticeHidesUnusedButtonsAndKeepsEarlierCaptions) {
  DuiNotifyDlg* notice = Show("第一条", "重试", "查看");
  ASSERT_NE(notice, nullptr);
  ASSERT_TRUE(Button(notice, "Button2")->IsVisible());
  // The next notice: styles 1, 2 and 4 without a caption keep what the buttons said.
  notice->SetButton(0, 1, "", "", "");
  notice->SetButton(1, 2, "", "", "");
  notice->SetButton(2, 4, "", "own_normal.png", "own_hover.png");
  notice->LayoutButtons();
  EXPECT_EQ(Button(notice, "Button1")->GetText(), "重试");
  EXPECT_EQ(Button(notice, "Button1")->GetNormalImage(), "common_btn_ok_normal.png");
  EXPECT_EQ(Button(notice, "Button2")->GetText(), "查看");
  EXPECT_EQ(Button(notice, "Button2")->GetNormalImage(), "common_btn_cancel_normal.png");
  EXPECT_EQ(Button(notice, "Button3")->GetText(), "");
  // With three buttons shown, kThreeLast hits Button3, whose reply is expected as {3, 3}.
  ClickAt(notice->GetHWND(), kThreeLast);
  // And one with a single action hides the other two.
  notice->SetButton(0, 0, "", "", "");
  notice->SetButton(1, 4, "", "own_normal.png", "own_hover.png");
  notice->SetButton(2, 0, "", "", "");
  // The close button is hidden as well, so only Button2 remains visible.
  notice->SetCloseButtonVisible(false);
  notice->LayoutButtons();
  notice->ShowWindow(true, true);
  EXPECT_FALSE(Button(notice, "Button1")->IsVisible());
  EXPECT_FALSE(Button(notice, "Button3")->IsVisible());
  EXPECT_FALSE(Button(notice, "ButtonClose")->IsVisible());
  EXPECT_EQ(Button(notice, "Button2")->GetText(), "查看");
  // With one button shown, kOne lands on Button2, so the reply is {3, 2}. Reply values follow the
  // button's name, not its position on screen.
  ClickAt(notice->GetHWND(), kOne);
  EXPECT_EQ(Replies(), (std::vector<Reply>{{3, 3}, {3, 2}}));
}

}  // namespace
