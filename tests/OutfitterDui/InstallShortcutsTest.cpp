// The shortcuts an installation leaves, as Desktop Entries in the XDG folders of a temporary
// home, and the taskbar pin that no Linux desktop offers.
#include "OutfitterDui/InstallShortcuts.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/CaptureLog.h"
#include "tests/support/DriveTable.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::ReadFile;
using testing_support::ScopedEnv;

class InstallShortcutsTest : public ::testing::Test {
 protected:
  InstallShortcutsTest()
      : home_("HOME", work_.path().c_str()),
        data_("XDG_DATA_HOME", nullptr),
        config_("XDG_CONFIG_HOME", nullptr),
        drives_({{'C', "/"}, {'D', work_.file("d")}}),
        programs_(work_.file(".local/share/applications/") + reinterpret_cast<const char*>(u8"Brannoc游戏") +
                  "/Morvane/Morvane.desktop"),
        desktop_(work_.file("Desktop/Morvane.desktop")),
        startup_(work_.file(".config/autostart/Morvane.desktop")) {
    std::filesystem::create_directories(work_.file("d/Morvane"));
  }

  testing_support::TempDir work_;
  ScopedEnv home_, data_, config_;
  testing_support::ScopedDriveTable drives_;
  std::string programs_, desktop_, startup_;
};

TEST_F(InstallShortcutsTest, EveryChosenShortcutStartsTheLauncherInTheInstallFolder) {
  testing_support::CapturedLogs logs;
  CreateInstallShortcuts("D:\\Morvane", true, false, true);
  const std::string launcher = work_.file("d/Morvane/Playgate.exe");
  for (const std::string& entry : {programs_, desktop_, startup_}) {
    SCOPED_TRACE(entry);
    const std::string text = ReadFile(entry);
    EXPECT_NE(text.find("Exec=\"" + launcher + "\"\n"), std::string::npos) << text;
    // The working folder is the install folder, not the drive: the target mixes separators.
    EXPECT_NE(text.find("Path=" + work_.file("d/Morvane") + "\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Icon="), std::string::npos);
  }
  EXPECT_NE(ReadFile(programs_).find("Name=Morvane\n"), std::string::npos);
  EXPECT_TRUE(logs.errors().empty());
}

TEST_F(InstallShortcutsTest, WithEveryOptionClearedOnlyTheProgramsEntryIsMadeOrReplaced) {
  std::filesystem::create_directories(std::filesystem::path(programs_).parent_path());
  testing_support::WriteFile(std::filesystem::path(programs_).parent_path() / "other.desktop", "kept");
  testing_support::WriteFile(programs_, "old entry");
  CreateInstallShortcuts("D:\\Morvane", false, false, false);
  EXPECT_NE(ReadFile(programs_).find("[Desktop Entry]"), std::string::npos);
  EXPECT_EQ(ReadFile((std::filesystem::path(programs_).parent_path() / "other.desktop").string()), "kept");
  EXPECT_FALSE(testing_support::PathPresent(desktop_));
  EXPECT_FALSE(testing_support::PathPresent(startup_));
}

TEST_F(InstallShortcutsTest, TheTaskbarPinIsNeverFoundAndSaysSo) {
  testing_support::CapturedLogs logs;
  CreateInstallShortcuts("D:\\Morvane", false, true, false);
  ASSERT_EQ(logs.errors().size(), 1u);
  EXPECT_NE(logs.errors()[0].find("DuiInstallProgressDlg::OnInstallSucceed"), std::string::npos);
  EXPECT_NE(logs.errors()[0].find("加入到任务栏失败"), std::string::npos);
  // A folder that does not exist was never pinned either.
  EXPECT_FALSE(InvokeShellVerb(5386, u"D:\\Absent", u"Playgate.exe"));
  EXPECT_FALSE(InvokeShellVerb(5386, nullptr, u"Playgate.exe"));
  EXPECT_FALSE(PinToTaskbar(true, u"D:\\Morvane", u"Playgate.exe"));
}

TEST_F(InstallShortcutsTest, AShellLinkNeedsATargetAndTheShellsClass) {
  EXPECT_EQ(CreateShellLink("", work_.file("x.lnk").c_str(), 0), 87);
  EXPECT_EQ(CreateShellLink(nullptr, work_.file("x.lnk").c_str(), 0), 87);
  EXPECT_EQ(CreateShellLink("D:\\Morvane/Playgate.exe", "D:\\Morvane\\link.lnk", 0), S_OK);
  // Outside the shortcut folders ".lnk" is an ordinary name: the entry keeps it.
  EXPECT_TRUE(testing_support::PathPresent(work_.file("d/Morvane/link.lnk")));

  platform::SetShellLinkAvailable(false);
  testing_support::CapturedLogs logs;
  EXPECT_EQ(CreateShellLink("D:\\Morvane/Playgate.exe", "D:\\Morvane\\other.lnk", 0), REGDB_E_CLASSNOTREG);
  CreateInstallShortcuts("D:\\Morvane", true, false, true);
  platform::SetShellLinkAvailable(true);
  EXPECT_FALSE(testing_support::PathPresent(desktop_));
  const std::vector<std::string> lines = logs.normal();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "初始化CoCreateInstance失败 ！"), lines.end());
}

}  // namespace
