// The pair of conversions between the Windows form the programs hold and the Linux path the
// user sees and chooses.
#include "platform/os/paths/ShownPath.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/DriveTable.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

using platform::fs::FromShownPath;
using platform::fs::ShownPathError;
using platform::fs::ToShownPath;

class ShownPathTest : public ::testing::Test {
 protected:
  testing_support::TempDir work_;
  const std::string home_ = work_.file("home");
  testing_support::ScopedDriveTable drives_{{{'C', "/"}, {'D', home_}, {'E', home_ + "/e/"}}};
};

// "淺" is 0x9C 0x5C in GBK: its trail byte is a '\' to a byte-wise scan.
TEST_F(ShownPathTest, TheWindowsFormShowsAsTheLinuxPathItStandsFor) {
  const struct {
    const char* path;
    std::string shown;
  } cases[] = {
      {"D:\\Morvane", home_ + "/Morvane"},
      {"d:/Morvane/", home_ + "/Morvane/"},  // any case, either separator, the end kept
      {"D:\\", home_ + "/"},
      {"C:\\", "/"},
      {"C:\\opt\\games", "/opt/games"},
      {"E:\\Games", home_ + "/e/Games"},
      {"D:\\淺水\\游戏", home_ + "/淺水/游戏"},
      {"Q:\\nowhere", "Q:\\nowhere"},  // a drive the table lacks: nothing better to show
      {"/srv/games", "/srv/games"},
  };
  for (const auto& c : cases) EXPECT_EQ(ToShownPath(c.path), c.shown) << c.path;
}

// A folder of a shell link's name in a shortcut folder, not made yet, shows as the folder it
// will be, not as the desktop entry a shortcut of that name would be.
TEST_F(ShownPathTest, AFolderOfAShellLinkNameShowsUnderItsName) {
  testing_support::ScopedEnv home("HOME", home_.c_str());
  testing_support::ScopedEnv config("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(ToShownPath("D:\\Desktop\\Game.lnk"), home_ + "/Desktop/Game.lnk");
}

// Shown again, the held path is the same folder: only separators at the end differ.
TEST_F(ShownPathTest, ALinuxPathIsHeldOnTheDriveWithTheLongestRoot) {
  const struct {
    std::string shown;
    const char* path;
    std::string again;
  } cases[] = {
      {home_ + "/Morvane", "D:\\Morvane", home_ + "/Morvane"},
      {home_ + "/Morvane//", "D:\\Morvane", home_ + "/Morvane"},
      {home_, "D:\\", home_ + "/"},
      {"/", "C:\\", "/"},
      {"/opt/games", "C:\\opt\\games", "/opt/games"},
      {home_ + "/e/Games", "E:\\Games", home_ + "/e/Games"},
      {home_ + "/e", "E:\\", home_ + "/e/"},
      {home_ + "/淺水/游戏", "D:\\淺水\\游戏", home_ + "/淺水/游戏"},
  };
  for (const auto& c : cases) {
    std::string path;
    ASSERT_EQ(FromShownPath(c.shown, &path), ShownPathError::None) << c.shown;
    EXPECT_EQ(path, c.path) << c.shown;
    EXPECT_EQ(ToShownPath(path), c.again) << path;
  }
  // A sibling that shares the root's letters is not below it.
  std::string path;
  ASSERT_EQ(FromShownPath(home_ + "2/x", &path), ShownPathError::None);
  EXPECT_EQ(path.rfind("C:\\", 0), 0u) << path;
}

TEST_F(ShownPathTest, APathTheWindowsFormCannotHoldIsRefusedAndNothingIsWritten) {
  const struct {
    std::string shown;
    ShownPathError error;
  } cases[] = {
      {home_ + "/a\\b", ShownPathError::BackslashInName},
      {"relative/games", ShownPathError::NoDrive},
      {"", ShownPathError::NoDrive},
      {home_ + "/\x81", ShownPathError::UnmappableName},  // a lead byte without its trail
  };
  for (const auto& c : cases) {
    std::string path = "kept";
    EXPECT_EQ(FromShownPath(c.shown, &path), c.error) << c.shown;
    EXPECT_EQ(path, "kept");
  }
  testing_support::ScopedDriveTable onlyHome({{'D', home_}});
  std::string path = "kept";
  EXPECT_EQ(FromShownPath("/opt/games", &path), ShownPathError::NoDrive);
  EXPECT_EQ(ToShownPath("C:\\opt"), "C:\\opt");
  EXPECT_EQ(path, "kept");
}

}  // namespace
