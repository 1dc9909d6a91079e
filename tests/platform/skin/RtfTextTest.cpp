// A rich edit given an RTF document shows the document's text and keeps its bytes; a
// read-only one takes no user edits.
#include "platform/skin/RtfText.h"

#include <gtest/gtest.h>

#include "platform/skin/UIRichEdit.h"
#include "platform/window/Clipboard.h"
#include "platform/window/WindowInput.h"
#include "tests/platform/skin/SkinWindow.h"

namespace {

using testing_support::PressKey;
using testing_support::PumpPending;
using testing_support::U8;

TEST(RtfText, TheDocumentsTextComesOutAsUtf8) {
  const struct {
    const char* rtf;
    const char8_t* text;
  } cases[] = {
      {R"({\rtf1\ansi\ansicpg936 Hello\par World})", u8"Hello\nWorld"},
      // Escaped GBK bytes, and raw GBK bytes as a resource converted to ANSI holds them.
      {"{\\rtf1\\ansicpg936 \\'d3\\'c3\\'bb\\'a7 \xD0\xAD\xD2\xE9}", u8"用户 协议"},
      {R"({\rtf1{\fonttbl{\f0\fnil\fcharset134 SimSun;}}{\colortbl;\red0\green0\blue0;}Text})",
       u8"Text"},
      {R"({\rtf1{\*\generator Riched20;}{\info{\title t}}A\tab B\line C})", u8"A\tB\nC"},
      {R"({\rtf1 \u29992?\u25143?, \uc2\u-29778??x})", u8"用户, 议x"},
      {R"({\rtf1 \{braces\} and \\ back\~slash})", u8"{braces} and \\ back\u00A0slash"},
      {R"({\rtf1 \u-10179?\u-8704?})", u8"\U0001F600"},
      {R"({\rtf1 unclosed \par)", u8"unclosed \n"},
      {R"({\rtf1 a\'00b})", u8"ab"},  // a NUL is no text
  };
  for (const auto& c : cases) EXPECT_EQ(platform::skin::RtfToUtf8(c.rtf), U8(c.text)) << c.rtf;
  EXPECT_TRUE(platform::skin::IsRtf("{\\rtf1}"));
  EXPECT_FALSE(platform::skin::IsRtf("{\\rt"));
}

// Whatever the escapes say, the text is UTF-8: a unit that is no character, or half a pair
// without its other half, becomes U+FFFD.
TEST(RtfText, UnicodeEscapesThatAreNoCharacterGiveTheReplacementCharacter) {
  const struct {
    const char* rtf;
    const char8_t* text;
  } cases[] = {
      {R"({\rtf1 \u-3913?})", u8"\uF0B7"},  // the signed 16-bit form of a private-use unit
      {R"({\rtf1 \u-32768?\u-1?})", u8"\u8000\uFFFF"},
      {R"({\rtf1 \u55357?\u56832?})", u8"\U0001F600"},  // a pair written unsigned
      {R"({\rtf1 \u128512?})", u8"\U0001F600"},
      {R"({\rtf1 a\u1114112?b})", u8"a\uFFFDb"},
      {R"({\rtf1 \u2147483648?\u99999999999999999999?})", u8"\uFFFD\uFFFD"},
      {R"({\rtf1 \u-32769?\u-65536?\u-2147483649?})", u8"\uFFFD\uFFFD\uFFFD"},
      {R"({\rtf1 \u-9216?x})", u8"\uFFFDx"},                 // a low surrogate alone
      {R"({\rtf1 \u-10179?x\u-8704?})", u8"\uFFFDx\uFFFD"},  // text between the halves
      {R"({\rtf1 \u-10179?\u-10179?\u-8704?})", u8"\uFFFD\U0001F600"},
      {R"({\rtf1 \u-10179?\u65?})", u8"\uFFFDA"},
      {R"({\rtf1 \u-10179?\par})", u8"\uFFFD\n"},
      {R"({\rtf1 end\u-10179?})", u8"end\uFFFD"},
      {R"({\rtf1 {\u-10179?}{\u-8704?}})", u8"\U0001F600"},  // groups do not part a pair
  };
  for (const auto& c : cases) EXPECT_EQ(platform::skin::RtfToUtf8(c.rtf), U8(c.text)) << c.rtf;
}

constexpr const char* kLayout = R"(<Window size="300,200"><Container mouse="false">
  <RichEdit name="rich" rich="true" multiline="true" float="true" pos="10,10,0,0" width="200" height="80"/>
  <RichEdit name="plain" multiline="true" float="true" pos="10,100,0,0" width="200" height="80"/>
</Container></Window>)";

TEST(RichEditDocument, ShowsTheTextKeepsTheBytesAndTakesNoEditsWhenReadOnly) {
  skin_test::SkinWindow window(skin_test::LayoutPackage(kLayout));
  const HWND hwnd = window.Open(nullptr, WS_POPUP | WS_VISIBLE);
  ASSERT_NE(hwnd, nullptr) << window.error;
  PumpPending();
  auto* rich = window.Find<CRichEditUI>("rich");
  auto* plain = window.Find<CRichEditUI>("plain");
  const char* document = "{\\rtf1\\ansi\\ansicpg936 \\'d0\\'ad\\'d2\\'e9\\par two}";
  rich->SetText(document);
  plain->SetText(document);
  EXPECT_EQ(rich->GetText(), document);
  rich->SetSel(0, -1);
  long start = 0, end = 0;
  rich->GetSel(start, end);
  EXPECT_EQ(end, 6);  // "协议\ntwo": six characters shown
  plain->GetSel(start, end);
  EXPECT_EQ(end, static_cast<long>(std::string(document).size()));  // a plain edit shows it all

  rich->SetReadOnly(true);
  testing_support::ClickAt(hwnd, POINT{20, 20});
  rich->SetSel(0, 2);
  PressKey(hwnd, 'C');
  platform::window::DeliverKey(hwnd, WM_KEYDOWN, VK_CONTROL);
  PressKey(hwnd, 'C');
  PressKey(hwnd, 'X');
  PressKey(hwnd, VK_DELETE);
  platform::window::DeliverKey(hwnd, WM_KEYUP, VK_CONTROL);
  platform::window::DeliverText(hwnd, "a");
  PressKey(hwnd, VK_BACK);
  PumpPending();
  EXPECT_EQ(platform::window::ClipboardText(), U8(u8"协议"));  // copying still works
  EXPECT_EQ(rich->GetText(), document);
  for (const std::string& note : window.notes) EXPECT_NE(note, "textchanged:rich");
  DestroyWindow(hwnd);
}

}  // namespace
