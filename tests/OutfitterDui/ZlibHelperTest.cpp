// One game archive unpacked through the archive kit: fractions of the archive's bytes, item
// names in the ANSI code page, and the kit's failures as BitException.
#include "OutfitterDui/ZlibHelper.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/archive/BitException.h"
#include "tests/support/ArchiveSamples.h"
#include "tests/support/TempDir.h"

namespace {

using archive_test::Member;
using testing_support::ReadFile;

// Each test gets a fresh temporary folder holding an empty "out" folder, created before the test
// body runs.
class ZlibHelperTest : public ::testing::Test {
 protected:
  ZlibHelperTest() : out_(work_.file("out")) { std::filesystem::create_directories(out_); }

  // work_ is declared before out_ so it is built first, because out_'s initializer asks work_ for
  // a path.
  testing_support::TempDir work_;
  std::string out_;
};

TEST_F(ZlibHelperTest, UnpacksOverAnEarlierInstallationReportingFractionsAndAnsiNames) {
  const std::string source = work_.file("source");
  archive_test::MakeSampleTree(source);
  testing_support::WriteFile(source + "/" + archive_test::U8(u8"表情😀.txt"), "smile");
  const std::string archive = work_.file("game.7z");
  // The archive is built from inside source, so member names are relative to it; ASSERT stops the
  // test if 7zz fails.
  ASSERT_TRUE(archive_test::Shell("cd " + source + " && 7zz a " + archive + " ."));
  // The old a.txt must be replaced by the archive's copy, while mine.txt, which the archive lacks,
  // must survive.
  testing_support::WriteFile(out_ + "/a.txt", "old");
  testing_support::WriteFile(out_ + "/mine.txt", "mine");

  // The second argument is the archive kit's module, loaded from the build's path.
  ZlibHelper helper(archive.c_str(), ARCHIVE_MODULE_PATH);
  std::vector<double> fractions;
  std::vector<std::string> names;
  helper.SetProgressCallback([&](double fraction) { fractions.push_back(fraction); });
  helper.SetFileCallback([&](const char* name) { names.push_back(name); });
  helper.Extract(out_.c_str());

  EXPECT_EQ(ReadFile(out_ + "/a.txt"), "hello\n");
  EXPECT_EQ(ReadFile(out_ + "/mine.txt"), "mine");
  ASSERT_FALSE(fractions.empty());
  // Fractions must never go back, must start above zero and must end at exactly 1.0.
  EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
  EXPECT_GT(fractions.front(), 0.0);
  EXPECT_EQ(fractions.back(), 1.0);
  EXPECT_NE(std::find(names.begin(), names.end(), "dir/中文/文件.txt"), names.end());
  // A character the ANSI code page lacks arrives as the system's replacement.
  EXPECT_NE(std::find_if(names.begin(), names.end(),
                         [](const std::string& n) {
                           return n.find("表情") == 0 && n.find('?') != std::string::npos;
                         }),
            names.end());
  // What goes straight into the folder, known before anything is written: each first name
  // once, as the kernel holds it.
  std::vector<std::string> tops = helper.GetTopNames();
  // Both lists are sorted so that only their contents are compared, not the order GetTopNames
  // returns.
  std::sort(tops.begin(), tops.end());
  std::vector<std::string> expected;
  for (const auto& entry : std::filesystem::directory_iterator(source))
    expected.push_back(entry.path().filename().string());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(tops, expected);
  // The longest name in the installation's form, whose length the folder must leave room for.
  EXPECT_EQ(helper.GetLongestName(), "dir/中文/文件.txt");
}

// With zero total bytes the only progress report expected is the final 1.0.
TEST_F(ZlibHelperTest, AnArchiveWithoutDataGivesNoFractionUntilItsEnd) {
  const std::string archive = work_.file("empty.tar");
  ASSERT_TRUE(archive_test::MakeTar(
      archive, {{"folder", Member::kFolder, "", 0755}, {"folder/empty.txt", Member::kFile, ""}}));
  ZlibHelper helper(archive.c_str(), ARCHIVE_MODULE_PATH);
  EXPECT_EQ(helper.GetTotalSize(), 0u);
  std::vector<double> fractions;
  helper.SetProgressCallback([&](double fraction) { fractions.push_back(fraction); });
  helper.Extract(out_.c_str());
  EXPECT_EQ(fractions, std::vector<double>{1.0});
  EXPECT_TRUE(std::filesystem::is_regular_file(out_ + "/folder/empty.txt"));
}

TEST_F(ZlibHelperTest, TheKitsFailuresReachTheCaller) {
  const std::string big = work_.file("big.tar");
  ASSERT_TRUE(archive_test::MakeTar(big, {{"big.bin", Member::kFile, archive_test::BigBytes()}}));
  ZlibHelper helper(big.c_str(), ARCHIVE_MODULE_PATH);
  // A stop check that always answers yes ends extraction at its first check, before the large
  // member is complete.
  helper.SetStopCheck([] { return true; });
  try {
    helper.Extract(out_.c_str());
    ADD_FAILURE() << "not stopped";
  } catch (const BitException& e) {
    EXPECT_EQ(e.code(), BitException::kStopped);
  }
  // The stopped member must not be left behind in the folder.
  EXPECT_FALSE(testing_support::PathPresent(out_ + "/big.bin"));

  testing_support::WriteFile(work_.file("text.7z"), "not an archive");
  // A file that is not an archive makes the constructor throw.
  EXPECT_THROW(ZlibHelper(work_.file("text.7z").c_str(), ARCHIVE_MODULE_PATH), BitException);
  // A module path that names no file makes the constructor throw too.
  EXPECT_THROW(ZlibHelper(big.c_str(), work_.file("7z64.dll").c_str()), BitException);
}

}  // namespace
