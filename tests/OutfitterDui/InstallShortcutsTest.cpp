// The shortcuts an installation leaves, as Desktop Entries in the XDG folders of a temporary
// home, read and started by GLib's own reader, and the taskbar pin that no Linux desktop offers.
#include "OutfitterDui/InstallShortcuts.h"
#include "OutfitterDui/OutfitterResources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/process/Resource.h"
#include "tests/support/CaptureLog.h"
#include "tests/support/DesktopEntryReader.h"
#include "tests/support/DriveTable.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/SkinFixture.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::ScopedEnv;

// The look passed to each CreateShellLink call below; those calls are judged only by their return
// code and by the file they leave or don't leave.
constexpr ShortcutLook kPlain{"", "", ""};

// The expected paths, .local/share/applications and .config/autostart under the temporary home,
// are the XDG default locations, which apply when XDG_DATA_HOME and XDG_CONFIG_HOME are not set;
// data_ and config_ are given nullptr for that.
class InstallShortcutsTest : public ::testing::Test {
 protected:
  // Members start in declaration order, so work_ exists before home_ and drives_ read its path;
  // drive D maps to work_/d, which makes "D:\\Morvane" the folder_ path.
  InstallShortcutsTest()
      : home_("HOME", work_.path().c_str()),
        data_("XDG_DATA_HOME", nullptr),
        config_("XDG_CONFIG_HOME", nullptr),
        drives_({{'C', "/"}, {'D', work_.file("d")}}),
        folder_(work_.file("d/Morvane")),
        menu_(work_.file(".local/share/applications/") + testing_support::U8(u8"Brannoc游戏") +
              "/Morvane/"),
        programs_(menu_ + "Morvane.desktop"),
        uninstaller_(menu_ + testing_support::U8(u8"卸载Morvane") + ".desktop"),
        desktop_(work_.file("Desktop/Morvane.desktop")),
        startup_(work_.file(".config/autostart/Morvane.desktop")) {
    // The programs the entries start note how they were started.
    fs::create_directories(folder_ + "/uninstall");
    // The argument recorder stands in for both the launcher and the uninstaller, so starting any
    // entry runs the recorder, and Started reads what it wrote.
    fs::copy_file(MORVANE_ARGUMENT_RECORDER, folder_ + "/Playgate.exe");
    fs::copy_file(MORVANE_ARGUMENT_RECORDER, folder_ + "/uninstall/uninstall.exe");
  }

  // Starts the entry as a desktop does; what its program noted.
  std::string Started(const std::string& entry) {
    // The record is removed first so that a record left by the previous entry can never be taken
    // for this entry's.
    const std::string record = work_.file("record");
    fs::remove(record);
    // RECORDER_OUT points at the record only while this entry runs.
    ScopedEnv out("RECORDER_OUT", record.c_str());
    std::string failure;
    const int status = testing_support::RunDesktopEntry(entry, &failure);
    // On a nonzero status the text carries the code and the reader's message, so the comparison at
    // the call site shows why the entry did not start.
    return status == 0 ? ReadFile(record) : "exit " + std::to_string(status) + " " + failure;
  }

  // Declared before the ScopedEnv and drive members because their initializers use its path.
  testing_support::TempDir work_;
  ScopedEnv home_, data_, config_;
  testing_support::ScopedDriveTable drives_;
  std::string folder_, menu_, programs_, uninstaller_, desktop_, startup_;
};

// The flags are positional; the second is the taskbar pin (see the pin test), and with the first
// and last set the desktop and autostart entries are made beside the menu ones.
TEST_F(InstallShortcutsTest, EveryEntryLoadsShowsTheLaunchersIconAndStartsItsProgram) {
  testing_support::CapturedLogs logs;
  // Captured from here on, so the check below covers every error the call logs.
  CreateInstallShortcuts("D:\\Morvane", true, false, true);
  EXPECT_TRUE(logs.errors().empty());
  const std::string icon = folder_ + "/Playgate.png";
  // The icon the entries name is written beside the launcher, equal byte for byte to the launcher
  // icon.
  EXPECT_EQ(ReadFile(icon), ReadFile(MORVANE_LAUNCHER_ICON));

  const struct {
    std::string entry, name, folder, windowClass;
  } kEntries[] = {
      {programs_, "Morvane", folder_, "Playgate"},
      {desktop_, "Morvane", folder_, "Playgate"},
      {startup_, "Morvane", folder_, "Playgate"},
      // Beside the launcher's, the uninstaller, started as the uninstall entry's command starts
      // it: the program alone, no argument.
      {uninstaller_, testing_support::U8(u8"卸载Morvane"), folder_ + "/uninstall", "UnInstall"},
  };
  for (const auto& want : kEntries) {
    SCOPED_TRACE(want.entry);
    const testing_support::DesktopEntry read = testing_support::ReadDesktopEntry(want.entry);
    ASSERT_TRUE(read.loaded) << ReadFile(want.entry);
    EXPECT_EQ(read.name, want.name);
    EXPECT_FALSE(read.comment.empty());
    EXPECT_EQ(read.iconFile, icon);
    EXPECT_EQ(read.categories, "Game;");
    EXPECT_EQ(read.windowClass, want.windowClass);
    EXPECT_EQ(Started(want.entry), "args 0\ncwd " + want.folder + "\n");
  }
}

TEST_F(InstallShortcutsTest, WithoutTheIconTheEntriesShowNoneAndSaySo) {
  // The launcher icon resource is hidden only for this scope, so the icon cannot be written.
  const platform::ScopedResource hidden = platform::ScopedResource::Hide(
      outfitter_resources::kLauncherIconType, outfitter_resources::kLauncherIconId);
  testing_support::CapturedLogs logs;
  CreateInstallShortcuts("D:\\Morvane", true, false, false);
  // Exactly one error is logged, and it names the icon file; each entry still loads, only without
  // an Icon key.
  ASSERT_EQ(logs.errors().size(), 1u);
  EXPECT_NE(logs.errors()[0].find("Playgate.png"), std::string::npos);
  for (const std::string& entry : {programs_, uninstaller_, desktop_}) {
    const testing_support::DesktopEntry read = testing_support::ReadDesktopEntry(entry);
    EXPECT_TRUE(read.loaded) << entry;
    EXPECT_EQ(ReadFile(entry).find("Icon="), std::string::npos) << entry;
  }
}

TEST_F(InstallShortcutsTest, WithEveryOptionClearedOnlyTheProgramsEntriesAreMadeOrReplaced) {
  // A foreign file and a stale programs entry: the run rewrites the stale one as a desktop entry
  // and leaves the foreign one untouched.
  fs::create_directories(menu_);
  testing_support::WriteFile(menu_ + "other.desktop", "kept");
  testing_support::WriteFile(programs_, "old entry");
  CreateInstallShortcuts("D:\\Morvane", false, false, false);
  EXPECT_NE(ReadFile(programs_).find("[Desktop Entry]"), std::string::npos);
  EXPECT_NE(ReadFile(uninstaller_).find("[Desktop Entry]"), std::string::npos);
  EXPECT_EQ(ReadFile(menu_ + "other.desktop"), "kept");
  EXPECT_FALSE(testing_support::PathPresent(desktop_));
  EXPECT_FALSE(testing_support::PathPresent(startup_));
}

// No Linux desktop offers the pin: the option is skipped with one plain line saying why, and is
// no error.
TEST_F(InstallShortcutsTest, TheTaskbarPinIsSkippedWithOnePlainLineSayingWhy) {
  for (const bool taskBar : {true, false}) {
    SCOPED_TRACE(taskBar);
    testing_support::CapturedLogs logs;
    CreateInstallShortcuts("D:\\Morvane", false, taskBar, false);
    EXPECT_TRUE(logs.errors().empty());
    std::vector<std::string> pinLines;
    for (const std::string& line : logs.normal()) {
      // Only lines with this substring are counted, so other normal lines don't change the count:
      // one when the pin was asked for, none otherwise.
      if (line.find("任务栏") != std::string::npos) pinLines.push_back(line);
    }
    ASSERT_EQ(pinLines.size(), taskBar ? 1u : 0u);
    if (taskBar) {
      EXPECT_NE(pinLines[0].find("跳过加入到任务栏: Linux桌面不提供"), std::string::npos);
    }
  }
}

TEST_F(InstallShortcutsTest, AShellLinkNeedsATargetAndTheShellsClass) {
  // Both an empty and a null target give 87 and make nothing.
  EXPECT_EQ(CreateShellLink("", work_.file("x.lnk").c_str(), 0, kPlain), 87);
  EXPECT_EQ(CreateShellLink(nullptr, work_.file("x.lnk").c_str(), 0, kPlain), 87);
  // Outside the shortcut folders ".lnk" is an ordinary name: a link there would be a file no
  // desktop reads, so it is refused.
  EXPECT_EQ(CreateShellLink("D:\\Morvane/Playgate.exe", "D:\\Morvane\\link.lnk", 0, kPlain),
            E_FAIL);
  EXPECT_FALSE(testing_support::PathPresent(work_.file("d/Morvane/link.lnk")));

  // Without the shell class, CreateShellLink returns REGDB_E_CLASSNOTREG; the class is made
  // available again right after CreateInstallShortcuts, before the checks.
  platform::SetShellLinkAvailable(false);
  testing_support::CapturedLogs logs;
  EXPECT_EQ(CreateShellLink("D:\\Morvane/Playgate.exe", "D:\\Morvane\\other.lnk", 0, kPlain),
            REGDB_E_CLASSNOTREG);
  CreateInstallShortcuts("D:\\Morvane", true, false, true);
  platform::SetShellLinkAvailable(true);
  // CreateInstallShortcuts leaves no desktop entry, and the failure shows up only as a normal log
  // line with this exact text.
  EXPECT_FALSE(testing_support::PathPresent(desktop_));
  const std::vector<std::string> lines = logs.normal();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "初始化CoCreateInstance失败 ！"), lines.end());
}

}  // namespace
