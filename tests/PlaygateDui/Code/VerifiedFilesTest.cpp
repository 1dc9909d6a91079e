#include "PlaygateDui/Code/VerifiedFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/PlaygateDui/Code/EngineTestSupport.h"
#include "tests/support/DriveTable.h"
#include "tests/support/TempDir.h"

namespace {

using engine_test::ReadAll;
using testing_support::TempDir;

pb::VersionInfo Entry(int i) {
  pb::VersionInfo entry;
  entry.set_path("Data\\f" + std::to_string(i) + ".bin");
  entry.set_version("2");
  entry.set_md5(std::string(32, static_cast<char>('a' + i % 6)));
  entry.set_size(1000u + static_cast<unsigned>(i));
  entry.set_stamp(1700000000000000000LL + i);
  return entry;
}

std::vector<std::string> Paths(const pb::VersionInfoList& list) {
  std::vector<std::string> paths;
  for (const pb::VersionInfo& entry : list.verlist()) paths.push_back(entry.path());
  return paths;
}

std::vector<std::string> ExpectedPaths(int from, int to) {
  std::vector<std::string> paths;
  for (int i = from; i < to; ++i) paths.push_back(Entry(i).path());
  return paths;
}

class VerifiedFilesTest : public ::testing::Test {
 protected:
  // The record after a verification that found entries 0-2, then 25 downloads.
  void WriteRecord() {
    pb::VersionInfoList verified;
    verified.set_version("2.0");
    for (int i = 0; i < 3; ++i) *verified.add_verlist() = Entry(i);
    ASSERT_TRUE(record.Rewrite(verified));
    for (int i = 3; i < 28; ++i) record.Add(Entry(i));
  }

  TempDir dir;
  const std::string path = dir.file("VersionListTemp.pb.2.0");
  VerifiedFiles record{path};
};

TEST_F(VerifiedFilesTest, DownloadsReachTheFileInBatchesAndTheWholeListReadsBack) {
  WriteRecord();
  pb::VersionInfoList read;
  // Two batches of ten are in the file; five entries wait for the next batch or the flush.
  ASSERT_TRUE(VerifiedFiles::Read(path, &read));
  EXPECT_EQ(read.version(), "2.0");
  EXPECT_EQ(Paths(read), ExpectedPaths(0, 23));
  ASSERT_TRUE(record.Flush());
  ASSERT_TRUE(VerifiedFiles::Read(path, &read));
  EXPECT_EQ(Paths(read), ExpectedPaths(0, 28));
  EXPECT_EQ(read.verlist(27).SerializeAsString(), Entry(27).SerializeAsString());
  EXPECT_TRUE(record.Flush());  // nothing pending

  // A new verification starts the record over.
  pb::VersionInfoList fresh;
  fresh.set_version("2.0");
  ASSERT_TRUE(record.Rewrite(fresh));
  ASSERT_FALSE(VerifiedFiles::Read(path, &read));
  EXPECT_EQ(read.verlist_size(), 0);
}

// A kill in the middle of a write leaves a cut entry at the end: the complete ones still count.
TEST_F(VerifiedFilesTest, ATailCutOffAnywhereKeepsEveryCompleteEntry) {
  WriteRecord();
  ASSERT_TRUE(record.Flush());
  const std::string whole = ReadAll(path);
  const std::string lastEntry = [] {
    pb::VersionInfoList one;
    *one.add_verlist() = Entry(27);
    return one.SerializeAsString();
  }();
  for (size_t cut : {size_t{1}, size_t{2}, lastEntry.size() / 2, lastEntry.size() - 1}) {
    std::filesystem::resize_file(path, whole.size() - cut);
    pb::VersionInfoList read;
    ASSERT_TRUE(VerifiedFiles::Read(path, &read)) << cut;
    EXPECT_EQ(Paths(read), ExpectedPaths(0, 27)) << cut;
  }
}

// A rewrite that cannot finish (a full disk, a kill) leaves the old record whole.
TEST_F(VerifiedFilesTest, AFailedRewriteKeepsTheOldRecord) {
  WriteRecord();
  ASSERT_TRUE(record.Flush());
  const std::string before = ReadAll(path);
  pb::VersionInfoList fresh;
  fresh.set_version("2.0");
  *fresh.add_verlist() = Entry(40);
  {
    testing_support::ScopedFileFault full([](platform::fs::FileFault fault, const std::string&) {
      return fault == platform::fs::FileFault::Write;
    });
    EXPECT_FALSE(record.Rewrite(fresh));
  }
  EXPECT_EQ(ReadAll(path), before);
  // Nor is anything appended to the old record afterwards.
  record.Add(Entry(41));
  EXPECT_FALSE(record.Flush());
  EXPECT_EQ(ReadAll(path), before);
}

TEST_F(VerifiedFilesTest, AMissingOrUnreadableRecordGivesNothing) {
  pb::VersionInfoList read;
  EXPECT_FALSE(VerifiedFiles::Read(path, &read));
  testing_support::WriteFile(path, std::string("\xff\xff\xff\xff garbage", 12));
  EXPECT_FALSE(VerifiedFiles::Read(path, &read));
  EXPECT_EQ(read.verlist_size(), 0);
  std::filesystem::create_directory(dir.file("folder"));
  EXPECT_FALSE(VerifiedFiles::Read(dir.file("folder"), &read));
}

}  // namespace
