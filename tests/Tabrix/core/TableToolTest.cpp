/*
 * Checks the 32-bit identifier hash of a text, computed by both TableTool::GenerateID and
 * GenerateIDHash. The two agree on fixed values, and a null text gives 0. Texts that differ only
 * in a trailing part word give different ids. A text of kMaxIdTextLength bytes or more gives 0 and
 * writes exactly one error line, which CapturedLogs collects.
 */
#include "Tabrix/core/TableTool.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/CaptureLog.h"

namespace {

using testing_support::CapturedLogs;

TEST(GenerateID, KnownValues) {
  struct Case {
    const char* text;
    unsigned id;
  };
  const Case cases[] = {
      {"abc", 0x10E668B5u},
      {"a", 0x9BEF998Du},
      {"", 0x514FF88Fu},
  };
  for (const Case& c : cases) {
    // GenerateID returns a signed value, so it is cast before being compared with the unsigned
    // expectations.
    EXPECT_EQ(static_cast<unsigned>(TableTool::GenerateID(c.text)), c.id) << '"' << c.text << '"';
    EXPECT_EQ(GenerateIDHash(c.text), c.id) << '"' << c.text << '"';
  }
  EXPECT_EQ(TableTool::GenerateID(nullptr), 0);
  EXPECT_EQ(GenerateIDHash(nullptr), 0u);
}

TEST(GenerateID, TrailingBytesOfAPartWordCount) {
  // "abcd" fills one word exactly, "abcde" pads the second: all must differ.
  EXPECT_NE(GenerateIDHash("abcd"), GenerateIDHash("abcde"));
  EXPECT_NE(GenerateIDHash("abcde"), GenerateIDHash("abcdf"));
}

TEST(GenerateID, TextsOf10240BytesOrMoreGiveZeroAndOneErrorLine) {
  CapturedLogs logs;
  // One byte under the limit is the longest text accepted, with no error line.
  const std::string longest(kMaxIdTextLength - 1, 'x');
  EXPECT_NE(TableTool::GenerateID(longest.c_str()), 0);
  EXPECT_TRUE(logs.errors().empty());

  const std::string too_long(kMaxIdTextLength, 'x');
  EXPECT_EQ(TableTool::GenerateID(too_long.c_str()), 0);
  EXPECT_EQ(GenerateIDHash(too_long.c_str()), 0u);
  // The error line ends with the whole rejected text appended after the '>'.
  EXPECT_EQ(logs.errors(),
            std::vector<std::string>{"ERROR [Tabrix/Common]>[135], [TableTool::GenerateID]\r\n"
                                     "   X: 1024 * 10 too more length >" +
                                     too_long});
}

}  // namespace
