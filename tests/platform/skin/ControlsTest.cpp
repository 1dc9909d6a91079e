/*
 * Drives the skin controls of one window built from kLayout with synthetic mouse, key and text
 * input, then checks the window's recorded notes and each control's state. SetUp opens the window
 * visible, pumps pending messages and clears the notes, so each case starts with none; TearDown
 * destroys the window if it still exists. Key holds an optional modifier down around one key
 * press. Type delivers UTF-8 text and pumps, so its notes are in place before the checks.
 */
#include <gtest/gtest.h>

#include "platform/skin/UIButton.h"
#include "platform/skin/UICombo.h"
#include "platform/skin/UIRichEdit.h"
#include "platform/window/Clipboard.h"
#include "platform/window/WindowInput.h"
#include "tests/platform/skin/SkinWindow.h"

namespace {

using skin_test::LayoutPackage;
using skin_test::SkinWindow;
using testing_support::ClickAt;
using testing_support::PressKey;
using testing_support::PumpPending;
using Notes = std::vector<std::string>;

// btn and deco cover the same rectangle at (10,10). deco is listed later but has mouse="false", so
// hit tests must pass through it to btn.
constexpr const char* kLayout = R"(<Window size="300,200"><Container name="root" mouse="false">
  <Button name="btn" float="true" pos="10,10,0,0" width="50" height="20"/>
  <Label name="deco" float="true" pos="10,10,0,0" width="50" height="20" mouse="false"/>
  <Option name="opt" float="true" pos="70,10,0,0" width="20" height="20"/>
  <Button name="off" float="true" pos="100,10,0,0" width="20" height="20" enabled="false"/>
  <Combo name="combo" float="true" pos="10,50,0,0" width="100" height="20"/>
  <RichEdit name="edit" float="true" pos="10,100,0,0" width="200" height="20"/>
  <RichEdit name="memo" multiline="true" float="true" pos="10,130,0,0" width="200" height="60"/>
</Container></Window>)";

class Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    // WS_VISIBLE shows the window without a separate ShowWindow call.
    hwnd = window.Open(nullptr, WS_POPUP | WS_VISIBLE);
    ASSERT_NE(hwnd, nullptr) << window.error;
    // Pumping before clearing drops whatever notes opening the window produced.
    PumpPending();
    window.notes.clear();
  }
  void TearDown() override {
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
  }
  void Key(WPARAM key, WPARAM modifier = 0) {
    // For example, Key('C', VK_CONTROL) delivers Ctrl down, a C press, then Ctrl up.
    if (modifier != 0) platform::window::DeliverKey(hwnd, WM_KEYDOWN, modifier);
    PressKey(hwnd, key);
    if (modifier != 0) platform::window::DeliverKey(hwnd, WM_KEYUP, modifier);
  }
  void Type(const std::u8string& text) {
    platform::window::DeliverText(hwnd, testing_support::U8(text.c_str()));
    PumpPending();
  }

  SkinWindow window{LayoutPackage(kLayout)};
  HWND hwnd = nullptr;
};

TEST_F(Controls, TheMouseReachesTheFrontMostControlThatTakesIt) {
  CPaintManagerUI& pm = window.GetPaintManager();
  EXPECT_EQ(pm.FindControl(POINT{15, 15}), window.Find("btn"));   // the label lets it through
  EXPECT_EQ(pm.FindControl(POINT{250, 20}), nullptr);             // bare background
  // A disabled control is still found by hit testing, but the click case shows it raises no note.
  EXPECT_EQ(pm.FindControl(POINT{105, 15}), window.Find("off"));  // disabled still takes it
  window.Find("btn")->SetVisible(false);
  EXPECT_EQ(pm.FindControl(POINT{15, 15}), nullptr);
}

TEST_F(Controls, AButtonClicksWhenThePressIsReleasedOverIt) {
  ClickAt(hwnd, POINT{20, 15});
  EXPECT_EQ(window.notes, Notes{"click:btn"});

  window.notes.clear();
  platform::window::DeliverMouse(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, POINT{20, 15});
  // Pressed on btn, then moved to (150,15) and released there, away from btn, so no click is sent.
  platform::window::DeliverMouse(hwnd, WM_MOUSEMOVE, MK_LBUTTON, POINT{150, 15});
  platform::window::DeliverMouse(hwnd, WM_LBUTTONUP, 0, POINT{150, 15});
  PumpPending();
  EXPECT_EQ(window.notes, Notes{});

  ClickAt(hwnd, POINT{105, 15});
  EXPECT_EQ(window.notes, Notes{});  // disabled
}

TEST_F(Controls, AClickFlipsAnOptionAfterTheClick) {
  auto* option = window.Find<COptionUI>("opt");
  ClickAt(hwnd, POINT{75, 15});
  // The click note comes before selectchanged.
  EXPECT_EQ(window.notes, (Notes{"click:opt", "selectchanged:opt"}));
  EXPECT_TRUE(option->IsSelected());
  // A second click clears the option again, so each click flips it.
  ClickAt(hwnd, POINT{75, 15});
  EXPECT_FALSE(option->IsSelected());
  window.notes.clear();
  // Neither call raises a note: the first passes false as its second argument, and the second
  // selects an option that is already selected.
  option->Selected(true, false);
  option->Selected(true);
  EXPECT_EQ(window.notes, Notes{});
}

TEST_F(Controls, AComboListsItsItemsInAPopupBelowIt) {
  auto* combo = window.Find<CComboUI>("combo");
  for (const char* text : {"1600*900", "1920*1080", "1280*720"}) {
    auto* item = new CListLabelElementUI;
    item->SetText(text);
    // Tags are 10, 11 and 12 by insertion index, so the second item carries 11.
    item->SetTag(static_cast<UINT_PTR>(combo->GetCount()) + 10);
    combo->Add(item);
  }
  EXPECT_EQ(combo->GetCurSel(), -1);
  EXPECT_EQ(combo->GetText(), "");

  ClickAt(hwnd, POINT{20, 60});
  ASSERT_TRUE(combo->IsDropped());
  // The dropped list has the focus in its own window, separate from the main one.
  HWND list = GetFocus();
  ASSERT_NE(list, hwnd);
  RECT at;
  GetWindowRect(list, &at);
  // The combo sits at (10,50) and is 100×20, so its list starts at its bottom edge, 70, with the
  // same width and a height of 60.
  EXPECT_EQ((std::vector<LONG>{at.left, at.top, at.right, at.bottom}),
            (std::vector<LONG>{10, 70, 110, 130}));
  // List-relative (50,30); three rows share 60 pixels, so y=30 falls in the second row.
  ClickAt(list, POINT{50, 30});  // the second row
  PumpPending();
  EXPECT_FALSE(combo->IsDropped());
  EXPECT_FALSE(IsWindow(list));
  EXPECT_EQ(combo->GetCurSel(), 1);
  EXPECT_EQ(combo->GetText(), "1920*1080");
  EXPECT_EQ(combo->GetItemAt(combo->GetCurSel())->GetTag(), 11u);
  EXPECT_EQ(window.notes, Notes{"itemselect:combo"});

  // A click elsewhere closes the list without a choice.
  ClickAt(hwnd, POINT{20, 60});
  ASSERT_TRUE(combo->IsDropped());
  // (250,180) is bare background.
  ClickAt(hwnd, POINT{250, 180});
  PumpPending();
  EXPECT_FALSE(combo->IsDropped());
  EXPECT_EQ(combo->GetCurSel(), 1);

  window.Find("combo")->SetEnabled(false);
  // A disabled combo no longer drops its list on a click.
  ClickAt(hwnd, POINT{20, 60});
  EXPECT_FALSE(combo->IsDropped());
}

TEST_F(Controls, AnEditTakesTypedTextAsAnsiAndTellsItsFocus) {
  auto* edit = window.Find<CRichEditUI>("edit");
  ClickAt(hwnd, POINT{20, 110});
  EXPECT_EQ(window.notes, Notes{"setfocus:edit"});
  window.notes.clear();
  Type(u8"ab中文");
  EXPECT_EQ(edit->GetText(), "ab中文");
  // Four notes for four characters, so each typed character raises its own textchanged.
  EXPECT_EQ(window.notes.size(), 4u);
  EXPECT_EQ(window.notes[0], "textchanged:edit");
  Type(u8"\U0001F600한");  // GBK has neither: each becomes '?'
  EXPECT_EQ(edit->GetText(), "ab中文??");

  // Return adds nothing to a single-line edit, and Backspace then removes the last '?'.
  Key(VK_RETURN);  // one line only
  Key(VK_BACK);
  EXPECT_EQ(edit->GetText(), "ab中文?");
  // Home followed by two Shift+Right presses selects "ab"; Ctrl+C copies it and Ctrl+X cuts it.
  Key(VK_HOME);
  Key(VK_RIGHT, VK_SHIFT);
  Key(VK_RIGHT, VK_SHIFT);
  Key('C', VK_CONTROL);
  EXPECT_EQ(platform::window::ClipboardText(), "ab");
  Key('X', VK_CONTROL);
  EXPECT_EQ(edit->GetText(), "中文?");
  Key(VK_END);
  platform::window::SetClipboardText("x\r\ny");
  // Pasting "x\r\ny" into a single-line edit drops the line break, leaving "xy".
  Key('V', VK_CONTROL);
  EXPECT_EQ(edit->GetText(), "中文?xy");
  Key('A', VK_CONTROL);
  Key(VK_DELETE);
  EXPECT_EQ(edit->GetText(), "");

  window.notes.clear();
  // A click on bare background takes the focus away from the edit.
  ClickAt(hwnd, POINT{250, 15});
  EXPECT_EQ(window.notes, Notes{"killfocus:edit"});
  edit->SetText("set by code");
  EXPECT_EQ(window.notes, Notes{"killfocus:edit"});  // no "textchanged" for the code's own text
}

TEST_F(Controls, AMultiLineEditBreaksLinesAndKeepsItsLineHeight) {
  auto* memo = window.Find<CRichEditUI>("memo");
  ClickAt(hwnd, POINT{20, 140});
  Type(u8"one");
  Key(VK_RETURN);
  Type(u8"two");
  // Return in a multi-line edit stores a single "\n", not "\r\n".
  EXPECT_EQ(memo->GetText(), "one\ntwo");
  // Up moves from the end of "two" to the same column on line one, the end of "one", so "!" lands
  // there.
  Key(VK_UP);
  Type(u8"!");
  EXPECT_EQ(memo->GetText(), "one!\ntwo");
  memo->SetLineHeight(21);
  EXPECT_EQ(memo->GetLineHeight(), 21);
  long start = 0;
  long end = 0;
  memo->SetSel(0, -1);
  memo->GetSel(start, end);
  EXPECT_EQ(start, 0);
  // SetSel(0, -1) selects everything, and "one!\ntwo" is 8 characters with its one newline.
  EXPECT_EQ(end, 8);
}

}  // namespace
