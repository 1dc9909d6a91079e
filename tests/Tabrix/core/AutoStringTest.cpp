/*
 * Pins AString's storage and behaviour. An AString is a 9-byte object that either holds up to 7
 * characters inline or points at a shared, counted block, with 'P' in its last byte marking the
 * block form. The tests read the object's bytes and the 6-byte block header directly, so they
 * break if that layout changes. They also cover sharing, exact-size growth, appending and
 * formatting from the string's own characters, unsigned comparison and hashing, splitting and
 * replacing, conversion between the ANSI code page, UTF-8 and UTF-16, and the assertions for
 * oversized rooms and too many shares.
 */
#include "Tabrix/core/AutoString.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/AssertReport.h"

namespace {

using testing::HasSubstr;
using testing_support::AssertReport;

const char kGbk[] = "\xD6\xD0\xCE\xC4";           // 中文 in CP936
const char kUtf8[] = "\xE4\xB8\xAD\xE6\x96\x87";  // 中文 in UTF-8
const char16_t kWide[] = u"\u4E2D\u6587";

// The first 9 bytes of the object itself; byte 8 tells the two forms apart.
struct Image {
  unsigned char bytes[9];
};

// Copies the object's own bytes, not its characters, so a test sees the inline text or the block
// pointer as stored.
Image ImageOf(const AString& s) {
  Image image;
  std::memcpy(image.bytes, static_cast<const void*>(&s), sizeof(image.bytes));
  return image;
}

// The 6-byte block header in front of the characters: {u16 use count, i32 capacity}.
void ReadHeader(const AString& s, unsigned short* use, int* capacity) {
  // The header sits directly before the characters, so it is read at negative offsets from c_str.
  const char* chars = s.c_str();
  std::memcpy(use, chars - 6, 2);
  std::memcpy(capacity, chars - 4, 4);
}

// Writes each UTF-16 unit as a decimal number followed by a space, so a whole array compares as
// one string.
std::string Units(const Array<char16_t>& wide) {
  std::string out;
  for (unsigned i = 0; i < wide.size(); ++i) out += std::to_string(static_cast<int>(wide[i])) + " ";
  return out;
}

// ---- Form and storage ----

TEST(AString, EmptyIsNineZeroBytes) {
  AString s;
  for (unsigned char b : ImageOf(s).bytes) EXPECT_EQ(b, 0);
  EXPECT_TRUE(s.empty());
  EXPECT_STREQ(s.c_str(), "");
  s = "12345678901";
  // Release gives up the block's share and clears all nine bytes back to the empty image.
  s.release();
  for (unsigned char b : ImageOf(s).bytes) EXPECT_EQ(b, 0);
}

TEST(AString, SevenCharactersStayInlineEightTakeABlockOfExactSize) {
  struct Case {
    const char* text;
    bool block;
    int capacity;
  } cases[] = {{"", false, 9},
               {"a", false, 9},
               {"1234567", false, 9},
               {"12345678", true, 9},
               {"123456789012345678901", true, 22}};
  // Inline strings report capacity 9 and use count 0. A block is sized exactly for its characters
  // plus the terminator: 8 characters take 9, and 21 take 22. Its header agrees with capacity().
  for (const Case& c : cases) {
    AString s(c.text);
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ImageOf(s).bytes[8], c.block ? 'P' : 0);
    EXPECT_EQ(s.capacity(), c.capacity);
    EXPECT_EQ(s.useCount(), c.block ? 1 : 0);
    EXPECT_STREQ(s.c_str(), c.text);
    EXPECT_EQ(s.length(), static_cast<int>(std::strlen(c.text)));
    if (c.block) {
      unsigned short use;
      int capacity;
      ReadHeader(s, &use, &capacity);
      EXPECT_EQ(use, 1);
      EXPECT_EQ(capacity, c.capacity);
    }
  }
}

// Seven characters are the most the inline form holds: copies of it are separate bytes, while
// eight share a block. Either form compares and hashes by its characters alone.
TEST(AString, SevenAndEightCharactersCopyAppendAndCompareByTheirForm) {
  struct Case {
    const char* text;
    bool block;
  } cases[] = {{"1234567", false}, {"12345678", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const int length = static_cast<int>(std::strlen(c.text));
    AString s(c.text);
    AString copy(s);
    EXPECT_STREQ(copy.c_str(), c.text);
    // An inline copy has bytes of its own, so its c_str differs. A block copy points at the same
    // characters and raises the count to 2.
    EXPECT_EQ(copy.c_str() == s.c_str(), c.block);
    EXPECT_EQ(s.useCount(), c.block ? 2 : 0);

    // A block of 32 rooms holding the same text still compares equal and hashes the same, so
    // neither looks at form or room.
    AString inBlock(32);
    inBlock.assign(c.text);
    EXPECT_TRUE(inBlock == s);
    EXPECT_FALSE(inBlock < s || s < inBlock || inBlock != s);
    EXPECT_EQ(inBlock.hashCode(), s.hashCode());

    // Appending to the copy leaves the old block to s and copy, so s's count stays. The new text
    // needs a block of length plus 2: for 7 characters, 7 + 1 + 1 = 9.
    AString grown(s);
    grown += "x";
    EXPECT_EQ(ImageOf(grown).bytes[8], 'P');
    EXPECT_EQ(grown.capacity(), length + 2);
    EXPECT_EQ(grown.length(), length + 1);
    EXPECT_STREQ(s.c_str(), c.text);
    EXPECT_TRUE(s < grown);
    EXPECT_TRUE(grown > s);
    EXPECT_EQ(s.useCount(), c.block ? 2 : 0);
  }
  // Growing past 7 characters switches forms in place: 7 stay inline, and the 8th moves the text
  // to a block of 9.
  AString six("123456");
  six += "7";
  EXPECT_EQ(ImageOf(six).bytes[8], 0);
  EXPECT_STREQ(six.c_str(), "1234567");
  six += AString("8");
  EXPECT_EQ(ImageOf(six).bytes[8], 'P');
  EXPECT_EQ(six.capacity(), 9);
  EXPECT_TRUE(six == "12345678");
}

TEST(AString, AllocOfEightStaysInlineNineMakesANonEmptyBlock) {
  // Alloc of 8 or fewer stays inline and empty. 9 gives a block of capacity 9 whose empty() is
  // false even at length 0, and whose data() takes 8 characters and a terminator.
  AString small(8);
  EXPECT_EQ(ImageOf(small).bytes[8], 0);
  EXPECT_TRUE(small.empty());
  AString big(9);
  EXPECT_EQ(ImageOf(big).bytes[8], 'P');
  EXPECT_EQ(big.capacity(), 9);
  EXPECT_EQ(big.length(), 0);
  EXPECT_FALSE(big.empty());
  std::strcpy(big.data(), "12345678");
  EXPECT_STREQ(big.c_str(), "12345678");
}

TEST(AString, CopiesShareABlockUntilOneChanges) {
  AString a("a text long enough for a block");
  AString b(a);
  EXPECT_EQ(a.c_str(), b.c_str());
  EXPECT_EQ(a.useCount(), 2);
  // Giving b new text leaves the shared block to a alone, so its count falls back to 1. Releasing
  // c likewise gives its share back.
  b = "another long text for b";
  EXPECT_NE(a.c_str(), b.c_str());
  EXPECT_STREQ(a.c_str(), "a text long enough for a block");
  EXPECT_EQ(a.useCount(), 1);
  AString c = a;
  c.release();
  EXPECT_EQ(a.useCount(), 1);
  AString inlineCopy(AString("short"));
  EXPECT_STREQ(inlineCopy.c_str(), "short");
}

TEST(AString, AssignReusesAnUnsharedBlockThatIsLargeEnough) {
  AString s(32);
  const char* block = s.c_str();
  // A 20-character text fits the unshared 32-room block, so the block and its capacity stay. Once
  // the block is shared, assign builds a new one and leaves the old text to sharer.
  s.assign("12345678901234567890");
  EXPECT_EQ(s.c_str(), block);
  EXPECT_EQ(s.capacity(), 32);
  AString sharer(s);
  s.assign("09876543210987654321");
  EXPECT_NE(s.c_str(), block);
  EXPECT_STREQ(sharer.c_str(), "12345678901234567890");
}

TEST(AString, AssignWithLengthTakesAtMostThatMany) {
  struct Case {
    const char* text;
    int len;
    const char* expected;
  } cases[] = {{"abcdef", 3, "abc"},
               {"abc", 10, "abc"},
               {"abcdef", 0, ""},
               {"abcdefghijkl", 9, "abcdefghi"}};
  for (const Case& c : cases) {
    AString s("previous text in a block");
    // len caps the characters taken, and the copy stops earlier at the text's own end. A length of
    // 0 gives an empty string.
    s.assign(c.text, c.len);
    EXPECT_STREQ(s.c_str(), c.expected) << c.text << " " << c.len;
  }
  AString s("x");
  // A null text empties the string.
  s.assign(nullptr);
  EXPECT_TRUE(s.empty());
}

TEST(AString, SelfAssignmentKeepsTheText) {
  for (const char* text : {"inline", "a text in a block"}) {
    AString s(text);
    AString& alias = s;
    s = alias;
    EXPECT_STREQ(s.c_str(), text);
  }
}

TEST(AString, AssignFromItsOwnCharactersMovesThemSafely) {
  AString block("0123456789abcdef");
  // The source pointer lies inside the string's own characters, in a block, inline or in a shared
  // block. It must be read before the destination is overwritten, and the shared block stays
  // unchanged for other.
  block.assign(block.c_str() + 4);
  EXPECT_STREQ(block.c_str(), "456789abcdef");
  AString small("abcdef");
  small.assign(small.c_str() + 2);
  EXPECT_STREQ(small.c_str(), "cdef");
  AString shared("shared text in a block");
  AString other(shared);
  shared.assign(shared.c_str() + 7);
  EXPECT_STREQ(shared.c_str(), "text in a block");
  EXPECT_STREQ(other.c_str(), "shared text in a block");
}

// ---- Appending and formatting ----

TEST(AString, AppendGrowsToExactlyTheNeededSize) {
  AString s("abc");
  s += "de";
  EXPECT_STREQ(s.c_str(), "abcde");
  // Five characters still fit inline, reported as capacity 9. Ten need a block of exactly 11, and
  // the empty and null appends leave that block alone.
  EXPECT_EQ(s.capacity(), 9);
  s += "fghij";
  EXPECT_STREQ(s.c_str(), "abcdefghij");
  EXPECT_EQ(s.capacity(), 11);
  s += "";
  s += static_cast<const char*>(nullptr);
  EXPECT_EQ(s.capacity(), 11);

  AString sharer(s);
  // Appending to a shared block copies into a new block of 12 and leaves sharer's text as it was.
  s += "k";
  EXPECT_STREQ(s.c_str(), "abcdefghijk");
  EXPECT_STREQ(sharer.c_str(), "abcdefghij");
  EXPECT_EQ(s.capacity(), 12);

  AString roomy(40);
  roomy += "some text";
  // An unshared block with room appends in place and keeps its address.
  const char* block = roomy.c_str();
  roomy += " more";
  EXPECT_EQ(roomy.c_str(), block);
  EXPECT_STREQ(roomy.c_str(), "some text more");
}

TEST(AString, AppendingItselfReadsTheTextBeforeTheOldBlockGoes) {
  AString full("abcdefgh");  // a block of capacity 9, so the append moves it
  full += full;
  EXPECT_STREQ(full.c_str(), "abcdefghabcdefgh");
  AString small("abc");
  // The inline case: the source is the string's own bytes, which the append overwrites.
  small += small;
  EXPECT_STREQ(small.c_str(), "abcabc");
  AString tail("0123456789");
  // The tail from index 5 is read before growth, giving 10 + 5 = 15 characters.
  tail.append(tail.c_str() + 5);
  EXPECT_STREQ(tail.c_str(), "012345678956789");
  AString roomy(64);
  roomy += "xyz";
  roomy += roomy;
  EXPECT_STREQ(roomy.c_str(), "xyzxyz");
}

TEST(AString, AppendsNumbersAsText) {
  AString s("n=");
  s += -12;
  s += ",";
  s += 1.5f;
  s += ",";
  s += 18446744073709551615ull;
  EXPECT_STREQ(s.c_str(), "n=-12,1.500000,18446744073709551615");
  AString big;
  // FLT_MAX has 39 integer digits; adding the point and six decimals makes 46 characters.
  big += FLT_MAX;
  EXPECT_EQ(big.length(), 46);
}

TEST(AString, FormatReplacesTheText) {
  AString s("old text that is long");
  // Format returns the new characters. "42-x" fits inline, so the old block is given up and the
  // capacity falls to 9.
  EXPECT_STREQ(s.Format("%d-%s", 42, "x"), "42-x");
  EXPECT_EQ(s.capacity(), 9);
  s.Format("%s", "a formatted text beyond the inline room");
  // The 39-character text needs a block of 40, and an empty result returns to the all-zero inline
  // form.
  EXPECT_EQ(s.capacity(), 40);
  s.Format("%s", "");
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(ImageOf(s).bytes[8], 0);
}

TEST(AString, FormatMayReadItsOwnCharacters) {
  AString s("a text held in a block");
  // The arguments point into the storage being replaced, so Format must finish reading them before
  // it frees or reuses that storage.
  s.Format("[%s|%s]", s.c_str(), s.c_str());
  EXPECT_STREQ(s.c_str(), "[a text held in a block|a text held in a block]");
  AString small("ab");
  small.Format("%s%s%s", small.c_str(), small.c_str(), small.c_str());
  EXPECT_STREQ(small.c_str(), "ababab");
}

TEST(AString, NumberTextsFitTheirBuffers) {
  char buffer[32];
  EXPECT_STREQ(IntToString(INT_MIN, buffer), "-2147483648");
  EXPECT_STREQ(FloatToString(3.25f, buffer), "3.2500000");
  // "%.7f" of the largest float needs 47 characters: the text is cut, the buffer kept.
  char guarded[40];
  std::memset(guarded, 'G', sizeof(guarded));
  // FloatToString writes at most 32 bytes, 31 characters and a terminator, so byte 32 keeps its
  // marker.
  FloatToString(FLT_MAX, guarded);
  EXPECT_EQ(std::strlen(guarded), 31u);
  EXPECT_EQ(guarded[32], 'G');
}

// ---- Comparison and hashing ----

TEST(AString, ComparesBytesAsUnsignedValues) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  } cases[] = {{"abc", "abc", 0},      {"", "", 0},
               {"ab", "abc", -1},      {"b", "abc", 1},
               {"\x80", "a", 1},       {"a long equal text", "a long equal text", 0},
               {"\xD6\xD0", "\xD6", 1}};
  // The byte 0x80 sorts after 'a' only because bytes compare as unsigned values, 128 > 97. A
  // longer text sharing a prefix sorts after the shorter one.
  for (const Case& c : cases) {
    AString a(c.a), b(c.b);
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(a == b, c.order == 0);
    EXPECT_EQ(a == c.b, c.order == 0);
    EXPECT_EQ(a != b, c.order != 0);
    EXPECT_EQ(a != c.b, c.order != 0);
    EXPECT_EQ(a < b, c.order < 0);
    EXPECT_EQ(a > b, c.order > 0);
  }
  // A null text compares equal to the empty string.
  EXPECT_TRUE(AString() == static_cast<const char*>(nullptr));
}

TEST(AString, HashTakesEachByteUnsigned) {
  struct Case {
    const char* text;
    unsigned int hash;
  } cases[] = {{"", 1u},        {"a", 740u},         {"ab", 194194u},
               {"\xD6", 1327u}, {kGbk, 1608932137u}, {"hello world", 1621571245u}};
  for (const Case& c : cases) {
    // The member hashCode and the free HashText must agree byte for byte; the expected numbers fix
    // the exact formula.
    EXPECT_EQ(AString(c.text).hashCode(), c.hash) << c.text;
    EXPECT_EQ(HashText(c.text), c.hash) << c.text;
  }
}

// ---- Cutting and replacing ----

TEST(AString, SplitsAtEverySeparator) {
  struct Case {
    const char* text;
    const char* separator;
    int maxCount;
    std::vector<std::string> pieces;
  } cases[] = {
      {"a,,b", ",", 0, {"a", "", "b"}},
      {"a,b,", ",", 0, {"a", "b"}},
      {",a", ",", 0, {"", "a"}},
      {"", ",", 0, {}},
      {"abc", ",", 0, {"abc"}},
      {"a,b,c", ",", 2, {"a", "b,c"}},
      {"a,b,,", ",", 3, {"a", "b", ","}},
      {"a,b", ",", 1, {"a,b"}},
      {"x::y::z", "::", 0, {"x", "y", "z"}},
      {"a,b", "", 0, {"a,b"}},
  };
  // One out array serves every case: Split replaces its contents each time and returns the piece
  // count.
  Array<AString> out;
  // A trailing separator adds no empty piece, but a leading or doubled one does. maxCount caps the
  // pieces, with the last taking the rest, so "a,b,," with 3 gives a, b and ",". An empty
  // separator or maxCount 1 returns the whole text, and empty text gives no pieces.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(AString::Split(c.text, out, c.separator, c.maxCount),
              static_cast<int>(c.pieces.size()));
    std::vector<std::string> got;
    for (unsigned i = 0; i < out.size(); ++i) got.push_back(out[i].c_str());
    EXPECT_EQ(got, c.pieces);
  }
}

TEST(AString, SplitKeepsTheArraysMemoryAndMayCutOneOfItsItems) {
  Array<AString> out;
  AString::Split("one long piece,two long piece,three", out, ",");
  const unsigned capacity = out.capacity();
  // The text split here is one of out's own items, so Split must read it before overwriting out.
  // The capacity from the first split is kept.
  AString::Split(out[0].c_str(), out, " ");
  EXPECT_EQ(out.capacity(), capacity);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_STREQ(out[2].c_str(), "piece");
}

TEST(AString, SplitLeftCutsBeforeTheFirstSeparator) {
  AString s("key=value=more");
  // Returns the part before the first separator and keeps the rest after it. With no separator it
  // returns empty and leaves the text whole.
  EXPECT_STREQ(s.SplitLeft("=").c_str(), "key");
  EXPECT_STREQ(s.c_str(), "value=more");
  EXPECT_TRUE(s.SplitLeft(";").empty());
  EXPECT_STREQ(s.c_str(), "value=more");
}

TEST(AString, SplitBlockCutsTheFirstBalancedBlock) {
  struct Case {
    const char* text;
    bool keep;
    bool found;
    const char* block;
    const char* rest;
  } cases[] = {
      {"x(a(b)c)y", false, true, "a(b)c", "y"},
      {"x(a(b)c)y", true, true, "(a(b)c)", "y"},
      {"x(a", false, false, "", "x(a"},
      {"no block", false, false, "", "no block"},
      {"{}", false, true, "", ""},
      {"(a))b", false, true, "a", ")b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    AString s(c.text);
    // found starts opposite to the expected value, so the check proves SplitBlock writes it.
    bool found = !c.found;
    // The block ends where nesting returns to zero, so "(a))b" gives a and leaves ")b". Text
    // before the opening mark is dropped, keep includes the marks, and an unclosed block leaves
    // the text unchanged.
    AString block =
        s.SplitBlock(c.text[0] == '{' ? '{' : '(', c.text[0] == '{' ? '}' : ')', c.keep, &found);
    EXPECT_EQ(found, c.found);
    EXPECT_STREQ(block.c_str(), c.block);
    EXPECT_STREQ(s.c_str(), c.rest);
  }
}

TEST(AString, ReplaceCharacterCopiesASharedBlockFirst) {
  AString a("path.to.some.file");
  AString b(a);
  // Replacing in a shared block copies it first, so a keeps its dots. The return is the number of
  // characters replaced.
  EXPECT_EQ(b.replace('.', '/'), 3);
  EXPECT_STREQ(b.c_str(), "path/to/some/file");
  EXPECT_STREQ(a.c_str(), "path.to.some.file");
  EXPECT_EQ(a.replace('#', '/'), 0);
}

TEST(AString, ReplaceTextReplacesEveryMatchIncludingTheLast) {
  struct Case {
    const char* text;
    const char* pattern;
    const char* with;
    int count;
    const char* result;
  } cases[] = {
      {"a,b,", ",", ";", 2, "a;b;"},   {",", ",", "", 1, ""},
      {"aaa", "a", "bb", 3, "bbbbbb"}, {"one two one", "one", "1", 2, "1 two 1"},
      {"abc", "x", "y", 0, "abc"},     {"abc", "", "y", 0, "abc"},
  };
  for (const Case& c : cases) {
    AString s(c.text);
    AString sharer(s);
    // Each match is counted and replaced, including one at the very end. An empty pattern replaces
    // nothing, and sharer keeps the text from before.
    EXPECT_EQ(s.replace(c.pattern, c.with), c.count) << c.text;
    EXPECT_STREQ(s.c_str(), c.result) << c.text;
    EXPECT_STREQ(sharer.c_str(), c.text);
  }
}

// ---- Code pages ----

TEST(AString, ToWideHoldsTheTextTheTerminatorAndOneMoreZero) {
  // 20013 and 25991 are kWide's units in decimal. Code page 0 gives the same as 936 here, each
  // array ends with two zero units, and 1252 yields an empty array for these bytes.
  EXPECT_EQ(Units(AString(kGbk).toWide(0)), "20013 25991 0 0 ");
  EXPECT_EQ(Units(AString(kGbk).toWide(936)), "20013 25991 0 0 ");
  EXPECT_EQ(Units(AString(kUtf8).toWide(65001)), "20013 25991 0 0 ");
  EXPECT_EQ(Units(AString("A").toWide(0)), "65 0 0 ");
  EXPECT_EQ(AString(kGbk).toWide(1252).size(), 0u);
}

TEST(AString, ChineseRoundTripsBetweenAnsiUtf8AndUtf16) {
  // Constructing from UTF-16 converts to the ANSI code page. getUTF8 with 0 reads its input as
  // ANSI, and getANSI reads UTF-8.
  AString ansi(kWide);
  EXPECT_STREQ(ansi.c_str(), kGbk);
  AString utf8 = AString::getUTF8(kGbk, 0);
  EXPECT_STREQ(utf8.c_str(), kUtf8);
  EXPECT_STREQ(AString::getANSI(utf8.c_str()).c_str(), kGbk);
  AString s(kUtf8);
  EXPECT_STREQ(s.toANSI(), kGbk);
  EXPECT_STREQ(AString::getUTF8("plain ascii", 0).c_str(), "plain ascii");
  EXPECT_TRUE(AString::getANSI(nullptr).empty());
  EXPECT_TRUE(AString(u"").empty());
}

TEST(AString, UnmappableCharactersBecomeQuestionMarks) {
  EXPECT_STREQ(AString(u"a\u0E01b").c_str(), "a?b");  // Thai has no CP936 form
  EXPECT_STREQ(AString::getUTF8("\x81", 0).c_str(), "?");
}

TEST(AString, GetUtf8EncodesEachSurrogateOnItsOwn) {
  // Code page 65001 turns the four bytes into a surrogate pair, and each unit is then written as
  // three bytes of its own, six in all.
  AString cesu = AString::getUTF8("\xF0\x9D\x84\x9E", 65001);  // U+1D11E
  EXPECT_STREQ(cesu.c_str(), "\xED\xA0\xB4\xED\xB4\x9E");
}

TEST(AString, EncodesOneUnitIntoOneToThreeBytes) {
  struct Case {
    char16_t unit;
    std::string bytes;
  } cases[] = {{0x41, "A"},
               {0x7F, "\x7F"},
               {0x80, "\xC2\x80"},
               {0x7FF, "\xDF\xBF"},
               {0x800, "\xE0\xA0\x80"},
               {0x4E2D, "\xE4\xB8\xAD"},
               {0xD834, "\xED\xA0\xB4"},
               {0xFFFF, "\xEF\xBF\xBF"}};
  for (const Case& c : cases) {
    char out[4] = {};
    // With a null buffer EncodeUTF8 only counts. A unit takes 1 byte below 0x80, 2 below 0x800,
    // and 3 otherwise, surrogates included.
    EXPECT_EQ(EncodeUTF8(c.unit, nullptr), static_cast<int>(c.bytes.size()));
    EXPECT_EQ(std::string(out, EncodeUTF8(c.unit, out)), c.bytes) << static_cast<int>(c.unit);
  }
}

TEST(AString, DecodesUtf8UnitsByLeadByte) {
  struct Case {
    const char* name;
    std::string bytes;
    int maxUnits;
    std::u16string units;
  } cases[] = {
      {"ascii", "Ab", 0, u"Ab"},
      {"two bytes", "\xC2\xA9", 0, u"\u00A9"},
      {"three bytes", kUtf8, 0, kWide},
      {"four bytes become a surrogate pair", "\xF0\x9F\x98\x80", 0, u"\U0001F600"},
      {"the highest character", "\xF4\x8F\xBF\xBF", 0, u"\U0010FFFF"},
      {"stray continuations are one replacement each", "\x80\xBFZ", 0, u"\uFFFD\uFFFDZ"},
      {"sequence running past the end stops", "a\xE4\xB8", 0, u"a"},
      {"stops at maxUnits", "abcdef", 2, u"ab"},
      {"a pair is never cut by maxUnits", "a\xF0\x9F\x98\x80", 2, u"a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int len = static_cast<int>(c.bytes.size());
    // maxUnits 0 means no limit, and the count from a null buffer matches what is written. A
    // sequence cut off by the end of input is dropped, while each stray continuation byte is one
    // U+FFFD.
    EXPECT_EQ(DecodeUTF8(c.bytes.data(), len, nullptr, c.maxUnits),
              static_cast<int>(c.units.size()));
    char16_t out[16] = {};
    int n = DecodeUTF8(c.bytes.data(), len, out, c.maxUnits);
    EXPECT_EQ(std::u16string(out, n), c.units);
  }
}

// Forms that once decoded to "." or "/" (or kept only the low 16 bits of a character) must
// never become path characters: each malformed start is one U+FFFD, which the ANSI code page
// has no character for.
TEST(AString, MalformedUtf8NeverDecodesToAPathCharacter) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string units;
    const char* ansi;
  } cases[] = {
      {"overlong two-byte dot", "\xC0\xAE", u"\uFFFD\uFFFD", "??"},
      {"overlong two-byte slash", "\xC0\xAF", u"\uFFFD\uFFFD", "??"},
      {"overlong two-byte backslash", "\xC1\x9C", u"\uFFFD\uFFFD", "??"},
      {"overlong three-byte dot", "\xE0\x80\xAE", u"\uFFFD\uFFFD\uFFFD", "???"},
      {"overlong three-byte slash", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD", "???"},
      {"overlong four-byte dot", "\xF0\x80\x80\xAE", u"\uFFFD\uFFFD\uFFFD\uFFFD", "????"},
      {"overlong four-byte slash", "\xF0\x80\x80\xAF", u"\uFFFD\uFFFD\uFFFD\uFFFD", "????"},
      {"four bytes whose low 16 bits are a dot", "\xF1\x80\x80\xAE", u"\U0004002E", "?"},
      {"four bytes whose low 16 bits are a slash", "\xF1\x80\x80\xAF", u"\U0004002F", "?"},
      {"lone high surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", "???"},
      {"lone low surrogate", "\xED\xB0\xAE", u"\uFFFD\uFFFD\uFFFD", "???"},
      {"above U+10FFFF", "\xF4\x90\x80\xAE", u"\uFFFD\uFFFD\uFFFD\uFFFD", "????"},
      {"five-byte lead", "\xF8\x80\x80\x80\xAE", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD", "?????"},
      {"missing continuation", "\xE4\xB8/", u"\uFFFD/", "?/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = "a" + c.bytes + "b";
    char16_t out[32] = {};
    const int n = DecodeUTF8(text.data(), static_cast<int>(text.size()), out, 0);
    // The a and b around each form show where decoding resumes. With the missing continuation, the
    // two bytes give one U+FFFD and the slash decodes on its own. A valid character above U+FFFF
    // stays one pair and becomes a single ? in ANSI.
    EXPECT_EQ(std::u16string(out, n), u"a" + c.units + u"b");
    EXPECT_EQ(std::string(AString::getANSI(text.c_str()).c_str()), std::string("a") + c.ansi + "b");
  }
}

// ---- Assertions ----

using AStringDeathTest = testing::Test;

TEST_F(AStringDeathTest, RoomBeyondTheLimitIsAnAssertion) {
  AssertReport report;
  // A room of INT_MAX - 6 is refused, and the message reports that same room, 2147483641.
  EXPECT_DEATH(AString(INT_MAX - 6), "");
  EXPECT_THAT(
      report.text(),
      HasSubstr(
          "[Tabrix/AutoString][357][AString::Alloc][s<INT_MAX]>字符空间不能大于[2147483641]\n"));
}

TEST_F(AStringDeathTest, MoreThan65535SharesIsAnAssertion) {
  AssertReport report;
  AString text("a text in a shared block");
  // The original and 65534 copies make 65535 shares, the most the 16-bit header count holds, so
  // the next copy asserts in AddUse.
  std::vector<AString> copies(65534, text);
  EXPECT_EQ(text.useCount(), 65535);
  EXPECT_DEATH(AString one_more(text), "");
  EXPECT_THAT(report.text(), HasSubstr("[Tabrix/AutoString][381][AString::AddUse][Use()<=0xFFFF]>"
                                       "引用数量不可超过 0xFFFF\n"));
}

}  // namespace
