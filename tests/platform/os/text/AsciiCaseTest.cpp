#include "platform/os/text/AsciiCase.h"

#include <gtest/gtest.h>

namespace {

// Only ASCII letters fold, on both sides; other bytes (UTF-8 or GBK ones included) and
// lengths must match exactly.
TEST(AsciiCase, OnlyAsciiLettersFoldOnBothSides) {
  const struct {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"Max-Age", "max-age", true},
      {"max-age", "MAX-AGE", true},
      {"HTTP", "hTtP", true},
      {"", "", true},
      {"http", "https", false},
      {"a[", "A{", false},
      {"\xC3\x89", "\xC3\xA9", false},
      {"\xC9", "\xE9", false},
      {"@", "`", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::EqualNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
  }
  EXPECT_EQ(platform::LowerAscii("Kf.Example.COM\xC3\x89"), "kf.example.com\xC3\x89");
}

}  // namespace
