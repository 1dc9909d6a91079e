// The drive table: C: the system's root, D: the home folder in one form whatever form HOME was
// given in, and no drive for a root the drive form cannot carry.
#include "platform/os/paths/DriveTable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/files/FileSystem.h"
#include "platform/os/paths/DrivePath.h"
#include "tests/support/DriveTable.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = platform::fs;
using testing_support::ScopedEnv;
using testing_support::TempDir;

TEST(DriveTable, TheHomeDriveIsTheHomeFolderInItsResolvedForm) {
  TempDir work;
  const std::string home = work.file("home");
  std::filesystem::create_directories(home + "/sub");
  std::filesystem::create_directory_symlink(home, work.file("link"));
  for (const std::string& value :
       {home, home + "/", home + "//", "/" + home + "/./", home + "/sub/..", work.file("link"),
        work.file("link/sub/../"), work.file("gone/../home")}) {
    SCOPED_TRACE(value);
    ScopedEnv variable("HOME", value.c_str());
    const std::vector<fs::Drive> drives = fs::DriveTable();
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0].letter, 'C');
    EXPECT_EQ(drives[0].root, "/");
    EXPECT_EQ(drives[1].letter, 'D');
    EXPECT_EQ(drives[1].root, home);
    std::string held;
    ASSERT_TRUE(fs::FromSystemPathExactly(home + "/Morvane", &held));
    EXPECT_EQ(held, "D:/Morvane");
  }
  // A home that is not there yet keeps its place, each part once.
  ScopedEnv missing("HOME", (work.file("new") + "//u/./").c_str());
  EXPECT_EQ(fs::DriveTable()[1].root, work.file("new") + "/u");
}

// "…/h\b/game" would come back as "…/h/b/game": the drive is refused, in both directions.
TEST(DriveTable, ARootHoldingABackslashIsNoDrive) {
  TempDir work;
  const std::string root = work.file("h\\b");
  std::filesystem::create_directories(root);
  for (const bool byHome : {true, false}) {
    SCOPED_TRACE(byHome ? "HOME" : "table");
    ScopedEnv home("HOME", root.c_str());
    std::optional<testing_support::ScopedDriveTable> table;
    if (!byHome) table.emplace(std::vector<fs::Drive>{{'C', "/"}, {'E', root}});
    const char* drive = byHome ? "D:\\game" : "E:\\game";
    std::string system = "kept";
    EXPECT_FALSE(fs::ToSystemPath(drive, &system));
    EXPECT_FALSE(fs::IsValidPath(drive));
    std::string held = "kept";
    EXPECT_FALSE(fs::FromSystemPathExactly(root + "/game", &held));
    EXPECT_EQ(fs::ToDrivePath(root + "/game", &held), fs::ShownPathError::BackslashInName);
    EXPECT_EQ(held, "kept");
    EXPECT_FALSE(fs::MakeDirectory(drive));
  }
  EXPECT_FALSE(std::filesystem::exists(work.file("h")));
}

}  // namespace
