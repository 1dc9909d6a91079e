// Which folders an installation may never take as its own, and the drive form of a folder
// picked in the system's chooser.
#include "platform/os/paths/ProtectedFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "platform/os/paths/DrivePath.h"
#include "tests/support/DriveTable.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::ScopedEnv;

// Fixture for the protected-folder tests. It sets a fake home, clears XDG data, config, state and
// runtime, points XDG cache inside the home and TMPDIR at a work folder, and installs drives C:
// "/", D: home and E: work/e. With these, every protected folder in the tests below follows from
// the fixture.
class ProtectedFolderTest : public ::testing::Test {
 protected:
  // Members are initialized in declaration order (work_, home_, the ScopedEnv guards, drives_), so
  // home_ can read work_ and the guards can read home_. Moving a field above the one it reads
  // would make it use an unbuilt object.
  ProtectedFolderTest()
      : home_(work_.file("home")),
        homeEnv_("HOME", home_.c_str()),
        dataEnv_("XDG_DATA_HOME", nullptr),
        configEnv_("XDG_CONFIG_HOME", nullptr),
        cacheEnv_("XDG_CACHE_HOME", (home_ + "/cache").c_str()),
        stateEnv_("XDG_STATE_HOME", nullptr),
        runtimeEnv_("XDG_RUNTIME_DIR", nullptr),
        tempEnv_("TMPDIR", work_.file("tmp").c_str()),
        drives_({{'C', "/"}, {'D', home_}, {'E', work_.file("e")}}) {
    std::filesystem::create_directories(home_ + "/.config");
    // E:\Games really exists so FoldersBelowThemAreNot can show that a real folder one level under
    // a drive root is allowed.
    std::filesystem::create_directories(work_.file("e/Games"));
    // The music folder is named relative to $HOME and the videos folder lies outside it. The first
    // test expects both to be protected, and also /srv, the parent of the videos folder.
    testing_support::WriteFile(home_ + "/.config/user-dirs.dirs",
                               "XDG_MUSIC_DIR=\"$HOME/Muziek\"\nXDG_VIDEOS_DIR=\"/srv/films\"\n");
  }

  // Declared first so the temporary folder exists before home_ and the drive table are built from
  // its paths.
  testing_support::TempDir work_;
  std::string home_;
  ScopedEnv homeEnv_, dataEnv_, configEnv_, cacheEnv_, stateEnv_, runtimeEnv_, tempEnv_;
  testing_support::ScopedDriveTable drives_;
};

// Each entry is protected for one of these reasons: it is a drive root in any separator form
// ("C:", "E:/"), it normalizes to one ("/usr/.." is "/"), it is the home, an XDG, user or temp
// folder, it is an ancestor of one, it is a link to one, or it cannot be placed at all (unknown
// drive Q:, a relative path, the empty string).
TEST_F(ProtectedFolderTest, RootsHomeXdgAndTemporaryFoldersAndTheirAncestorsAreProtected) {
  // The temporary folder holding the home is the home's parent, so it counts as an ancestor.
  const std::string parentOfHome = work_.path();
  // Makes E:\homelink a link to the home. Expecting it to be protected means links are resolved
  // before the comparison.
  ASSERT_EQ(::symlink(home_.c_str(), work_.file("e/homelink").c_str()), 0);
  // Desktop and Downloads are not in user-dirs.dirs but are still expected to be protected.
  // Selected children such as applications, autostart and a Temp folder are listed as well, unlike
  // the ordinary child checked in the next test.
  for (const std::string& path : std::vector<std::string>{"/",
                                                          "C:\\",
                                                          "C:",
                                                          "D:\\",
                                                          "E:\\",
                                                          "E:/",
                                                          parentOfHome,
                                                          "/usr/..",
                                                          "D:\\Games\\..",
                                                          "D:\\.local\\share",
                                                          "D:\\.local",
                                                          "D:\\.local\\share\\applications",
                                                          "D:\\.local\\share\\Temp\\~vesk.tmp",
                                                          "D:\\.local\\share\\Temp",
                                                          "D:\\.config",
                                                          "D:\\.config\\autostart",
                                                          "D:\\cache",
                                                          "D:\\.local\\state",
                                                          "D:\\Desktop",
                                                          "D:\\Downloads",
                                                          "D:\\Muziek",
                                                          "/srv/films",
                                                          "/srv",
                                                          work_.file("tmp"),
                                                          "E:\\homelink",
                                                          "Q:\\Games",
                                                          "relative\\folder",
                                                          ""}) {
    EXPECT_TRUE(platform::fs::IsProtectedFolder(path.c_str())) << path;
  }
}

// Ordinary folders below a protected one are allowed. "D:\Morvane\..\Games" normalizes to
// D:\Games, which is not in either list. /opt/morvane lies under C: but is neither a protected
// folder nor an ancestor of one.
TEST_F(ProtectedFolderTest, FoldersBelowThemAreNot) {
  for (const char* path :
       {"D:\\Morvane", "E:\\Games", "E:\\Games\\Morvane", "D:\\Desktop\\Morvane",
        "D:\\.local\\share\\Morvane", "D:\\Morvane\\..\\Games", "/opt/morvane"}) {
    EXPECT_FALSE(platform::fs::IsProtectedFolder(path)) << path;
  }
}

// ToDrivePath picks the drive whose root is the longest prefix ending at a path separator. For
// home_/nested/x both D: and F: match, and F: is longer, so the result is F:\x. D:'s root is given
// with a trailing "/", yet home_ itself still maps to D:\.
TEST_F(ProtectedFolderTest, AChosenFolderTakesTheDriveWithTheLongestRoot) {
  std::filesystem::create_directories(home_ + "/nested");
  testing_support::ScopedDriveTable drives(
      {{'C', "/"}, {'D', home_ + "/"}, {'F', home_ + "/nested"}});
  // An empty drive field means only the "C:\" prefix of the result is checked, since the rest
  // depends on where the temporary folder lives.
  struct Case {
    std::string system;
    const char* drive;
  } cases[] = {
      {"/", "C:\\"},
      {"/opt/games", "C:\\opt\\games"},
      {home_, "D:\\"},
      {home_ + "/Games/", "D:\\Games"},
      {home_ + "/" + reinterpret_cast<const char*>(u8"游戏"), "D:\\游戏"},
      {home_ + "/nested/x", "F:\\x"},
      {home_ + "2/x", ""},  // a sibling that shares the root's letters is not below it
  };
  for (const Case& c : cases) {
    std::string drive;
    ASSERT_EQ(platform::fs::ToDrivePath(c.system, &drive), platform::fs::ShownPathError::None)
        << c.system;
    if (*c.drive != '\0') EXPECT_EQ(drive, c.drive) << c.system;
    else EXPECT_EQ(drive.substr(0, 3), "C:\\") << c.system;
  }
  // Each refusal must leave the output string as it was, whether the path is relative or the table
  // lacks a drive covering it.
  std::string drive = "unchanged";
  EXPECT_EQ(platform::fs::ToDrivePath("relative/x", &drive), platform::fs::ShownPathError::NoDrive);
  // With only D: in the table, nothing covers /opt/games, so it has no drive form.
  testing_support::ScopedDriveTable onlyHome({{'D', home_}});
  EXPECT_EQ(platform::fs::ToDrivePath("/opt/games", &drive), platform::fs::ShownPathError::NoDrive);
  EXPECT_EQ(drive, "unchanged");
}

}  // namespace
