/*
 * Tests the file and text helpers through a temporary folder mounted as drive D, so Windows-style
 * paths reach real files. The cases cover path splitting, regular-file lengths, CRLF reading,
 * all-or-nothing writes including refused symlinks and injected write faults, MD5 of files, the
 * phone and email checks, and the last-error text.
 */
#include "Common/files/FileHelpers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/os/files/FileSystem.h"
#include "tests/support/DriveTable.h"
#include "tests/support/TempDir.h"

namespace {

using namespace testing_support;

class FileHelpers : public ::testing::Test {
 protected:
  // TempDrive maps letter D to a fresh folder for each test.
  TempDrive dir_{'D'};
};

// The last '\\' or '/' splits the path; without a separator the whole text is both directory and
// name, and a trailing separator gives an empty name.
TEST(PathParts, SplitAtTheLastSeparatorOfEitherKind) {
  const struct {
    const char* path;
    const char* directory;
    const char* name;
  } cases[] = {
      {"D:\\g\\m.mp3", "D:\\g", "m.mp3"},
      {"D:\\g\\", "D:\\g", ""},
      {"D:/g\\h/m.mp3", "D:/g\\h", "m.mp3"},
      {"m.mp3", "m.mp3", "m.mp3"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(GetPathDirectory(c.path).c_str(), c.directory) << c.path;
    EXPECT_STREQ(GetPathFileName(c.path).c_str(), c.name) << c.path;
  }
}

// Only regular files have a length; a symlink gives -1 even when its target is a regular file.
TEST_F(FileHelpers, RegularFileLengthIsMinusOneForAnythingButARegularFile) {
  WriteFile(dir_.file("five.bin"), "12345");
  WriteFile(dir_.file("empty.bin"), "");
  std::filesystem::create_symlink(dir_.file("five.bin"), dir_.file("link.bin"));
  std::filesystem::create_directory(dir_.file("folder"));
  EXPECT_EQ(GetRegularFileLength("D:\\five.bin"), 5);
  EXPECT_EQ(GetRegularFileLength("D:/empty.bin"), 0);
  EXPECT_EQ(GetRegularFileLength("D:/link.bin"), -1);
  EXPECT_EQ(GetRegularFileLength("D:/folder"), -1);
  EXPECT_EQ(GetRegularFileLength("D:/missing.bin"), -1);
}

TEST_F(FileHelpers, ReadFileTextTurnsCrLfIntoLf) {
  WriteFile(dir_.file("three.txt"), "one\r\ntwo\r\nthree\r\n");
  // Only a CR directly followed by LF is dropped; lone CRs stay, so "\r\r\n" becomes "\r\n".
  WriteFile(dir_.file("mixed.txt"), "a\rb\n\r\r\n");
  WriteFile(dir_.file("empty.txt"), "");
  EXPECT_STREQ(ReadFileText("D:\\three.txt").c_str(), "one\ntwo\nthree\n");
  EXPECT_STREQ(ReadFileText("D:\\mixed.txt").c_str(), "a\rb\n\r\n");
  EXPECT_STREQ(ReadFileText("D:\\empty.txt").c_str(), "");
  EXPECT_STREQ(ReadFileText("D:\\missing.txt").c_str(), "");
  EXPECT_STREQ(ReadFileText("").c_str(), "");
}

TEST_F(FileHelpers, WriteFileDataAnswersTrueOnlyWhenEveryByteArrived) {
  // Bytes are written as given, including a zero byte, and an empty write succeeds.
  EXPECT_TRUE(WriteFileData("D:\\dl.dll", "MZ\0\1", 4));
  EXPECT_EQ(ReadFile(dir_.file("dl.dll")), std::string("MZ\0\1", 4));
  EXPECT_TRUE(WriteFileData("D:\\empty", "", 0));
  EXPECT_FALSE(WriteFileData("D:\\missing\\dl.dll", "MZ", 2));
  EXPECT_FALSE(WriteFileData("Q:\\dl.dll", "MZ", 2));

  WriteFile(dir_.file("victim"), "keep");
  std::filesystem::create_symlink(dir_.file("victim"), dir_.file("link"));
  EXPECT_FALSE(WriteFileData("D:\\link", "MZ", 2));
  EXPECT_EQ(ReadFile(dir_.file("victim")), "keep");  // never written through a link

  // The fault hook fails every write, so the helper must answer false even though the file can be
  // created.
  ScopedFileFault full([](platform::fs::FileFault f, const std::string&) {
    return f == platform::fs::FileFault::Write;
  });
  EXPECT_FALSE(WriteFileData("D:\\dl.dll", "MZ", 2));
}

TEST_F(FileHelpers, Md5OfAFileOrEmptyWhenItCannotBeRead) {
  WriteFile(dir_.file("empty"), "");
  WriteFile(dir_.file("abc"), "abc");
  WriteFile(dir_.file("big"), std::string(200000, 'a'));
  // Expected values are the standard MD5 digests; a missing file gives empty text.
  EXPECT_STREQ(GetFileMd5("D:\\empty").c_str(), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_STREQ(GetFileMd5("D:\\abc").c_str(), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_STREQ(GetFileMd5("D:\\big").c_str(), "561b1994f6baacd6e5eaf4baaa12849f");
  EXPECT_STREQ(GetFileMd5("D:\\missing").c_str(), "");
}

// Both checks must match the whole text: 10 or 12 digits, a leading blank and some prefixes fail,
// and in these cases the email fails with an uppercase domain, a one-letter or four-letter ending,
// or no dot.
TEST(ContactChecks, MatchTheWholeText) {
  const struct {
    const char* text;
    bool mobile;
    bool email;
  } cases[] = {
      {"13812345678", true, false},       {"14712345678", true, false},
      {"15012345678", true, false},       {"18912345678", true, false},
      {"14812345678", false, false},      {"15412345678", false, false},
      {"1381234567", false, false},       {"138123456789", false, false},
      {" 13812345678", false, false},     {"player.one@mail.com", false, true},
      {"a-b_c@qq.com.cn", false, true},   {"Player@163.net", false, true},
      {"player@Mail.com", false, false},  {"player@mail.c", false, false},
      {"player@mail.info", false, false}, {"player@mail", false, false},
      {"mail.com", false, false},         {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsMobileNumber(c.text), c.mobile) << c.text;
    EXPECT_EQ(IsEmailAddress(c.text), c.email) << c.text;
  }
  EXPECT_FALSE(IsMobileNumber(nullptr));
  EXPECT_FALSE(IsEmailAddress(nullptr));
}

TEST(ContactChecks, AHugeTextIsRefusedWithoutExhaustingTheStack) {
  // The email part has the form of the passing cases, so false here comes from its length alone.
  const std::string huge = std::string(200000, 'a') + "@mail.com";
  EXPECT_FALSE(IsEmailAddress(huge.c_str()));
  EXPECT_FALSE(IsMobileNumber(std::string(200000, '1').c_str()));
}

TEST(LastErrorText, IsTheSystemTextOfTheLastError) {
  // The text follows errno; an unknown code gives empty text.
  errno = ENOENT;
  EXPECT_STREQ(GetLastErrorText().c_str(), "No such file or directory");
  errno = 99999;
  EXPECT_STREQ(GetLastErrorText().c_str(), "");
}

}  // namespace
