// The drive list, drive types and free space answer from the drive table.
#include "platform/os/paths/DiskSpace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/os/files/FileSystem.h"
#include "tests/support/DriveTable.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::ScopedDriveTable;
using testing_support::TempDir;

TEST(DiskSpace, DrivesAreListedInTableOrderWithTheirTypes) {
  TempDir dir;
  ScopedDriveTable drives({{'d', dir.path()}, {'C', "/"}, {'E', dir.path(), DRIVE_REMOVABLE}});
  char roots[32];
  const DWORD written = GetLogicalDriveStringsA(sizeof(roots), roots);
  EXPECT_EQ(std::string(roots, written + 1), std::string("D:\\\0C:\\\0E:\\\0\0", 13));
  EXPECT_EQ(GetLogicalDriveStringsA(12, roots), 13u);  // one short: only the size it needs

  const struct {
    const char* root;
    UINT type;
  } cases[] = {
      {"D:\\", DRIVE_FIXED},       {"e:", DRIVE_REMOVABLE},          {"C:/", DRIVE_FIXED},
      {"F:\\", DRIVE_NO_ROOT_DIR}, {"D:\\Games", DRIVE_NO_ROOT_DIR}, {"/", DRIVE_NO_ROOT_DIR}};
  for (const auto& c : cases) EXPECT_EQ(GetDriveTypeA(c.root), c.type) << c.root;
}

TEST(DiskSpace, AFixedSpaceAnswersForTheDriveAndTheCallersShareMayBeSmaller) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("Games"));
  ScopedDriveTable drives(
      {{'D', dir.path(), DRIVE_FIXED, 5000}, {'E', dir.path(), DRIVE_FIXED, 5000, 4000}});
  unsigned long long caller = 0, total = 0, free = 0;
  ASSERT_TRUE(GetDiskFreeSpaceExA("D:\\", &caller, &total, &free));
  EXPECT_EQ(caller, 5000u);
  EXPECT_EQ(free, 5000u);
  EXPECT_GT(total, 0u);
  ASSERT_TRUE(GetDiskFreeSpaceExA("E:\\Games", &caller, nullptr, &free));
  EXPECT_EQ(caller, 4000u);
  EXPECT_EQ(free, 5000u);
  EXPECT_FALSE(GetDiskFreeSpaceExA("F:\\", &caller, nullptr, nullptr));
}

}  // namespace
