/*
 * Checks conversions between the ANSI code page, which these tests treat as GBK, and UTF-8 and
 * UTF-16 through the platform helpers. Lossy input becomes one '?' per bad or unmappable sequence,
 * while the exact variant refuses instead, and AnsiRepertoire tells which UTF-16 ranges have a
 * code-page form and in how many bytes. Conversion into a character set named at run time follows,
 * then the measuring and terminator rules of MultiByteToWideChar and WideCharToMultiByte.
 */
#include "platform/os/text/CodePage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::Encoding;

const std::string kGbkChinese = "\xD6\xD0\xCE\xC4";           // 中文 in CP936
const std::string kUtf8Chinese = "\xE4\xB8\xAD\xE6\x96\x87";  // 中文 in UTF-8
const std::u16string kWideChinese = u"\u4E2D\u6587";

// Records a failed conversion without stopping the test and returns whatever out then holds, so
// each case's comparison still runs.
std::string Convert(Encoding from, Encoding to, const std::string& in) {
  std::string out;
  EXPECT_TRUE(platform::ConvertEncoding(from, to, in, &out));
  return out;
}

// Views the UTF-16 units as raw bytes, two per unit in the machine's byte order, which is the form
// ConvertEncoding takes for Encoding::Utf16.
std::string Bytes(const std::u16string& w) {
  return std::string(reinterpret_cast<const char*>(w.data()), w.size() * 2);
}

TEST(CodePage, ChineseRoundTripsBetweenGbkUtf8AndUtf16) {
  EXPECT_EQ(platform::AnsiToUtf8(kGbkChinese), kUtf8Chinese);
  EXPECT_EQ(platform::Utf8ToAnsi(kUtf8Chinese), kGbkChinese);
  EXPECT_EQ(Convert(Encoding::Ansi, Encoding::Utf16, kGbkChinese), Bytes(kWideChinese));
  EXPECT_EQ(Convert(Encoding::Utf16, Encoding::Utf8, Bytes(kWideChinese)), kUtf8Chinese);
  EXPECT_EQ(platform::ToUtf16(Encoding::Ansi, kGbkChinese), kWideChinese);
  EXPECT_EQ(platform::ToUtf16(Encoding::Utf8, kUtf8Chinese), kWideChinese);
  EXPECT_EQ(platform::FromUtf16(Encoding::Ansi, kWideChinese), kGbkChinese);
  // A character outside the BMP takes two UTF-16 units but becomes a single '?'.
  EXPECT_EQ(platform::FromUtf16(Encoding::Ansi, u"a\U0001F600b"), "a?b");
  EXPECT_EQ(platform::ToUtf16(Encoding::Ansi, ""), u"");
}

struct ReplacementCase {
  const char* name;
  Encoding from;
  Encoding to;
  std::string in;
  std::string out;
};

TEST(CodePage, InvalidOrUnmappableSequencesBecomeQuestionMarks) {
  const ReplacementCase cases[] = {
      {"stray UTF-8 continuation", Encoding::Utf8, Encoding::Ansi,
       "a\x80"
       "b",
       "a?b"},
      {"character without GBK form", Encoding::Utf8, Encoding::Ansi, "x\xF0\x9F\x98\x80y", "x?y"},
      {"truncated GBK pair at the end", Encoding::Ansi, Encoding::Utf8, "ok\xD6", "ok?"},
      {"surrogate pair to GBK is one mark", Encoding::Utf16, Encoding::Ansi, Bytes(u"a\U0001F600b"),
       "a?b"},
      {"lone surrogate", Encoding::Utf16, Encoding::Utf8,
       Bytes(u"a") + std::string("\x00\xD8", 2) + Bytes(u"b"), "a?b"},
  };
  for (const auto& c : cases) EXPECT_EQ(Convert(c.from, c.to, c.in), c.out) << c.name;
}

// Exact: only text that comes back the same; the repertoire tells the page side the same.
TEST(CodePage, ExactConversionRefusesWhatWouldChangeAndTheRepertoireAgrees) {
  EXPECT_EQ(platform::Utf8ToAnsiExact(kUtf8Chinese), kGbkChinese);
  // An embedded NUL is carried through rather than taken as the end of the text.
  EXPECT_EQ(platform::Utf8ToAnsiExact(std::string("a\0b", 3)), std::string("a\0b", 3));
  EXPECT_EQ(platform::Utf8ToAnsiExact("\xE2\x82\xAC"), "\x80") << "the euro sign takes one byte";
  // Each of these would not come back the same after a round trip, so the exact form returns no
  // text instead of text with marks.
  for (const char* lossy : {"x\xF0\x9F\x98\x80y",
                            "a\x80"
                            "b",
                            "\xED\xA0\x80", "?\xEF\xBF\xBD"})
    EXPECT_FALSE(platform::Utf8ToAnsiExact(lossy)) << lossy;

  // Scans the ranges for the one holding c and returns its byte count. A result of 0 means no
  // range holds c, so it has no code-page form.
  const auto bytesOf = [](char16_t c) {
    for (const platform::AnsiRange& r : platform::AnsiRepertoire())
      if (c >= r.first && c <= r.last) return r.bytes;
    return 0;
  };
  EXPECT_EQ(bytesOf(u'\u4E2D'), 2);
  EXPECT_EQ(bytesOf(u'\u00E9'), 2);
  EXPECT_EQ(bytesOf(u'\u20AC'), 1);
  EXPECT_EQ(bytesOf(u'\uFFFD'), 0);
  EXPECT_EQ(bytesOf(u'\u0E01'), 0) << "Thai has no GBK form";
}

// A terminal's character set comes by name: a code-page character it cannot hold is one mark.
TEST(CodePage, AnsiTextGoesIntoACharacterSetNamedAtRunTime) {
  const std::string gbk = kGbkChinese + " ok";
  const struct {
    const char* charset;
    std::string in;
    std::string out;
  } cases[] = {
      {"UTF-8", gbk, kUtf8Chinese + " ok"},
      {"ANSI_X3.4-1968", gbk, "?? ok"},
      {"ISO-8859-1",
       "a\xD6\xD0"
       "b",
       "a?b"},
      {"ANSI_X3.4-1968", "plain", "plain"},
      {"GB18030", gbk, gbk},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_TRUE(platform::AnsiToCharset(c.in, c.charset, &out)) << c.charset;
    EXPECT_EQ(out, c.out) << c.charset;
  }
  // On an unknown character-set name the call fails and clears out, so stale text cannot be
  // mistaken for a result.
  std::string out = "stale";
  EXPECT_FALSE(platform::AnsiToCharset(gbk, "NO-SUCH-SET", &out));
  EXPECT_EQ(out, "");
}

TEST(CodePage, WindowsStyleFunctionsMeasureAndCountTheTerminator) {
  const char* gbk = "\xD6\xD0\xCE\xC4";
  // A length of -1 makes the terminator part of both the input and the count, so four GBK bytes
  // give two units plus the NUL.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, gbk, -1, nullptr, 0), 3);  // two units + NUL
  char16_t wide[3];
  ASSERT_EQ(MultiByteToWideChar(936, 0, gbk, -1, wide, 3), 3);
  EXPECT_EQ(std::u16string(wide), kWideChinese);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, gbk, -1, wide, 2), 0);  // too small
  EXPECT_EQ(MultiByteToWideChar(1252, 0, gbk, -1, wide, 3), 0);    // unknown code page

  char utf8[16];
  // Six UTF-8 bytes plus the terminator, because the input length of -1 reads wide up to its NUL.
  ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, sizeof(utf8), nullptr, nullptr), 7);
  EXPECT_EQ(std::string(utf8), kUtf8Chinese);
  // With an explicit length of two units, no terminator is read or counted, so the two characters
  // need four bytes.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, 2, nullptr, 0, nullptr, nullptr), 4);
}

}  // namespace
