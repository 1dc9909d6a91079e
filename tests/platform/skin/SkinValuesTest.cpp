/*
 * Tests the text parsers that turn skin attribute strings into integers, booleans, colours,
 * rectangles, sizes, alignments, attribute lists and image descriptors. Each table pairs an input
 * with the value expected. The cases show that every parser reads the valid leading part of its
 * text and falls back to zero or a given default instead of failing.
 */
#include "platform/skin/SkinValues.h"

#include <gtest/gtest.h>

#include "platform/skin/ImageDescriptor.h"

namespace {

using namespace platform::skin;

// Reading starts at the first character: an optional minus, then digits. A plus sign or a leading
// space gives 0, and values outside int clamp to INT_MAX or INT_MIN.
TEST(SkinValues, IntegersTakeTheLeadingDigitsAndSaturate) {
  const struct {
    const char* text;
    int value;
  } cases[] = {
      {"305", 305},
      {"305,125", 305},
      {"-42px", -42},
      {"", 0},
      {"abc", 0},
      {"+5", 0},
      {" 5", 0},
      {"2147483647", 2147483647},
      {"99999999999", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"-99999999999", -2147483647 - 1},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseInt(c.text), c.value) << c.text;
}

TEST(SkinValues, OnlyTheExactTextTrueIsTrue) {
  EXPECT_TRUE(ParseBool("true"));
  // Case variants, trailing spaces and other truthy spellings all parse as false.
  for (const char* text : {"True", "TRUE", "1", "yes", "true ", "", "false"})
    EXPECT_FALSE(ParseBool(text)) << text;
}

// The leading # is optional and reading stops at the first non-hex character, so "#12zz" gives
// 0x12. Six digits leave the top byte 0, as in 0x00FF0000, and ten F digits still give 0xFFFFFFFF.
TEST(SkinValues, ColoursReadHexUpToTheFirstOtherCharacter) {
  const struct {
    const char* text;
    uint32_t value;
  } cases[] = {
      {"#FF874900", 0xFF874900},
      {"FFDEC414", 0xFFDEC414},
      {"#ff00ff00", 0xFF00FF00},
      {"#FF0000", 0x00FF0000},
      {"#12zz", 0x12},
      {"", 0},
      {"#", 0},
      {"#FFFFFFFFFF", 0xFFFFFFFF},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseColor(c.text), c.value) << c.text;
}

TEST(SkinValues, MissingRectangleAndSizePartsAreZero) {
  const RECT full = ParseRect("1,2,3,4");
  EXPECT_EQ((std::vector<LONG>{full.left, full.top, full.right, full.bottom}),
            (std::vector<LONG>{1, 2, 3, 4}));
  const RECT part = ParseRect("10,-20");
  EXPECT_EQ((std::vector<LONG>{part.left, part.top, part.right, part.bottom}),
            (std::vector<LONG>{10, -20, 0, 0}));
  // Each comma-separated part is read on its own: "x" and the empty third part give 0, while the
  // parts after them still count.
  const RECT junk = ParseRect("x,5,,7");
  EXPECT_EQ((std::vector<LONG>{junk.left, junk.top, junk.right, junk.bottom}),
            (std::vector<LONG>{0, 5, 0, 7}));
  const SIZE size = ParseSize("1075,602");
  EXPECT_EQ(size.cx, 1075);
  EXPECT_EQ(size.cy, 602);
  // A size with only one part leaves cy at 0.
  EXPECT_EQ(ParseSize("40").cy, 0);
}

// The words are tested in a fixed order, left then center then right, and each match overrides the
// one before. So "rightleft" gives Right even though left comes later in the text, and a text with
// no word keeps the default passed in.
TEST(SkinValues, TheLastAlignmentWordContainedWins) {
  const struct {
    const char* text;
    HAlign align;
  } cases[] = {
      {"left", HAlign::Left},         {"center", HAlign::Center},   {"right", HAlign::Right},
      {"centerwrap", HAlign::Center}, {"rightleft", HAlign::Right}, {"leftcenter", HAlign::Center},
      {"nothing", HAlign::Left},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseHAlign(c.text, HAlign::Left), c.align) << c.text;
  EXPECT_EQ(ParseVAlign("vcenter", VAlign::Top), VAlign::Center);
  EXPECT_EQ(ParseVAlign("bottom", VAlign::Top), VAlign::Bottom);
  // Vertically, bottom is tested after top, so "topbottom" gives Bottom; an empty text keeps the
  // default Center.
  EXPECT_EQ(ParseVAlign("topbottom", VAlign::Center), VAlign::Bottom);
  EXPECT_EQ(ParseVAlign("", VAlign::Center), VAlign::Center);
}

TEST(SkinValues, AttributeListsStopAtTheFirstPairThatDoesNotParse) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(ParseAttributeList(R"( width="10"  thumbnormalimage="a.png" )"),
            (Pairs{{"width", "10"}, {"thumbnormalimage", "a.png"}}));
  // Values must be double-quoted, so parsing stops at b=2 and keeps only a. An unterminated quote
  // yields no pairs at all.
  EXPECT_EQ(ParseAttributeList(R"(a="1" b=2 c="3")"), (Pairs{{"a", "1"}}));
  EXPECT_EQ(ParseAttributeList(R"(a="open)"), Pairs{});
}

TEST(ImageDescriptor, PairsAndPlainNames) {
  // A text with no key='value' pair is taken whole as the file name, and source stays unset.
  const ImageDescriptor plain = ParseImageDescriptor("main_bk.png");
  EXPECT_EQ(plain.file, "main_bk.png");
  EXPECT_FALSE(plain.source.has_value());

  // Values are single-quoted; mask reads like ParseColor and the tiling flags like ParseBool.
  const ImageDescriptor full = ParseImageDescriptor(
      "file='tip_bk.png' source='0,0,40,36' corner='10,10,10,10' mask='#FFFF00FF' "
      "xtiled='true' ytiled='false' fade='100'");
  EXPECT_EQ(full.file, "tip_bk.png");
  ASSERT_TRUE(full.source.has_value());
  EXPECT_EQ(full.source->right, 40);
  EXPECT_EQ(full.corner.left, 10);
  EXPECT_EQ(full.corner.bottom, 10);
  EXPECT_EQ(full.mask, 0xFFFF00FFu);
  EXPECT_TRUE(full.xtiled);
  EXPECT_FALSE(full.ytiled);

  // Spaces around = and between pairs are accepted.
  const ImageDescriptor spaced = ParseImageDescriptor("  file = 'a.png'  corner = '1,2,3,4'");
  EXPECT_EQ(spaced.file, "a.png");
  EXPECT_EQ(spaced.corner.right, 3);
}

TEST(ImageDescriptor, AMisspeltKeyLosesOnlyItselfButNoFileMeansTheWholeTextIsTheName) {
  const ImageDescriptor misspelt = ParseImageDescriptor("file='a.png' cornr='5,5,5,5'");
  EXPECT_EQ(misspelt.file, "a.png");
  // The unknown key cornr is skipped, so corner keeps its zero default while file still counts.
  EXPECT_EQ(misspelt.corner.left, 0);

  const std::string noFile = "fil='a.png' corner='5,5,5,5'";
  // Without a file key, the whole text becomes the name even though its corner pair was well
  // formed.
  EXPECT_EQ(ParseImageDescriptor(noFile).file, noFile);

  // The parse ends at the first deviation: what came before still counts.
  const ImageDescriptor cut = ParseImageDescriptor("file='a.png' corner=5,5,5,5 xtiled='true'");
  EXPECT_EQ(cut.file, "a.png");
  EXPECT_FALSE(cut.xtiled);
  // The unterminated quote leaves no parsed file, so once more the whole text is the name.
  EXPECT_EQ(ParseImageDescriptor("file='a.png").file, "file='a.png");
}

}  // namespace
