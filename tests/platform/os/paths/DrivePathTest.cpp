// Paths from the system in the forms the programs hold them: only the part below a drive's
// root passes through the code page, so a home folder the code page cannot carry ("jörg")
// still holds every path below it exactly; what cannot be held is refused, never given a '?'.
#include "platform/os/paths/DrivePath.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/os/files/FileSystem.h"
#include "tests/support/DriveTable.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using platform::fs::FromSystemPathExactly;
using platform::fs::ShownPathError;
using platform::fs::ToDrivePath;

std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

class DrivePathTest : public ::testing::Test {
 protected:
  testing_support::TempDir work_;
  const std::string home_ = work_.file(Utf8(u8"jörg"));
  testing_support::ScopedDriveTable drives_{{{'C', "/"}, {'D', home_}, {'E', home_ + "/e/"}}};
};

TEST_F(DrivePathTest, AKernelPathIsHeldInTheDriveFormBelowAHomeTheCodePageLacks) {
  const struct {
    std::string system;
    std::string held;
  } cases[] = {
      {home_ + "/Morvane/Playgate.exe", "D:/Morvane/Playgate.exe"},
      {home_ + Utf8(u8"/游戏/x"), "D:/游戏/x"},  // ANSI text below the root
      {home_, "D:/"},
      {home_ + "/", "D:/"},
      {home_ + "/e/Games", "E:/Games"},         // the longest root
      {"/opt/" + Utf8(u8"游戏"), "/opt/游戏"},  // below no drive but the system's root
  };
  for (const auto& c : cases) {
    std::string held;
    ASSERT_TRUE(FromSystemPathExactly(c.system, &held)) << c.system;
    EXPECT_EQ(held, c.held) << c.system;
    std::string back;
    ASSERT_TRUE(platform::fs::ToSystemPath(held, &back));
    EXPECT_EQ(WithoutTrailingSlash(back), WithoutTrailingSlash(c.system));
  }
  // Refused too: a '\' in a name, which the way back would take for a separator.
  for (const std::string& system : {home_ + Utf8(u8"/søren/x"), work_.file(Utf8(u8"peña/x")),
                                    Utf8(u8"jörg.txt"), home_ + "/a\\b/Playgate.exe",
                                    std::string("/opt/a\\b"), std::string("Log\\x/Playgate.log")}) {
    std::string held = "kept";
    EXPECT_FALSE(FromSystemPathExactly(system, &held)) << system;
    EXPECT_EQ(held, "kept");
  }
}

// On Linux "d:stage" is a folder's name: a relative path is taken from the working folder.
TEST_F(DrivePathTest, ARelativePathIsHeldFromTheWorkingFolder) {
  fs::create_directories(home_ + "/work");
  testing_support::ScopedWorkingDir working(home_ + "/work");
  const struct {
    const char* system;
    std::string held;
  } cases[] = {
      {"d:stage", "D:/work/d:stage"},
      {"c:stage/x", "D:/work/c:stage/x"},
      {"Log/Playgate.log", "D:/work/Log/Playgate.log"},
  };
  for (const auto& c : cases) {
    std::string held;
    ASSERT_TRUE(FromSystemPathExactly(c.system, &held)) << c.system;
    EXPECT_EQ(held, c.held);
    std::string back;
    ASSERT_TRUE(platform::fs::ToSystemPath(held, &back));
    EXPECT_EQ(back, home_ + "/work/" + c.system);
  }
}

TEST_F(DrivePathTest, AChosenFolderIsCheckedBelowItsDriveOnly) {
  std::string drive;
  ASSERT_EQ(ToDrivePath(home_ + Utf8(u8"/游戏"), &drive), ShownPathError::None);
  EXPECT_EQ(drive, "D:\\游戏");
  ASSERT_EQ(ToDrivePath(home_, &drive), ShownPathError::None);
  EXPECT_EQ(drive, "D:\\");
  drive = "kept";
  EXPECT_EQ(ToDrivePath(home_ + Utf8(u8"/søren"), &drive), ShownPathError::UnmappableName);
  EXPECT_EQ(ToDrivePath(work_.file(Utf8(u8"peña")), &drive), ShownPathError::UnmappableName);
  EXPECT_EQ(drive, "kept");
}

// "…/Games/../Other" is the folder "Other": the installation holds it so, and the uninstaller,
// which refuses "..", accepts what the installer installed.
TEST_F(DrivePathTest, AChosenFolderIsTakenInItsCanonicalFormOrRefused) {
  fs::create_directories(home_ + "/Games");
  fs::create_directories(work_.file("elsewhere/deep"));
  fs::create_directory_symlink(work_.file("elsewhere/deep"), home_ + "/Linked");
  const struct {
    std::string system;
    const char* drive;
  } taken[] = {
      {home_ + "/Games/../Other", "D:\\Other"},
      {home_ + "/./Games//Morvane/.", "D:\\Games\\Morvane"},
      {home_ + "/Games/..", "D:\\"},
      {"/../opt", "C:\\opt"},
  };
  for (const auto& c : taken) {
    std::string drive;
    ASSERT_EQ(ToDrivePath(c.system, &drive), ShownPathError::None) << c.system;
    EXPECT_EQ(drive, c.drive) << c.system;
  }
  // After a link ".." leads below the link's target, after a missing folder nowhere.
  for (const std::string& system : {home_ + "/Linked/../Other", home_ + "/Missing/../Other"}) {
    std::string drive = "kept";
    EXPECT_EQ(ToDrivePath(system, &drive), ShownPathError::ParentPart) << system;
    EXPECT_EQ(drive, "kept");
  }
}

}  // namespace
