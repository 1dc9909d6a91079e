/*
 * Tests the message box: where its buttons go for each style, how its text block is sized and
 * centred in the text area, how it grows for tall text and is cut back to the work area, where it
 * is placed relative to its owner, what code a modal run returns and when a reply is posted, its
 * window icon, and the installer variant with its own layout. Most tests create a box, render it
 * and read control positions through its paint manager. Modal tests first call OnRun, so the input
 * happens once the run starts and must close the box. Expected numbers come from the 373 x 249
 * layout, whose 305 x 125 text area sits at 34, 56.
 */
#include "DuiKit/DuiMessageDlg.h"

#include <functional>

#include "DuiKit/BoxText.h"
#include "OutfitterDui/InstallerMessageBox.h"
#include "PlaygateDui/Dialogs/DuiNotifyDlg.h"
#include "PlaygateDui/Dialogs/LauncherMessageBox.h"
#include "platform/skin/SkinText.h"
#include "platform/skin/UIButton.h"
#include "tests/PlaygateDui/LauncherWindowTest.h"

namespace {

using launcher_window_test::Box;
using launcher_window_test::BoxOf;
using launcher_window_test::Reply;
using testing_support::ClickAt;
using testing_support::PressKey;

// Centres of the controls of "message.xml" with three buttons.
constexpr POINT kClose{348, 23};
// Buttons are 99 x 32 and lie 6 below a row top of 186, so their centre is at y 186 + 6 + 16 =
// 208. Their lefts of 20, 137 and 254 plus 49 give 69, 186 and 303.
constexpr POINT kButtons[] = {{69, 208}, {186, 208}, {303, 208}};

// Looks a control up by the name its layout gives it. Callers use the result without checking it.
CControlUI* Find(DuiMessageDlg& box, const char* name) {
  return box.GetPaintManager().FindControl(name);
}

// The control's place in its parent, as the window code set it: x, y, width, height.
Box Placed(CControlUI* control) {
  // Reads the fixed offset and size the dialog set before layout, so no render is needed. GetPos
  // only gives window coordinates after a render.
  return Box{control->GetFixedXY().cx, control->GetFixedXY().cy, control->GetFixedWidth(),
             control->GetFixedHeight()};
}

// Measures the text as one unwrapped line in the font with that id. Tests use it to work out
// wrapped widths and line counts.
SIZE Raw(const CPaintManagerUI& pm, int font, const char* text) {
  return platform::skin::MeasureText(pm.GetFontInfo(font), text);
}

// Fixture for the message box tests. Its OnRun hook drives the modal runs that ShowModalCentered
// and ShowMessageBox start.
class MessageBoxTest : public launcher_window_test::LauncherWindowTest {
 protected:
  // Each modal run, as it starts, gets the action, which must end it: input is handled at
  // once, so a box still open afterwards would never end.
  static void OnRun(std::function<void(HWND)> action) {
    // The hook replaces any earlier one, so each test sets it again before each modal run.
    platform::skin::SetModalRunHook([action](CWindowWnd& w) {
      const HWND hwnd = w.GetHWND();
      action(hwnd);
      // Handles the queued clicks and key presses so the box can react to them before it is
      // checked.
      testing_support::PumpPending();
      if (!IsWindow(hwnd)) return;
      ADD_FAILURE() << "the box is still open";
      // Destroying the window ends the modal loop. Without this, a failing case would hang the
      // test instead of failing it.
      DestroyWindow(hwnd);
    });
  }
};

// Visible buttons share a gap of 18 and are centred as a group, and hidden ones take no slot. In
// the 373-wide box one button sits at (373 - 99) / 2 = 137, two span 216 and start at 78, and
// three span 333 and start at 20. The notice row gives 115 for one button, which fits a width of
// 329, so three buttons start at (329 - 333) / 2 = -2.
TEST_F(MessageBoxTest, VisibleButtonsAreCentredInTheirRowAndStyleZeroIsHidden) {
  const struct {
    bool notice;
    int styles[3];
    std::vector<LONG> xs;  // of the visible buttons, in index order
  } cases[] = {
      {false, {1, 0, 0}, {137}},          {false, {1, 2, 0}, {78, 195}},
      {false, {1, 2, 3}, {20, 137, 254}}, {false, {0, 0, 2}, {137}},
      {false, {0, 1, 2}, {78, 195}},      {true, {4, 0, 0}, {115}},
      {true, {4, 4, 0}, {56, 173}},       {true, {4, 4, 4}, {-2, 115, 232}},
  };
  for (const auto& c : cases) {
    std::unique_ptr<DuiMessageDlg> box;
    if (c.notice) {
      box = std::make_unique<DuiNotifyDlg>("", "");
    } else {
      box = std::make_unique<DuiMessageDlg>("", "", kLauncherBox);
    }
    // The box must have a window before SetButton and LayoutButtons can reach its controls.
    ASSERT_NE(box->Create(nullptr, "test", WS_POPUP, 0), nullptr);
    for (int i = 0; i < 3; ++i) box->SetButton(i, c.styles[i], "", "a.png", "b.png");
    box->LayoutButtons();
    platform::window::RenderWindow(box->GetHWND());
    // The notice dialog has its button row higher up than the message box does.
    const LONG rowTop = c.notice ? 110 : 186;
    std::vector<LONG> xs;
    for (int i = 0; i < 3; ++i) {
      CControlUI* button = Find(*box, ("Button" + std::to_string(i + 1)).c_str());
      EXPECT_EQ(button->IsVisible(), c.styles[i] != 0);
      if (!button->IsVisible()) continue;
      const RECT at = button->GetPos();
      xs.push_back(at.left);
      // BoxOf gives left, top, right and bottom, unlike Placed, which gives a width and a height.
      EXPECT_EQ(BoxOf(at), (Box{at.left, rowTop + 6, at.left + 99, rowTop + 6 + 32}));
    }
    EXPECT_EQ(xs, c.xs) << (c.notice ? "notice " : "box ") << xs.size();
    // A screenshot is taken only of the three-button message box.
    if (!c.notice && xs.size() == 3) Screenshot(box->GetHWND(), "message_three_buttons.png");
  }
}

// Styles 1 and 2 use fixed ok and cancel images and keep the old caption. Style 3 uses the text
// images and always sets the caption, even an empty one. Style 4 and any other value, negative
// ones too, use the images passed in and set the caption only when it is not empty.
TEST_F(MessageBoxTest, EachStyleGivesItsImagesAndCaption) {
  DuiMessageDlg box("", "", kLauncherBox);
  ASSERT_NE(box.Create(nullptr, "test", WS_POPUP, 0), nullptr);
  const struct {
    int style;
    const char* caption;
    const char* normal;
    const char* hover;
    const char* text;  // "旧": the button kept the caption it had
  } cases[] = {
      {1, "甲", "common_btn_ok_normal.png", "common_btn_ok_hover.png", "旧"},
      {2, "乙", "common_btn_cancel_normal.png", "common_btn_cancel_hover.png", "旧"},
      {3, "重试", "common_btn_text_normal.png", "common_btn_text_hover.png", "重试"},
      {3, "", "common_btn_text_normal.png", "common_btn_text_hover.png", ""},
      {4, "查看", "own_normal.png", "own_hover.png", "查看"},
      {4, "", "own_normal.png", "own_hover.png", "旧"},
      {-7, "", "own_normal.png", "own_hover.png", "旧"},
  };
  auto* button = static_cast<CButtonUI*>(Find(box, "Button1"));
  for (const auto& c : cases) {
    // The caption is reset on each pass, so the expected text shows whether SetButton wrote a
    // caption.
    button->SetText("旧");
    box.SetButton(0, c.style, c.caption, "own_normal.png", "own_hover.png");
    // Indices past 2 and below 0 change nothing, which is why Button2 and Button3 stay hidden
    // below.
    box.SetButton(3, 1, "outside", "", "");  // ignored, as is a negative index
    box.SetButton(-1, 1, "outside", "", "");
    box.LayoutButtons();
    EXPECT_EQ(button->GetNormalImage(), c.normal) << c.style;
    EXPECT_EQ(button->GetHotImage(), c.hover) << c.style;
    EXPECT_EQ(button->GetText(), c.text) << c.style << c.caption;
    EXPECT_TRUE(button->IsVisible());
    EXPECT_FALSE(Find(box, "Button2")->IsVisible());
    EXPECT_FALSE(Find(box, "Button3")->IsVisible());
  }
}

// The content and the detail below it share one x, taken from the wider of the two and centred in
// the 305-wide area. The whole block is centred vertically in the 125-high area.
TEST_F(MessageBoxTest, TheTextBlockIsCentredInTheTextArea) {
  DuiMessageDlg probe("", "", kLauncherBox);
  ASSERT_NE(probe.Create(nullptr, "test", WS_POPUP, 0), nullptr);
  ASSERT_EQ(BoxOf(probe.GetTextArea()), (Box{0, 0, 305, 125}));
  const CPaintManagerUI& pm = probe.GetPaintManager();
  const LONG line14 = platform::skin::LineHeight(pm.GetFontInfo(14));
  const LONG line12 = platform::skin::LineHeight(pm.GetFontInfo(12));
  // Characters are added until the line is wider than the area, so it needs exactly two lines.
  std::string wide;  // one line between one and two area widths
  while (Raw(pm, 14, wide.c_str()).cx <= 305) wide += "宽";
  // It wraps into the characters the area holds and the last one.
  const LONG wrapped = Raw(pm, 14, wide.substr(0, wide.size() - 2).c_str()).cx;
  const SIZE detail = Raw(pm, 12, "一行细节");
  const SIZE lone = Raw(pm, 14, "只有内容");
  // Two content lines over one detail line.
  const LONG twoWidth = std::max(Raw(pm, 14, "两行内容的第一行").cx, Raw(pm, 14, "第二行").cx);
  const LONG twoX = (305 - std::max(twoWidth, detail.cx)) / 2;
  // Example: two lines of 19 over a detail line of 16 make a 54-high block, so it starts at (125 -
  // 54) / 2 = 35.
  const LONG twoY = (125 - (2 * line14 + line12)) / 2;

  const struct {
    const char* name;
    std::string content;
    const char* detail;
    Box contentAt;  // x, y, width, height in the text box
    Box detailAt;
  } cases[] = {
      {"two content lines over one detail line",
       "两行内容的第一行\n第二行",
       "一行细节",
       {twoX, twoY, twoWidth, 2 * line14},
       {twoX, twoY + 2 * line14, detail.cx, line12}},
      {"CR LF is one break",
       "两行内容的第一行\r\n第二行",
       "一行细节",
       {twoX, twoY, twoWidth, 2 * line14},
       {twoX, twoY + 2 * line14, detail.cx, line12}},
      {"a line wider than the area wraps into two",
       wide,
       "",
       {(305 - wrapped) / 2, (125 - 2 * line14) / 2, wrapped, 2 * line14},
       {(305 - wrapped) / 2, (125 - 2 * line14) / 2 + 2 * line14, 0, 0}},
      {"empty detail",
       "只有内容",
       "",
       {(305 - lone.cx) / 2, (125 - line14) / 2, lone.cx, line14},
       {(305 - lone.cx) / 2, (125 - line14) / 2 + line14, 0, 0}},
  };
  for (const auto& c : cases) {
    DuiMessageDlg box(c.content.c_str(), c.detail, kLauncherBox);
    ASSERT_NE(box.Create(nullptr, "test", WS_POPUP, 0), nullptr);
    // The placement is checked before any render, as set by the dialog's own layout code.
    EXPECT_EQ(Placed(Find(box, "LabelContent")), c.contentAt) << c.name;
    EXPECT_EQ(Placed(Find(box, "LabelDetail")), c.detailAt) << c.name;
    // The label keeps the text as given, including its CR LF.
    EXPECT_EQ(Find(box, "LabelContent")->GetText(), c.content) << c.name;
    // The text box sits at 34, 56 in the window.
    platform::window::RenderWindow(box.GetHWND());
    // After a render GetPos is in window coordinates, so the text box's 34, 56 is added to the
    // offsets.
    EXPECT_EQ(Find(box, "LabelDetail")->GetPos().left, 34 + c.detailAt[0]) << c.name;
    EXPECT_EQ(Find(box, "LabelDetail")->GetPos().top, 56 + c.detailAt[1]) << c.name;
    // Text that fits the area leaves the window bottom at 249, the layout's height.
    EXPECT_EQ(WindowRect(box.GetHWND())[3], 249) << c.name;  // no taller than its layout
  }
}

// A line holds whole characters only and no line may start with "，": a text can need one line
// more than its width over the area's, and the box reserves it, so nothing is cut.
TEST_F(MessageBoxTest, AWrappedTextGetsTheLinesTheLabelBreaksItInto) {
  DuiMessageDlg probe("", "", kLauncherBox);
  ASSERT_NE(probe.Create(nullptr, "test", WS_POPUP, 0), nullptr);
  const CPaintManagerUI& pm = probe.GetPaintManager();
  const LONG line14 = platform::skin::LineHeight(pm.GetFontInfo(14));
  std::string row;  // as many characters as one line of the area holds
  while (Raw(pm, 14, (row + "宽").c_str()).cx <= 305) row += "宽";
  // The comma would start the second line, so the character before it goes down with it and
  // the second line overflows into a third; the width alone asks for two lines.
  const std::string comma = row + "，" + row.substr(0, row.size() - 2);
  ASSERT_LE(Raw(pm, 14, comma.c_str()).cx, 2 * 305);
  // One character more than two full rows. Its raw width can still be within 610, yet whole
  // characters need a third line.
  const std::string whole = row + row + "宽";  // no character is split over two lines
  ASSERT_LE(Raw(pm, 14, whole.c_str()).cx, 2 * 305);

  for (const std::string& text : {comma, whole}) {
    // MeasureBoxText must predict the third line that the label's breaking produces.
    EXPECT_EQ(MeasureBoxText(&pm, 14, text, 305).cy, 3 * line14);
    DuiMessageDlg box(text.c_str(), "", kLauncherBox);
    ASSERT_NE(box.Create(nullptr, "test", WS_POPUP, 0), nullptr);
    const Box at = Placed(Find(box, "LabelContent"));
    // The block is centred on the height of the reserved three lines, so nothing is cut.
    EXPECT_EQ(at[1], (125 - 3 * line14) / 2);
    EXPECT_EQ(at[3], 3 * line14);
    EXPECT_LE(at[2], 305);
    EXPECT_EQ(at[0], (305 - at[2]) / 2);
    if (text == comma) Screenshot(box.GetHWND(), "message_comma_wrap.png");
  }
}

// The shortcut box of an installation under a long home: each path wraps into two lines.
std::string ShortcutsText() {
  // The paths are joined with CR LF, so the text has one heading line and four path lines.
  const std::string home = "/home/zhangsan/Documents/MyGames/AFolderWithALongName";
  std::string text = "创建快捷方式失败！";
  for (const char* path : {"/Desktop/Morvane.desktop", "/.local/share/applications/Morvane.desktop",
                           "/.local/share/applications/Morvane/UnInstall.desktop",
                           "/.config/autostart/Morvane.desktop"})
    text += "\r\n" + home + path;
  return text;
}

// A text taller than the area makes the box taller by as much, its buttons moving down with its
// bottom: the label is as tall as its text set at its width, so the heading, every line and the
// last one are drawn, and it lies inside the text area, between the title and the buttons.
TEST_F(MessageBoxTest, ATallTextMakesTheBoxTallerAndShowsItWhole) {
  // Twenty short lines that together are taller than the 125-high area.
  std::string lines = "二十行";
  for (int i = 1; i < 20; ++i) lines += "\n第" + std::to_string(i + 1) + "行";
  const struct {
    const char* name;
    std::string content;
    const char* detail;
    const char* shot;
  } cases[] = {
      {"four shortcuts that could not be made", ShortcutsText(), "", "message_shortcuts.png"},
      {"a folder too long",
       "无效路径, 安装路径过长, 请选择较短的路径\r\n/home/zhangsan/" + std::string(240, 'o') +
           "/Morvane",
       "", "message_folder_too_long.png"},
      {"twenty lines over a detail", lines, "一行细节", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DuiMessageDlg box(c.content.c_str(), c.detail, kLauncherBox);
    // SetButton is called before Create here, and the button still appears once the window exists.
    box.SetButton(0, 1, "", "", "");
    ASSERT_NE(box.Create(nullptr, "test", WS_POPUP, 0), nullptr);
    platform::window::RenderWindow(box.GetHWND());
    const CPaintManagerUI& pm = box.GetPaintManager();
    CControlUI* content = Find(box, "LabelContent");
    CControlUI* detail = Find(box, "LabelDetail");
    EXPECT_EQ(content->GetText(), c.content);
    const RECT at = content->GetPos();
    // The label's height is the text measured at the label's own width, so every wrapped line has
    // room.
    EXPECT_EQ(at.bottom - at.top, MeasureBoxText(&pm, 14, c.content, at.right - at.left).cy);
    // The detail starts where the content ends, with no gap.
    EXPECT_EQ(detail->GetPos().top, at.bottom);
    EXPECT_EQ(detail->GetPos().bottom - detail->GetPos().top,
              MeasureBoxText(&pm, 12, c.detail, 305).cy);

    const LONG grow = box.GetTextArea().bottom - 125;
    // The area grows by exactly the block's height less 125, so the block fills it with no margin.
    EXPECT_EQ(grow, detail->GetPos().bottom - at.top - 125);  // the block fills the area
    EXPECT_GT(grow, 0);
    // The window grows by the same amount as the text area.
    EXPECT_EQ(WindowRect(box.GetHWND())[3], 249 + grow);
    const RECT area = content->GetParent()->GetPos();
    EXPECT_EQ(BoxOf(area), (Box{34, 56, 34 + 305, 56 + 125 + grow}));
    EXPECT_GE(at.top, area.top);
    EXPECT_LE(detail->GetPos().bottom, area.bottom);
    // The button top is the row's 186 plus the button's 6, moved down by the growth.
    EXPECT_EQ(Find(box, "Button1")->GetPos().top, 192 + grow);
    if (c.shot != nullptr) Screenshot(box.GetHWND(), c.shot);
  }
}

// Past the work area the list ends with how many lines more: the heading and the first lines
// always show, as many as fit, and the box stays on the work area.
TEST_F(MessageBoxTest, ATextTallerThanTheWorkAreaEndsWithHowManyMore) {
  std::string text = "创建快捷方式失败！";
  // One heading and 200 path lines, 201 lines in all, which is far taller than either work area.
  for (int i = 1; i <= 200; ++i) text += "\r\n/home/zs/Desktop/M" + std::to_string(i) + ".desktop";
  const struct {
    RECT work;
    const char* detail;
  } cases[] = {{launcher_window_test::kWorkArea, ""}, {RECT{0, 0, 1024, 560}, "一行细节"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.work.bottom);
    // Each monitor is 40 taller than its work area, so the box has to keep to the work area and
    // not to the monitor.
    platform::window::SetMonitors(
        {platform::window::Monitor{RECT{0, 0, c.work.right, c.work.bottom + 40}, c.work, true}});
    DuiMessageDlg box(text.c_str(), c.detail, kLauncherBox);
    box.SetButton(0, 1, "", "", "");
    OnRun([&](HWND w) {
      platform::window::RenderWindow(w);
      const CPaintManagerUI& pm = box.GetPaintManager();
      const LONG line = platform::skin::LineHeight(pm.GetFontInfo(14));
      const std::string shown = Find(box, "LabelContent")->GetText();
      // The index after the last break: everything before it is kept text, and everything after it
      // is the summary.
      const std::size_t last = shown.rfind('\n') + 1;
      const std::string kept = shown.substr(0, last);
      // Counts the kept lines. The original has 201 lines, so if 30 are kept, the summary must
      // report 171.
      const auto lines = static_cast<int>(std::count(kept.begin(), kept.end(), '\n'));
      EXPECT_GT(lines, 1);
      EXPECT_EQ(text.substr(0, kept.size()), kept);  // the heading and the first lines
      EXPECT_EQ(shown.substr(last), "另有" + std::to_string(201 - lines) + "项未列出");
      const RECT at = Find(box, "LabelContent")->GetPos();
      EXPECT_EQ(at.bottom - at.top, MeasureBoxText(&pm, 14, shown, at.right - at.left).cy);
      // Each path fits on one line, so the height is the kept lines plus the summary line, times
      // the line height.
      EXPECT_EQ(at.bottom - at.top, (lines + 1) * line);  // one line each
      EXPECT_EQ(Find(box, "LabelDetail")->GetText(), c.detail);
      EXPECT_EQ(Find(box, "LabelDetail")->GetPos().top, at.bottom);
      // On the work area, and a line more would not be.
      const Box window = WindowRect(w);
      EXPECT_GE(window[1], c.work.top);
      EXPECT_LE(window[3], c.work.bottom);
      // One more line would make the box taller than the work area, so it kept as many lines as
      // fit.
      EXPECT_GT(window[3] - window[1] + line, c.work.bottom - c.work.top);
      if (*c.detail == '\0') Screenshot(w, "message_more_lines.png");
      ClickAt(w, kClose);
    });
    // Closing with the close button returns 0.
    EXPECT_EQ(ShowModalCentered(nullptr, box), 0);
  }
}

// Centred over a small owner, a tall box would reach past the work area: it moves just inside.
TEST_F(MessageBoxTest, ATallBoxIsCentredOverItsOwnerInsideTheWorkArea) {
  // Thirty lines make the box taller than 249, so centring can push it off the 1040-high work
  // area.
  std::string text = "三十行";
  for (int i = 1; i < 30; ++i) text += "\n第" + std::to_string(i + 1) + "行";
  enum class Stands { kCentred, kAtTheTop, kAtTheBottom };
  const struct {
    RECT owner;
    Stands stands;
  } cases[] = {{RECT{100, 40, 700, 340}, Stands::kAtTheTop},
               {RECT{100, 700, 700, 1000}, Stands::kAtTheBottom},
               {RECT{100, 100, 700, 1000}, Stands::kCentred}};
  for (const auto& c : cases) {
    const HWND owner = OpenOtherWindow(c.owner);
    Box at{};
    OnRun([&](HWND w) {
      at = WindowRect(w);
      ClickAt(w, kClose);
    });
    DuiMessageDlg box(text.c_str(), "", kLauncherBox);
    EXPECT_EQ(ShowModalCentered(owner, box), 0);
    const LONG height = at[3] - at[1];
    EXPECT_GT(height, 249);
    // Horizontally the box is still centred on the 600-wide owner: 100 + (600 - 373) / 2 = 213.
    EXPECT_EQ(at[0], c.owner.left + (600 - 373) / 2);
    // An owner at the top would centre the box above 0, so it is pulled down to 0. An owner
    // reaching 1000 would push it past 1040, so it ends at 1040. The 900-high owner lets it stay
    // centred.
    const LONG top = c.stands == Stands::kAtTheTop      ? 0
                     : c.stands == Stands::kAtTheBottom ? 1040 - height
                                                        : c.owner.top + (900 - height) / 2;
    EXPECT_EQ(at[1], top) << c.owner.top;
    DestroyWindow(owner);
  }
}

// An empty text, a missing paint manager or a width of zero or less gives 0 x 0 rather than a
// division by the width.
TEST_F(MessageBoxTest, MeasuringKeepsToTheWidthAndNeverDividesByZero) {
  DuiMessageDlg box("", "", kLauncherBox);
  ASSERT_NE(box.Create(nullptr, "test", WS_POPUP, 0), nullptr);
  const CPaintManagerUI& pm = box.GetPaintManager();
  const LONG line = platform::skin::LineHeight(pm.GetFontInfo(14));
  std::string row;  // as many characters as one line of the area holds
  while (Raw(pm, 14, (row + "宽").c_str()).cx <= 305) row += "宽";
  std::string lines;  // each wraps into two lines
  // Each line is one character wider than a row, so it wraps into two. 2000 of them give 4000
  // lines, and the final break adds an empty one, so 4001.
  for (int i = 0; i < 2000; ++i) lines += row + "宽\n";
  const SIZE abc = Raw(pm, 14, "abc");
  const struct {
    const char* name;
    const CPaintManagerUI* pm;
    std::string text;
    LONG width;
    SIZE expected;
  } cases[] = {
      {"empty text", &pm, "", 305, {0, 0}},
      {"no paint manager", nullptr, "abc", 305, {0, 0}},
      {"no width", &pm, "abc", 0, {0, 0}},
      {"a negative width", &pm, "abc", -40, {0, 0}},
      {"a final line break adds an empty line", &pm, "abc\n", 305, {abc.cx, 2 * line}},
      // Broken inside the word, without a hyphen the text does not hold.
      {"a line one pixel too wide", &pm, "abc", abc.cx - 1, {Raw(pm, 14, "ab").cx, 2 * line}},
      {"many wide lines, taller than any area",
       &pm,
       lines,
       305,
       {Raw(pm, 14, row.c_str()).cx, 4001 * line}},
  };
  for (const auto& c : cases) {
    const SIZE got = MeasureBoxText(c.pm, 14, c.text, c.width);
    EXPECT_EQ(got.cx, c.expected.cx) << c.name;
    EXPECT_EQ(got.cy, c.expected.cy) << c.name;
  }
}

// The close button and Escape return 0, and buttons 1 to 3 return 1 to 3. Each run posts one reply
// with the id 7 and the code, and leaves the box with no window.
TEST_F(MessageBoxTest, EachAnswerEndsTheRunWithItsCodeAndRepliesWithIt) {
  const struct {
    const char* name;
    std::function<void(HWND)> act;
    int code;
  } cases[] = {
      {"ButtonClose", [](HWND w) { ClickAt(w, kClose); }, 0},
      {"Button1", [](HWND w) { ClickAt(w, kButtons[0]); }, 1},
      {"Button2", [](HWND w) { ClickAt(w, kButtons[1]); }, 2},
      {"Button3", [](HWND w) { ClickAt(w, kButtons[2]); }, 3},
      {"Escape", [](HWND w) { PressKey(w, VK_ESCAPE); }, 0},
  };
  std::vector<Reply> expected;
  for (const auto& c : cases) {
    DuiMessageDlg box("内容", "", kLauncherBox);
    box.SetButton(0, 1, "", "", "");
    box.SetButton(1, 2, "", "", "");
    box.SetButton(2, 3, "文字", "", "");
    // reply is the fixture's recording window. Replies() collects what it received across all
    // cases.
    box.SetReply(reply.hwnd(), WM_DIALOG_REPLY, 7);
    OnRun(c.act);
    EXPECT_EQ(ShowModalCentered(nullptr, box), c.code) << c.name;
    EXPECT_EQ(box.GetHWND(), nullptr) << c.name;
    expected.emplace_back(7, c.code);
  }
  EXPECT_EQ(Replies(), expected);
}

// Escape returns 0 even when the first button is the question's ok. Return does not answer the
// box, so only the close click ends the second run, with 0.
TEST_F(MessageBoxTest, EscapeAnswersAQuestionWithZeroNotWithItsOk) {
  OnRun([](HWND w) { PressKey(w, VK_ESCAPE); });
  EXPECT_EQ(ShowMessageBox(nullptr, kLauncherBox, "是否确定将启动器设置恢复为默认？", "", 1, 2, 0),
            0);
  OnRun([](HWND w) {
    PressKey(w, VK_RETURN);
    ClickAt(w, kClose);
  });
  EXPECT_EQ(ShowMessageBox(nullptr, kLauncherBox, "取消后将清除当前下载进度", "", 1, 2, 0), 0);
}

TEST_F(MessageBoxTest, WithoutButtonsOnlyTheCloseButtonOrEscapeEndTheRun) {
  for (bool escape : {false, true}) {
    OnRun([escape](HWND w) {
      // The three button centres and a point in the text area: with every style 0, none of these
      // clicks may end the run.
      for (POINT at : {kButtons[0], kButtons[1], kButtons[2], POINT{186, 120}}) {
        ClickAt(w, at);
        EXPECT_TRUE(IsWindow(w));
      }
      if (escape) {
        PressKey(w, VK_ESCAPE);
      } else {
        ClickAt(w, kClose);
      }
    });
    EXPECT_EQ(ShowMessageBox(nullptr, kLauncherBox, "没有按钮", "", 0, 0, 0), 0) << escape;
  }
}

// A reply is dropped when the message is 0, when the window is null or when the window has already
// been destroyed. The run still returns its code.
TEST_F(MessageBoxTest, RepliesGoOnlyToAWindowWithANonZeroMessage) {
  testing_support::WindowRecorder gone;
  const HWND goneHwnd = gone.hwnd();
  gone.destroy();
  const struct {
    HWND window;
    UINT message;
  } cases[] = {{reply.hwnd(), 0}, {nullptr, WM_DIALOG_REPLY}, {goneHwnd, WM_DIALOG_REPLY}};
  for (const auto& c : cases) {
    DuiMessageDlg box("内容", "", kLauncherBox);
    box.SetButton(0, 1, "", "", "");
    box.SetReply(c.window, c.message, 9);
    // The only visible button is Button1, centred at 137 + 49 = 186, which is where kButtons[1]
    // points.
    OnRun([](HWND w) { ClickAt(w, kButtons[1]); });  // the only button sits in the middle
    EXPECT_EQ(ShowModalCentered(nullptr, box), 1);
  }
  EXPECT_TRUE(reply.seen().empty());
}

TEST_F(MessageBoxTest, TheBoxIsCentredOverItsParentOrOnTheWorkArea) {
  // An owner of 1075 x 602 at 100, 50, so the centred box lands at 100 + 351 and 50 + 176.
  const HWND parent = OpenOtherWindow(RECT{100, 50, 100 + 1075, 50 + 602});
  ASSERT_NE(parent, nullptr);
  for (HWND owner : {parent, static_cast<HWND>(nullptr)}) {
    Box at{};
    bool ownerEnabled = true;
    HWND found = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    OnRun([&](HWND w) {
      at = WindowRect(w);
      // Read during the run: the owner must be disabled while the box is modal and enabled again
      // afterwards.
      ownerEnabled = IsWindowEnabled(parent);
      // The box's window has the class name and caption looked up here.
      found = FindWindowA("DuiMessageDlg", "提示");
      style = static_cast<DWORD>(GetWindowLongPtrA(w, GWL_STYLE));
      exStyle = static_cast<DWORD>(GetWindowLongPtrA(w, GWL_EXSTYLE));
      ClickAt(w, kClose);
      EXPECT_EQ(found, w);
    });
    DuiMessageDlg box("居中", "", kLauncherBox);
    EXPECT_EQ(ShowModalCentered(owner, box), 0);
    if (owner != nullptr) {
      EXPECT_EQ(at, (Box{451, 226, 451 + 373, 226 + 249}));  // (1075 - 373) / 2, (602 - 249) / 2
      EXPECT_FALSE(ownerEnabled);
      EXPECT_TRUE(IsWindowEnabled(parent));
    } else {
      // With no owner the box is centred on the 1920 x 1040 work area: (1920 - 373) / 2 = 773 and
      // (1040 - 249) / 2 = 395.
      EXPECT_EQ(at, (Box{773, 395, 773 + 373, 395 + 249}));  // on the 1920 x 1040 work area
      EXPECT_TRUE(ownerEnabled);
    }
    EXPECT_NE(style & WS_POPUP, 0u);
    EXPECT_EQ(exStyle & (WS_EX_TOOLWINDOW | WS_EX_TOPMOST), 0u);
  }
}

// Keeps the image of the big icon the window is given.
class IconProbe : public DuiMessageDlg {
 public:
  using DuiMessageDlg::DuiMessageDlg;
  // Empty until a big icon is set. Otherwise it holds the icon's image as IconPng returns it.
  std::string iconPng;

 protected:
  // Only the big icon is recorded. Every message is still passed on, so the dialog behaves as
  // usual.
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_SETICON && wParam == ICON_BIG)
      iconPng = platform::window::IconPng(reinterpret_cast<HICON>(lParam));
    return DuiMessageDlg::HandleMessage(message, wParam, lParam);
  }
};

// A shape whose iconId is 0 sets no big icon, so the probe keeps an empty image.
TEST_F(MessageBoxTest, TheWindowIconIsTheOneItsShapeNames) {
  // The expected image is read from the same icon id the launcher shape names.
  const HICON icon = LoadIconA(nullptr, MAKEINTRESOURCEA(kLauncherBox.iconId));
  const std::string launcherIcon = platform::window::IconPng(icon);
  DestroyIcon(icon);
  ASSERT_FALSE(launcherIcon.empty());
  DuiMessageDlg::Shape noIcon = kLauncherBox;
  noIcon.iconId = 0;
  const struct {
    DuiMessageDlg::Shape shape;
    std::string png;
  } cases[] = {{kLauncherBox, launcherIcon}, {noIcon, ""}};
  for (const auto& c : cases) {
    IconProbe box("", "", c.shape);
    ASSERT_NE(box.Create(nullptr, "test", WS_POPUP, 0), nullptr);
    EXPECT_TRUE(box.iconPng == c.png) << c.shape.iconId << ": " << box.iconPng.size() << " bytes";
  }
}

// The installer box reads install_message.xml, whose text area is 313 wide at 30, 56. Its one
// button is centred at (373 - 99) / 2 = 137. It posts no reply even though SetReply was called.
TEST_F(MessageBoxTest, TheInstallersBoxReadsItsOwnLayoutAndNeverReplies) {
  std::string buttons;
  for (int i = 1; i <= 3; ++i) {
    buttons += "<Button name=\"Button" + std::to_string(i) +
               "\" float=\"true\" pos=\"0,6,0,0\" width=\"99\" height=\"32\" visible=\"false\"/>";
  }
  // Every button starts hidden, at 6 below its row, 99 x 32 like the launcher's.
  const std::string layout = testing_support::Layout(
      testing_support::U8(u8R"(<Window size="373,249" layeredimage="message_bk.png">
  <Font id="14" name="微软雅黑" size="14"/><Font id="12" name="微软雅黑" size="12"/>
  <Container mouse="false">
    <Button name="ButtonClose" float="true" pos="333,8,0,0" width="30" height="30"/>
    <Container float="true" pos="30,56,0,0" width="313" height="125" mouse="false">
      <Label name="LabelContent" float="true" pos="0,0,0,0" width="313" height="125" font="14" align="center" multiline="true" mouse="false"/>
      <Label name="LabelDetail" float="true" pos="0,0,0,0" width="313" height="0" font="12" align="center" multiline="true" mouse="false"/>
    </Container>
    <Container float="true" pos="0,186,0,0" width="373" height="44" mouse="false">)") +
      buttons + "</Container></Container></Window>");
  const std::string zip = testing_support::MakeZip({{"install_message.xml", layout}});
  // The layout is put in a resource zip so the installer box finds its file in it.
  ASSERT_TRUE(CPaintManagerUI::SetResourceZip(zip.data(), static_cast<unsigned>(zip.size())));

  DuiMessageDlg box("安装提示", "", kInstallerBox);
  box.SetButton(0, 1, "", "", "");
  box.SetReply(reply.hwnd(), WM_DIALOG_REPLY, 5);
  Box area{};
  RECT content{};
  RECT button{};
  OnRun([&](HWND w) {
    area = BoxOf(box.GetTextArea());
    platform::window::RenderWindow(w);
    content = Find(box, "LabelContent")->GetPos();
    button = Find(box, "Button1")->GetPos();
    // Clicks inside the button wherever layout placed it, so the click does not depend on a fixed
    // point.
    ClickAt(w, POINT{button.left + 10, button.top + 10});
  });
  EXPECT_EQ(ShowModalCentered(nullptr, box), 1);
  EXPECT_EQ(area, (Box{0, 0, 313, 125}));
  const SIZE text = MeasureBoxText(&box.GetPaintManager(), 14, "安装提示", 313);
  // The single content line is centred in the 313 x 125 area, offset by the area's 30, 56.
  EXPECT_EQ(content.left, 30 + (313 - text.cx) / 2);
  EXPECT_EQ(content.top, 56 + (125 - text.cy) / 2);
  EXPECT_EQ(button.left, 137);
  EXPECT_TRUE(reply.seen().empty());
}

}  // namespace
