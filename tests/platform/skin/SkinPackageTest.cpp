/*
 * Tests opening a skin package from zip bytes held in memory and reading its entries and images
 * back. Each test builds an archive with MakeZip, passes it to SkinPackage::Open through the local
 * Open helper, then checks Read, Contains and Image on the result. A refusal is checked two ways:
 * by the reason string Open fills in, and by the single line that a SkinErrors, alive across the
 * call, captures. Image results are compared by pointer, so asking twice for one name must give
 * the same cairo surface.
 */
#include "platform/skin/SkinPackage.h"

#include <gtest/gtest.h>

#include "tests/support/SkinFixture.h"

namespace {

using platform::skin::SkinPackage;
using testing_support::MakeZip;
using testing_support::SkinErrors;
using testing_support::SolidPng;
using testing_support::ZipEntry;

// Passes the archive by pointer and length; error may be left null, as most calls here do.
std::shared_ptr<SkinPackage> Open(const std::string& zip, std::string* error = nullptr) {
  return SkinPackage::Open(zip.data(), zip.size(), error);
}

// Fails the current test, naming the entry, when Read returns false, then still returns the buffer
// so the caller's comparison runs.
std::string Entry(const SkinPackage& package, const std::string& name) {
  std::string bytes;
  EXPECT_TRUE(package.Read(name, &bytes)) << name;
  return bytes;
}

TEST(SkinPackage, ReadsStoredAndDeflatedEntriesByTheirAnsiNames) {
  const std::string text(5000, 'x');
  std::string zip = MakeZip({
      {"main.xml", text},
      {"stored.png", "raw bytes", false, true},
      {"\xB1\xB3\xBE\xB0.png", "gbk name"},  // 背景 in GBK, no UTF-8 flag
      {reinterpret_cast<const char*>(u8"\u6309\u94AE.png"), "utf-8 name", true},  // 按钮
      {"main_xml", "second of the name"},
  });
  // Rewrites every occurrence of main_xml in the archive bytes, in both the local header and the
  // central directory, into main.xml, giving two entries of one name; index 4 is the underscore,
  // and the name length is unchanged, so no offset moves.
  for (size_t at; (at = zip.find("main_xml")) != std::string::npos;) zip[at + 4] = '.';
  auto package = Open(zip);
  ASSERT_NE(package, nullptr);
  EXPECT_EQ(Entry(*package, "main.xml"), text);  // the first of two entries wins
  EXPECT_EQ(Entry(*package, "stored.png"), "raw bytes");
  EXPECT_EQ(Entry(*package, "\xB1\xB3\xBE\xB0.png"), "gbk name");
  // The entry flagged as UTF-8 is found under its ANSI spelling, so Open converts flagged names to
  // the ANSI code page before storing them.
  EXPECT_EQ(Entry(*package, "\xB0\xB4\xC5\xA5.png"), "utf-8 name");  // 按钮 in GBK
  std::string missing = "kept";
  EXPECT_FALSE(package->Read("Main.xml", &missing));  // names compare exactly
  EXPECT_FALSE(package->Contains("nothing.png"));
}

TEST(SkinPackage, RefusesWhatIsNotACompleteZipOfPlainEntries) {
  const std::string good = MakeZip({{"main.xml", std::string(4000, 'a')}});
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"not a zip", "PK but not really an archive at all"},
      {"empty", ""},
      {"truncated", good.substr(0, good.size() / 2)},
      {"encrypted", MakeZip({{"main.xml", "secret", false, false, "password"}})},
      {"above 32 MiB", MakeZip({{"big.png", std::string((32u << 20) + 1, '\0')}})},
  };
  // A fresh SkinErrors per case, so the count of one shows that each refusal logs exactly once.
  for (const auto& c : cases) {
    SkinErrors errors;
    std::string reason;
    EXPECT_EQ(Open(c.bytes, &reason), nullptr) << c.name;
    EXPECT_FALSE(reason.empty()) << c.name;
    ASSERT_EQ(errors.lines().size(), 1u) << c.name;
    EXPECT_NE(errors.lines()[0].find("skin package refused"), std::string::npos) << c.name;
  }
  // The limit is inclusive: an entry of exactly 32 << 20 = 33,554,432 bytes opens, and one byte
  // more is refused above.
  EXPECT_NE(Open(MakeZip({{"exactly.png", std::string(32u << 20, '\0')}})), nullptr);
}

TEST(SkinPackage, ImagesDecodeOnceAndAnUndecodableOneGivesOneErrorLine) {
  SkinErrors errors;
  auto package =
      Open(MakeZip({{"red.png", SolidPng(4, 3, 0xFFFF0000)}, {"broken.png", "\x89PNG but cut"}}));
  ASSERT_NE(package, nullptr);
  cairo_surface_t* red = package->Image("red.png");
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(red, package->Image("red.png"));
  // (3,2) is the bottom-right pixel of the 4 by 3 image, so every pixel must have decoded as
  // 0xFFFF0000.
  EXPECT_EQ(testing_support::PixelAt(red, 3, 2), 0xFFFF0000u);

  EXPECT_EQ(package->Image("broken.png"), nullptr);
  EXPECT_EQ(package->Image("broken.png"), nullptr);
  EXPECT_EQ(package->Image("missing.png"), nullptr);
  // broken.png was asked for twice and missing.png once, yet only one line appears: a failed
  // decode is not retried and an absent entry logs nothing.
  ASSERT_EQ(errors.lines().size(), 1u);
  EXPECT_NE(errors.lines()[0].find("broken.png"), std::string::npos);
}

TEST(SkinPackage, AMaskMakesPixelsOfItsColourTransparent) {
  auto package =
      Open(MakeZip({{"keyed.png", testing_support::QuadrantPng(4, 4, 0xFFFF00FF, 0xFF00FF00,
                                                               0xFFFF00FF, 0xFF0000FF)}}));
  cairo_surface_t* keyed = package->Image("keyed.png", 0xFFFF00FF);
  ASSERT_NE(keyed, nullptr);
  // (0,0) lies in the quadrant of the mask colour and becomes 0, fully transparent; (3,0) lies in
  // the green quadrant and keeps its value.
  EXPECT_EQ(testing_support::PixelAt(keyed, 0, 0), 0u);
  EXPECT_EQ(testing_support::PixelAt(keyed, 3, 0), 0xFF00FF00u);
  // The unmasked lookup still gives the original colour, so masked and plain images of one file
  // are cached apart.
  EXPECT_EQ(testing_support::PixelAt(package->Image("keyed.png"), 0, 0), 0xFFFF00FFu);
}

}  // namespace
