/*
 * Checks how GameFolder turns UTF-8 relative names from a file list into local GBK paths under the
 * game folder, and how it makes folders there. LocalName and LocalPart accept a name only if it
 * converts and cannot leave the folder. Describe renders a name for an error line. MakeFolders and
 * FindLink walk a path one component at a time and stop at symbolic links below the root.
 */
#include "PlaygateDui/Code/GameFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os/system/LastError.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Concatenates n copies. Here it reaches the length limit with multi-byte characters: 85 copies of
// a three-byte sequence make 255 bytes.
std::string Repeat(const std::string& text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

// U+4E57, whose GBK form ends in the byte of '\'.
const std::string kTrailBackslash = "\xE4\xB9\x97";

// Backslashes become slashes, and dots inside a component are kept. 255 single-byte characters
// pass, and so do 85 three-byte characters, whose converted form is 170 bytes.
TEST(GameFolderNames, SafeNamesBecomeAnsiPathsWithSlashes) {
  struct Case {
    std::string utf8;
    std::string local;
  } cases[] = {
      {"a", "a"},
      {"Data/x.bin", "Data/x.bin"},
      {"Data\\x.bin", "Data/x.bin"},
      {"a..b", "a..b"},
      {"..a/b.", "..a/b."},
      {"\xE4\xB8\xAD\\\xE6\x96\x87.txt", "\xD6\xD0/\xCE\xC4.txt"},
      {kTrailBackslash + "/x", "\x81\x5C/x"},
      {std::string(255, 'n'), std::string(255, 'n')},
      {Repeat("\xE4\xB8\xAD", 85), Repeat("\xD6\xD0", 85)},
  };
  for (const Case& c : cases) {
    std::string local;
    EXPECT_TRUE(GameFolder::LocalName(c.utf8, &local)) << c.utf8;
    EXPECT_EQ(local, c.local);
  }
}

// Refused are absolute and drive forms, empty or dot components, doubled or trailing separators,
// control bytes, over-long names, characters with no GBK form, and encodings that could alias a
// dot or separator. 256 'n' is one byte past the 255 the previous test accepts.
TEST(GameFolderNames, NamesThatCouldLeaveTheFolderOrCollideAreRefused) {
  const std::string refused[] = {
      "",
      "/a",
      "\\a",
      "C:a",
      "c:\\a",
      "\\\\server\\share\\a",
      "..",
      ".",
      "a/../b",
      "a\\..",
      "a/./b",
      "a//b",
      "a/",
      std::string("a\0b", 3),
      "a\x01"
      "b",
      "a\nb",
      "a\x7F",
      std::string(256, 'n'),
      Repeat("\xE4\xB8\xAD", 86),  // 172 bytes in GBK, 258 for the file system
      "\xE0\xB8\x81",              // Thai: no GBK form
      "\xF0\x9F\x98\x80",          // above U+FFFF: no GBK form
      "a\xC0\xAE\xC0\xAE/b",       // overlong dots
      "\xC0\xAF"
      "etc",                               // overlong slash
      "\xE0\x80\xAE\xE0\x80\xAE",          // overlong three-byte dots
      "\xF0\x80\x80\xAE\xF0\x80\x80\xAE",  // overlong four-byte dots
      "\xF1\x80\x80\xAE\xF1\x80\x80\xAE",  // U+4002E: its low 16 bits are a dot
      "x\xF1\x80\x80\xAFy",                // U+4002F: its low 16 bits are a slash
      "\xED\xA0\x80",                      // a lone surrogate
      "?",                                 // kept: a plain question mark is a name
  };
  for (const std::string& name : refused) {
    std::string local;
    // "?" is checked the other way round: LocalName must accept it, and Describe also passes it
    // through unchanged.
    if (name == "?") {
      EXPECT_TRUE(GameFolder::LocalName(name, &local));
      continue;
    }
    EXPECT_FALSE(GameFolder::LocalName(name, &local)) << ::testing::PrintToString(name);
  }
}

// LocalPart checks a single component against a byte limit the caller gives, here 20. "1.0.7"
// passes and 21 characters fail, as do separators, dot components, line breaks and drive prefixes.
TEST(GameFolderNames, APartTakesNoSeparatorAndHasItsOwnLimit) {
  std::string local;
  EXPECT_TRUE(GameFolder::LocalPart("1.0.7", &local, 20));
  EXPECT_EQ(local, "1.0.7");
  for (const std::string& part :
       {std::string("1/0"), std::string("1\\0"), std::string(".."), std::string("."),
        std::string(""), std::string("1.0\r\n"), std::string("C:1"), std::string(21, '1'),
        std::string("\xC0\xAF"), std::string("\xF1\x80\x80\xAF")}) {
    EXPECT_FALSE(GameFolder::LocalPart(part, &local, 20)) << ::testing::PrintToString(part);
  }
}

// Characters with a GBK form come out in that form. Every other code point, control characters
// included, is written as <U+XXXX>. Each byte of an invalid sequence becomes U+FFFD, so the
// two-byte input gives two of them.
TEST(GameFolderNames, ErrorLinesShowWhatHasNoAnsiForm) {
  EXPECT_EQ(GameFolder::Describe("a\xE0\xB8\x81"
                                 "b"),
            "a<U+0E01>b");
  EXPECT_EQ(GameFolder::Describe("x\ny"), "x<U+000A>y");
  EXPECT_EQ(GameFolder::Describe("\xF0\x9F\x98\x80"), "<U+1F600>");
  EXPECT_EQ(GameFolder::Describe("\xC0\xAE"), "<U+FFFD><U+FFFD>");
  EXPECT_EQ(GameFolder::Describe("\xE4\xB8\xAD?"), "\xD6\xD0?");
}

// A root and a sibling "outside" folder that links can point into, so anything written through a
// link would appear outside the root.
class GameFolderLinks : public ::testing::Test {
 public:
  testing_support::TempDir dir;
  std::string root = dir.path() + "/Game";
  std::string outside = dir.path() + "/outside";
  void SetUp() override {
    fs::create_directories(root);
    fs::create_directories(outside);
  }
};

// On success MakeFolders clears the failed path, which starts as "unchanged". On failure it names
// the component that stopped it and leaves an errno value in GetLastError: ELOOP for a link,
// ENOTDIR for a file.
TEST_F(GameFolderLinks, FoldersAreMadeThroughRealFoldersOnly) {
  GameFolder folder(root);
  std::string failed = "unchanged";
  ASSERT_TRUE(folder.MakeFolders("a/b/c", &failed));
  EXPECT_TRUE(fs::is_directory(root + "/a/b/c"));
  EXPECT_TRUE(failed.empty());

  fs::create_directory_symlink(outside, root + "/a/link");
  EXPECT_FALSE(folder.MakeFolders("a/link/d", &failed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ELOOP));
  EXPECT_EQ(failed, root + "/a/link");
  EXPECT_FALSE(fs::exists(outside + "/d"));

  std::ofstream(root + "/file") << "x";
  EXPECT_FALSE(folder.MakeFolders("file/d", &failed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ENOTDIR));
  EXPECT_EQ(failed, root + "/file");

  // A dangling link is no place to make a folder either.
  fs::create_symlink(dir.path() + "/none", root + "/dangling");
  // A dangling link also gives ELOOP, and its target is never created.
  EXPECT_FALSE(folder.MakeFolders("dangling", &failed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ELOOP));
  EXPECT_FALSE(fs::exists(dir.path() + "/none"));
}

// Only components below the root are checked, so the root path itself may resolve through a link.
TEST_F(GameFolderLinks, TheGameFolderItselfMayBeALink) {
  fs::create_directory_symlink(root, dir.path() + "/alias");
  GameFolder folder(dir.path() + "/alias");
  std::string failed;
  ASSERT_TRUE(folder.MakeFolders("x", &failed));
  EXPECT_TRUE(fs::is_directory(root + "/x"));
  EXPECT_EQ(folder.FindLink("x/y"), "");
}

// FindLink returns the full path of the first link met from the root, for folder and file links
// alike. It returns "" when it meets no link, including when a component is missing.
TEST_F(GameFolderLinks, TheFirstLinkOnTheWayIsFound) {
  GameFolder folder(root);
  fs::create_directories(root + "/a");
  fs::create_directory_symlink(outside, root + "/a/b");
  fs::create_symlink(outside + "/f", root + "/f");
  EXPECT_EQ(folder.FindLink("a/b/c/d"), root + "/a/b");
  EXPECT_EQ(folder.FindLink("f"), root + "/f");
  EXPECT_EQ(folder.FindLink("a/missing/b"), "");
  EXPECT_EQ(folder.FindLink("a"), "");
}

}  // namespace
