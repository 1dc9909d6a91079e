// The drive list, drive types and free space answer from the drive table.
#include "platform/os/paths/DiskSpace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/os/files/FileSystem.h"
#include "tests/support/DriveTable.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::ScopedDriveTable;
using testing_support::ScopedEnv;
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

// A desktop the code page cannot carry is its own drive "U:": a folder picked there is on a
// fixed drive whose space the file system tells, not on no drive at all.
TEST(DiskSpace, AShellFoldersOwnDriveIsFixedWithTheSpaceOfItsVolume) {
  TempDir home;
  const std::string desktop = home.file("\xC3\x81rea de trabalho");  // UTF-8
  std::filesystem::create_directories(desktop + "/Jogos");
  std::filesystem::create_directories(home.file(".config"));
  testing_support::WriteFile(home.file(".config/user-dirs.dirs"),
                             "XDG_DESKTOP_DIR=\"$HOME/\xC3\x81rea de trabalho\"\n");
  ScopedEnv homeVar("HOME", home.path().c_str()), config("XDG_CONFIG_HOME", nullptr);
  ScopedDriveTable drives({{'C', "/"}, {'D', home.path()}});
  for (const char* root : {"U:\\", "u:"}) EXPECT_EQ(GetDriveTypeA(root), DRIVE_FIXED) << root;
  unsigned long long caller = 0, total = 0;
  ASSERT_TRUE(GetDiskFreeSpaceExA("U:\\Jogos", &caller, &total, nullptr));
  EXPECT_GT(total, 0u);
  char roots[32];
  const DWORD written = GetLogicalDriveStringsA(sizeof(roots), roots);
  EXPECT_EQ(std::string(roots, written + 1), std::string("C:\\\0D:\\\0\0", 9));  // no disk
}

}  // namespace
