#include "platform/os/text/AnsiText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// "乗" is 81 5C in GBK: its second byte is the backslash's.
const std::string kTrailBackslash = "\x81\x5C";

TEST(AnsiText, OnlyBackslashesOfTheirOwnBecomeSlashes) {
  struct Case {
    std::string text;
    std::string slashed;
  } cases[] = {
      {"a\\b\\", "a/b/"},
      {kTrailBackslash + "\\x", kTrailBackslash + "/x"},
      {"\\" + kTrailBackslash + kTrailBackslash, "/" + kTrailBackslash + kTrailBackslash},
      {"\xD6\xD0\\", "\xD6\xD0/"},
      {"end\x81", "end\x81"},
  };
  for (Case& c : cases) {
    std::string text = c.text;
    platform::AnsiSlashes(&text);
    EXPECT_EQ(text, c.slashed);
  }
}

TEST(AnsiText, TheLastSeparatorIsACharacterOfItsOwn) {
  EXPECT_EQ(platform::AnsiFindLast("a\\b\\c", '\\'), 3u);
  EXPECT_EQ(platform::AnsiFindLast("a\\" + kTrailBackslash, '\\'), 1u);
  EXPECT_EQ(platform::AnsiFindLast(kTrailBackslash, '\\'), std::string::npos);
  EXPECT_EQ(platform::AnsiFindLast("abc", '\\'), std::string::npos);
  // "游" in UTF-8 is no GBK: its last byte looks like a lead byte, which '/' cannot trail.
  EXPECT_EQ(platform::AnsiFindLast("/\xE6\xB8\xB8/x", '/'), 4u);
}

// Comparing, lowering and cutting step over characters as the separator search does: a lead
// byte pairs only with a byte that can trail it.
TEST(AnsiText, CaseAndCutsKeepCharactersWhole) {
  const std::string zhong = "\xD6\xD0";
  EXPECT_TRUE(platform::AnsiEqualNoCase("Key" + zhong + "A", "kEY" + zhong + "a"));
  EXPECT_FALSE(platform::AnsiEqualNoCase("\xD6\xD0", "\xD6\xD1"));
  EXPECT_EQ(platform::AnsiLowerCase("AB\xD6\xD0" + kTrailBackslash + "C"),
            "ab\xD6\xD0" + kTrailBackslash + "c");
  struct Case {
    std::string text;
    std::size_t max;
    std::size_t cut;
  } cases[] = {
      {"ab\xD6\xD0", 3, 2},
      {"ab\xD6\xD0", 4, 4},
      {"a\xE6/x", 2, 2},  // a lead byte '/' cannot trail is a byte of its own
      {"abc", 5, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::AnsiCutLength(c.text, c.max), c.cut) << c.text;
}

}  // namespace
