// The pair of conversions between the Windows form the programs hold and the Linux path the
// user sees and chooses.
#include "platform/os/paths/ShownPath.h"

#include <gtest/gtest.h>

#include <filesystem>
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

// A home "jörg" and a desktop "Área de trabalho" cannot be shown in GBK: they show as "~" and
// as the desktop's word, never as a drive letter, and read back as typed.
TEST_F(ShownPathTest, AFolderTheCodePageLacksShowsAsItsWordAndReadsBack) {
  const std::string jorg = work_.file("j\xC3\xB6rg");  // UTF-8
  const std::string desktop = jorg + "/\xC3\x81rea de trabalho";
  std::filesystem::create_directories(desktop);
  std::filesystem::create_directories(jorg + "/.config");
  testing_support::WriteFile(jorg + "/.config/user-dirs.dirs",
                             "XDG_DESKTOP_DIR=\"$HOME/\xC3\x81rea de trabalho\"\n");
  testing_support::ScopedEnv home("HOME", jorg.c_str());
  testing_support::ScopedEnv config("XDG_CONFIG_HOME", nullptr);
  testing_support::ScopedEnv data("XDG_DATA_HOME", nullptr);
  testing_support::ScopedDriveTable drives({{'C', "/"}, {'D', jorg}});
  const struct {
    const char* path;
    const char* shown;
  } cases[] = {
      {"D:\\Morvane", "~/Morvane"},    {"D:\\", "~/"},    {"D:\\淺水\\游戏", "~/淺水/游戏"},
      {"U:\\Morvane", "桌面/Morvane"}, {"U:\\", "桌面/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToShownPath(c.path), c.shown) << c.path;
    std::string path;
    ASSERT_EQ(FromShownPath(c.shown, &path), ShownPathError::None) << c.shown;
    EXPECT_EQ(path, c.path) << c.shown;
  }
  const struct {
    const char* typed;
    const char* path;
  } typed[] = {
      {"~", "D:\\"},
      {"~//Games/./x/", "D:\\Games\\x"},
      {"桌面", "U:\\"},
      {"桌面/Jogos", "U:\\Jogos"},
      {"/opt/games", "C:\\opt\\games"},
  };
  for (const auto& t : typed) {
    std::string path;
    ASSERT_EQ(FromShownPath(t.typed, &path), ShownPathError::None) << t.typed;
    EXPECT_EQ(path, t.path) << t.typed;
  }
  for (const char* other : {"~u/Morvane", "桌面2/x", "Games"}) {
    std::string path = "kept";
    EXPECT_EQ(FromShownPath(other, &path), ShownPathError::NoDrive) << other;
    EXPECT_EQ(path, "kept");
  }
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
