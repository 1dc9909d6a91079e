/*
 * Checks the helper's autostart handling: SetAutoStart writes or removes a desktop entry in the
 * autostart folder under a temporary HOME, HasAutoStartShortcut reports whether that entry exists,
 * and GetSpecialFolderPath maps folder ids to paths. Most tests use the process-wide instance from
 * GetInstance; one builds its own helper with its own executable folder.
 */
#include "Common/startup/LaunchHelper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/os/shell/ShellFolder.h"
#include "platform/os/shell/ShellLink.h"
#include "tests/support/CaptureLog.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

using namespace testing_support;

// HOME and XDG on a temporary folder; the Startup folder is its autostart folder.
class LaunchHelper : public ::testing::Test {
 protected:
  // XDG_CONFIG_HOME is unset, so the autostart folder falls back to HOME/.config/autostart, which
  // entry_ names.
  LaunchHelper()
      : home_("HOME", dir_.path().c_str()),
        config_("XDG_CONFIG_HOME", nullptr),
        entry_(dir_.path() + "/.config/autostart/Morvane.desktop") {}

  static CLaunchHelper* helper() { return CLaunchHelper::GetInstance(); }

  // The executable's folder as the kernel sees it.
  static std::string ModuleFolder() {
    // Backslashes become slashes because the entry's Exec and Path lines use the '/' form.
    std::string folder = helper()->ModuleFolder().c_str();
    for (char& c : folder)
      if (c == '\\') c = '/';
    return folder;
  }

  TempDir dir_;
  ScopedEnv home_;
  ScopedEnv config_;
  std::string entry_;
};

TEST_F(LaunchHelper, ShellFolderPathsAnswerOrLeaveThePathAlone) {
  AString path = "untouched";
  EXPECT_TRUE(helper()->GetSpecialFolderPath(CSIDL_STARTUP, path));
  EXPECT_EQ(std::string(path.c_str()), "D:/.config/autostart");  // the home folder's drive
  path = "untouched";
  // An unknown folder id answers false and leaves the path as it was.
  EXPECT_FALSE(helper()->GetSpecialFolderPath(0x99, path));
  EXPECT_STREQ(path.c_str(), "untouched");
}

TEST_F(LaunchHelper, EnablingCreatesTheDesktopEntryForTheExecutable) {
  EXPECT_FALSE(helper()->HasAutoStartShortcut());
  ASSERT_TRUE(helper()->SetAutoStart("Playgate", true));
  EXPECT_TRUE(helper()->HasAutoStartShortcut());
  const std::string folder = ModuleFolder();
  // The comment as the entry holds it: UTF-8.
  const std::string comment = reinterpret_cast<const char*>(u8"Morvane游戏启动器");
  // The whole entry is compared: Exec quotes the launcher's path, and no Icon line appears.
  EXPECT_EQ(ReadFile(entry_), "[Desktop Entry]\nType=Application\nName=Morvane\nComment=" +
                                  comment + "\nExec=\"" + folder + "Playgate\"\nPath=" + folder +
                                  "\nTerminal=false\nCategories=Game;\nStartupWMClass=Playgate\n");
}

// The entry shows the icon the installer wrote beside the launcher, as the installer's own do.
TEST_F(LaunchHelper, TheEntryShowsTheLaunchersIconWhenItIsThere) {
  const std::string folder = dir_.path() + "/app/";
  std::filesystem::create_directories(folder);
  WriteFile(folder + "Playgate.png", "png");
  // Its own helper, with the folder holding the icon as its executable folder; no device
  // description is needed for autostart.
  CLaunchHelper launcher(folder.c_str(), nullptr);
  ASSERT_TRUE(launcher.SetAutoStart("Playgate", true));
  EXPECT_NE(ReadFile(entry_).find("\nIcon=" + folder + "Playgate.png\n"), std::string::npos)
      << ReadFile(entry_);
}

TEST_F(LaunchHelper, AnExistingShortcutIsLeftUntouched) {
  std::filesystem::create_directories(dir_.path() + "/.config/autostart");
  WriteFile(entry_, "[Desktop Entry]\nExec=/usr/bin/other\n");
  // An existing entry counts as success and is not rewritten, even though it runs something else.
  EXPECT_TRUE(helper()->SetAutoStart("Playgate", true));
  EXPECT_EQ(ReadFile(entry_), "[Desktop Entry]\nExec=/usr/bin/other\n");
}

TEST_F(LaunchHelper, DisablingRemovesTheShortcutAndIsQuietWithoutOne) {
  CapturedLogs logs;
  ASSERT_TRUE(helper()->SetAutoStart("Playgate", true));
  // Removal answers true whether or not an entry exists, and logs nothing either way.
  EXPECT_TRUE(helper()->SetAutoStart("Playgate", false));
  EXPECT_FALSE(std::filesystem::exists(entry_));
  EXPECT_TRUE(helper()->SetAutoStart("Playgate", false));
  EXPECT_TRUE(logs.errors().empty());
  EXPECT_TRUE(logs.normal().empty());
}

TEST_F(LaunchHelper, AMissingShellLinkClassIsLogged) {
  CapturedLogs logs;
  // Restored right after the call so later tests get the class again; the failure goes to the
  // normal log, not the error log, and no entry is created.
  platform::SetShellLinkAvailable(false);
  EXPECT_FALSE(helper()->SetAutoStart("Playgate", true));
  platform::SetShellLinkAvailable(true);
  EXPECT_EQ(logs.normal(), std::vector<std::string>{"初始化CoCreateInstance失败 ！"});
  EXPECT_FALSE(std::filesystem::exists(entry_));
}

TEST_F(LaunchHelper, AStartupFolderPastThePathLimitTouchesNothing) {
  // A 240-character folder name puts the autostart path beyond the limit, so the call fails before
  // creating even that folder.
  const std::string deep = dir_.path() + "/" + std::string(240, 'd');
  ScopedEnv config("XDG_CONFIG_HOME", deep.c_str());
  EXPECT_FALSE(helper()->SetAutoStart("Playgate", true));
  EXPECT_FALSE(helper()->HasAutoStartShortcut());
  EXPECT_FALSE(std::filesystem::exists(deep));
}

}  // namespace
