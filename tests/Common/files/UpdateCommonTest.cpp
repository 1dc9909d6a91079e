/*
 * Checks the update helpers: forced delete and copy on a drive letter mapped to a temporary
 * folder, the parent-path split, version comparison and URL encoding. ForcedFiles maps C to a
 * fresh folder and captures the log, so tests can also check that an expected outcome logs no
 * error. ScopedFileFault makes chosen file operations fail while it lives, which drives the
 * fallbacks: a delete that fails moves the file aside under a "._bak_" suffix, and a write that
 * fails leaves the old target in place. Paths are given with backslashes and with forward slashes
 * because the helpers treat the two differently.
 */
#include "Common/files/UpdateCommon.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/os/files/FileSystem.h"
#include "tests/support/CaptureLog.h"
#include "tests/support/DriveTable.h"
#include "tests/support/TempDir.h"

namespace {

using namespace testing_support;
using platform::fs::FileFault;

class ForcedFiles : public ::testing::Test {
 protected:
  // Host path of a name inside the mapped C drive.
  std::string at(const std::string& name) const { return dir_.file(name); }

  TempDrive dir_{'C'};
  CapturedLogs logs_;
};

// Only the name goes: a read-only file's other name (a hard link, someone else's) keeps its
// mode, and a link's target stays as it was.
TEST_F(ForcedFiles, DeleteRemovesMissingReadOnlyAndLinkedFiles) {
  WriteFile(at("ro.dat"), "x");
  ::chmod(at("ro.dat").c_str(), 0444);
  // A hard link shares the file's inode, so its mode shows whether deleting the read-only name
  // changed the file's permission bits.
  ASSERT_EQ(::link(at("ro.dat").c_str(), at("other.dat").c_str()), 0);
  WriteFile(at("target"), "keep");
  ASSERT_EQ(::symlink(at("target").c_str(), at("link").c_str()), 0);
  ASSERT_EQ(::symlink(at("nowhere").c_str(), at("dangling").c_str()), 0);

  // A file that is already missing counts as deleted.
  EXPECT_TRUE(UpdateCommon::ForceDeleteFile("C:\\missing.dat"));
  EXPECT_TRUE(UpdateCommon::ForceDeleteFile("C:\\ro.dat"));
  EXPECT_FALSE(PathPresent(at("ro.dat")));
  struct stat other {};
  ASSERT_EQ(::stat(at("other.dat").c_str(), &other), 0);
  EXPECT_EQ(other.st_mode & 07777, 0444u);
  EXPECT_TRUE(UpdateCommon::ForceDeleteFile("C:/link"));
  EXPECT_FALSE(PathPresent(at("link")));
  EXPECT_EQ(ReadFile(at("target")), "keep");
  // A dangling link is removed as well, even though its target doesn't exist.
  EXPECT_TRUE(UpdateCommon::ForceDeleteFile("C:/dangling"));
  EXPECT_FALSE(PathPresent(at("dangling")));
  EXPECT_TRUE(logs_.errors().empty());
}

TEST_F(ForcedFiles, DeleteRefusesBadPathsAndFolders) {
  std::filesystem::create_directory(at("dir"));
  WriteFile(at("dir/f"), "x");
  // An empty path, an unmapped drive, and a folder written with or without a trailing separator
  // are all refused.
  for (const char* path : {"", "Q:\\a.dat", "C:\\dir", "C:\\dir\\"})
    EXPECT_FALSE(UpdateCommon::ForceDeleteFile(path)) << path;
  EXPECT_FALSE(UpdateCommon::ForceDeleteFile(nullptr));
  EXPECT_TRUE(PathPresent(at("dir/f")));
  // A refused folder is not moved aside either.
  EXPECT_FALSE(PathPresent(at("dir._bak_")));
}

TEST_F(ForcedFiles, ARefusedDeleteMovesTheFileAsideAfterRemovingAStaleSideFile) {
  WriteFile(at("busy.dll"), "new");
  WriteFile(at("busy.dll._bak_"), "stale");
  const std::string path = at("busy.dll");
  // Deletes fail only for busy.dll itself. The stale side file can still go, busy.dll is moved
  // onto its name, and in the end neither name remains, so the answer is true.
  ScopedFileFault busy(
      [path](FileFault f, const std::string& p) { return f == FileFault::Delete && p == path; });
  EXPECT_TRUE(UpdateCommon::ForceDeleteFile("C:\\busy.dll"));
  EXPECT_FALSE(PathPresent(at("busy.dll")));
  EXPECT_FALSE(PathPresent(at("busy.dll._bak_")));
}

TEST_F(ForcedFiles, ASideFileThatCannotGoLeavesThePathFreeButAnswersFalse) {
  WriteFile(at("busy.dll"), "held");
  // Every delete fails, so the file can only be moved aside. Its path becomes free, but the side
  // file keeps the old bytes and the answer is false.
  ScopedFileFault busy([](FileFault f, const std::string&) { return f == FileFault::Delete; });
  EXPECT_FALSE(UpdateCommon::ForceDeleteFile("C:\\busy.dll"));
  EXPECT_FALSE(PathPresent(at("busy.dll")));
  EXPECT_EQ(ReadFile(at("busy.dll._bak_")), "held");
}

TEST_F(ForcedFiles, CopyOverwritesAReadOnlyTargetAndKeepsTheExecuteBit) {
  WriteFile(at("src"), "new");
  ::chmod(at("src").c_str(), 0755);
  WriteFile(at("dst"), "old");
  ::chmod(at("dst").c_str(), 0444);
  EXPECT_TRUE(UpdateCommon::ForceCopyFile("C:\\src", "C:\\dst"));
  EXPECT_EQ(ReadFile(at("dst")), "new");
  // The target takes the source's mode 0755, not its own earlier 0444.
  EXPECT_EQ(FileMode(at("dst")), 0755u);
  EXPECT_TRUE(logs_.errors().empty());
}

TEST_F(ForcedFiles, CopyCreatesTheTargetsFoldersOnlyForBackslashPaths) {
  WriteFile(at("src"), "bytes");
  // The missing folders x and y are created on the way to the target.
  EXPECT_TRUE(UpdateCommon::ForceCopyFile("C:\\src", "C:\\x\\y\\z.dat"));
  EXPECT_EQ(ReadFile(at("x/y/z.dat")), "bytes");
  // A target written with '/' only has no parent by the rule: nothing is created for it.
  EXPECT_FALSE(UpdateCommon::ForceCopyFile("C:\\src", "C:/p/q.dat"));
  EXPECT_FALSE(PathPresent(at("p")));
}

TEST_F(ForcedFiles, CopyFromAMissingSourceIsASilentFalse) {
  // A missing source, an empty source and an unmapped target drive all fail without logging an
  // error.
  EXPECT_FALSE(UpdateCommon::ForceCopyFile("C:\\none", "C:\\dst"));
  EXPECT_FALSE(UpdateCommon::ForceCopyFile("", "C:\\dst"));
  EXPECT_FALSE(UpdateCommon::ForceCopyFile("C:\\none", "Q:\\dst"));
  EXPECT_FALSE(PathPresent(at("dst")));
  EXPECT_TRUE(logs_.errors().empty());
}

TEST_F(ForcedFiles, CopyOntoItselfIsRefusedWithTheFailureLine) {
  WriteFile(at("self.exe"), "program");
  // The two spellings name the same file. The log line shows the target rewritten with
  // backslashes.
  EXPECT_FALSE(UpdateCommon::ForceCopyFile("C:\\self.exe", "C:/self.exe"));
  EXPECT_EQ(ReadFile(at("self.exe")), "program");
  ASSERT_EQ(logs_.errors().size(), 1u);
  EXPECT_NE(logs_.errors()[0].find("[UpdateCommon::ForceCopyFile]"), std::string::npos);
  EXPECT_NE(logs_.errors()[0].find("Copy File Fail ErrorCode=22 SourceFile=C:\\self.exe "
                                   "TargetFile = C:\\self.exe"),
            std::string::npos)
      << logs_.errors()[0];
}

TEST_F(ForcedFiles, AFailedCopyLeavesTheOldTarget) {
  WriteFile(at("src"), "new");
  WriteFile(at("dst"), "old");
  // Every write fails, so the target keeps "old" and exactly one error line is logged.
  ScopedFileFault full([](FileFault f, const std::string&) { return f == FileFault::Write; });
  EXPECT_FALSE(UpdateCommon::ForceCopyFile("C:\\src", "C:\\dst"));
  EXPECT_EQ(ReadFile(at("dst")), "old");
  EXPECT_EQ(logs_.errors().size(), 1u);
}

TEST(UpdateCommon, ParentPathKeepsEveryPieceButTheLast) {
  // The parent keeps its trailing separator. A path that already ends in one loses only its last
  // named piece: "C:\a\b\" gives "C:\a\".
  const struct {
    const char* path;
    const char* separator;
    const char* parent;
  } cases[] = {
      {"C:\\a\\b\\f.txt", "\\", "C:\\a\\b\\"},
      {"C:\\a\\b\\", "\\", "C:\\a\\"},
      {"a\\b", "\\", "a\\"},
      {"f.txt", "\\", ""},
      {"\\\\f", "\\", "\\\\"},
      {"C:/a/b.txt", "\\", ""},
      {"C:/a/b.txt", "/", "C:/a/"},
      {"", "\\", ""},
      // "乗" is 81 5C in GBK: its second byte is no separator.
      {"D:\\\x81\x5C\\f.txt", "\\", "D:\\\x81\x5C\\"},
      {"\x81\x5C", "\\", ""},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(UpdateCommon::GetParentPath(c.path, c.separator).c_str(), c.parent) << c.path;
}

TEST(UpdateCommon, CompareVersionWalksTheNumbersInStep) {
  // "1." plus sixty zeros is 62 characters, so the cut falls just before ".12345.9". The version
  // reads as 1.0, which equals "1".
  const std::string seventy = "1." + std::string(60, '0') + ".12345.9";
  // Missing trailing numbers count as zero, so "1.0" equals "1.0.0". Empty pieces are skipped
  // rather than read as zero, so ".1..2." walks as 1, 2 and equals "1.2".
  const struct {
    std::string a;
    std::string b;
    int result;
  } cases[] = {
      {"1.0.10", "1.0.9", 1},
      {"1.0.9", "1.0.10", -1},
      {"1.0", "1.0.0", 0},
      {"1.2", "1.2.0", 0},
      {"2", "1.99.99", 1},
      {"..", "...", 0},
      {".1..2.", "1.2", 0},
      {"99999999999", "2147483647", 0},  // beyond 32 bits counts as the largest
      {seventy, "1", 0},                 // only the first 62 characters take part
  };
  ASSERT_EQ(seventy.size(), 70u);
  for (const auto& c : cases) {
    // 42 is a sentinel: a true answer must overwrite it, and a false answer must leave it alone.
    int result = 42;
    EXPECT_TRUE(UpdateCommon::CompareVersion(c.a.c_str(), c.b.c_str(), result)) << c.a;
    EXPECT_EQ(result, c.result) << c.a << " vs " << c.b;
  }
  // Any byte other than a digit or a dot, and an empty text, fails on either side.
  for (const char* bad : {"1.0a", "", "1,0", "-1", " 1"}) {
    int result = 42;
    EXPECT_FALSE(UpdateCommon::CompareVersion(bad, "1.0", result)) << bad;
    EXPECT_FALSE(UpdateCommon::CompareVersion("1.0", bad, result)) << bad;
    EXPECT_EQ(result, 42);
  }
  int result = 42;
  EXPECT_FALSE(UpdateCommon::CompareVersion(nullptr, "1", result));
  EXPECT_EQ(result, 42);
}

TEST(UpdateCommon, UrlEncodeKeepsUnreservedBytesAndPercentEncodesTheRest) {
  // Unreserved ASCII passes as it is and a space becomes '+'. Every other byte becomes %XX with
  // upper-case hex, one escape per byte, so a three-byte sequence gives three escapes.
  const struct {
    const char* text;
    const char* encoded;
  } cases[] = {
      {"azAZ09-_.~", "azAZ09-_.~"},
      {"a b", "a+b"},
      {"/", "%2F"},
      {"&", "%26"},
      {"\xE4", "%E4"},
      {"\xE4\xB8\xAD", "%E4%B8%AD"},
      {"=?%\t", "%3D%3F%25%09"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(UpdateCommon::UrlEncode(c.text).c_str(), c.encoded) << c.text;
  // 0 to 9 map to digits and 10 to 15 to upper-case letters.
  EXPECT_EQ(UpdateCommon::ToHexDigit(9), '9');
  EXPECT_EQ(UpdateCommon::ToHexDigit(10), 'A');
  EXPECT_EQ(UpdateCommon::ToHexDigit(15), 'F');
}

}  // namespace
