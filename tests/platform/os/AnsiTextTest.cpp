#include "platform/os/AnsiText.h"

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

}  // namespace
