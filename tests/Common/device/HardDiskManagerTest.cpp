/*
 * Tests CHardDiskManager's space queries against both a faked drive table and the real file
 * system. DriveTableScope installs a drive table for one test and resets it when destroyed, so a
 * letter such as E: maps to a temporary folder with a chosen free size. The tests check that the
 * three counters describe the queried volume and that a failed query leaves earlier counts as they
 * were.
 */
#include "Common/device/HardDiskManager.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/os/files/FileSystem.h"
#include "platform/os/paths/DriveTable.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::TempDir;
namespace fs = platform::fs;

class DriveTableScope {
 public:
  explicit DriveTableScope(std::vector<fs::Drive> drives) { fs::SetDriveTable(std::move(drives)); }
  ~DriveTableScope() { fs::ResetDriveTable(); }
};

TEST(HardDiskManager, FixedFreeSpaceOfTheDriveTable) {
  TempDir e;
  // E is a fixed drive reporting 123456789 free bytes; only the total comes from the real volume
  // under the folder.
  DriveTableScope drives({{'C', "/"}, {'E', e.path(), DRIVE_FIXED, 123456789}});
  CHardDiskManager disk;
  ASSERT_TRUE(disk.QueryFreeSpace("E:\\"));
  EXPECT_EQ(disk.GetTotalFreeBytes(), 123456789u);
  EXPECT_EQ(disk.GetFreeBytesAvailable(), 123456789u);
  EXPECT_EQ(disk.GetTotalBytes(), std::filesystem::space(e.path()).capacity);
}

TEST(HardDiskManager, VolumeCountsOfTheFileSystem) {
  TempDir dir;
  CHardDiskManager disk;
  ASSERT_TRUE(disk.QueryFreeSpace(dir.path().c_str()));
  std::filesystem::space_info space = std::filesystem::space(dir.path());
  EXPECT_EQ(disk.GetTotalBytes(), space.capacity);
  // Other programs write meanwhile: the free counts only need to be of this volume.
  const double tolerance = 1024.0 * 1024 * 1024;
  EXPECT_NEAR(static_cast<double>(disk.GetTotalFreeBytes()), static_cast<double>(space.free),
              tolerance);
  EXPECT_NEAR(static_cast<double>(disk.GetFreeBytesAvailable()),
              static_cast<double>(space.available), tolerance);
  EXPECT_LE(disk.GetFreeBytesAvailable(), disk.GetTotalFreeBytes());
  EXPECT_LE(disk.GetTotalFreeBytes(), disk.GetTotalBytes());
}

TEST(HardDiskManager, FailedQueryKeepsThePreviousCounts) {
  TempDir e;
  DriveTableScope drives({{'E', e.path(), DRIVE_FIXED, 4096}});
  CHardDiskManager disk;
  // Before any successful query the counts stay zero; after one success, a failing query keeps the
  // 4096 it stored.
  EXPECT_FALSE(disk.QueryFreeSpace("E:\\missing\\folder"));
  EXPECT_EQ(disk.GetTotalFreeBytes(), 0u);
  ASSERT_TRUE(disk.QueryFreeSpace("E:\\"));
  EXPECT_FALSE(disk.QueryFreeSpace("Q:\\"));  // a drive the table does not know
  EXPECT_EQ(disk.GetTotalFreeBytes(), 4096u);
}

}  // namespace
