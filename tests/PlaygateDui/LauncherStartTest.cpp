// The launcher's start-up and exit as a process: logs, settings, game folder, failures that
// stop it, and the BitTorrent kernel calls.
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "PlaygateDui/PlaygateResources.h"
#include "tests/PlaygateDui/LauncherProcess.h"
#include "tests/support/MountNamespace.h"
#include "tests/support/SkinFixture.h"

namespace launcher_test {
namespace {

namespace res = playgate_resources;

using testing_support::PathPresent;
using testing_support::ReadFile;
using testing_support::WriteFile;

TEST_F(LauncherTest, StartsWithDatedLogsAndTheTemplateCopiedIntoTheSettings) {
  // A hand-edited row choice does not survive a start.
  std::filesystem::create_directories(file("Resources"));
  WriteFile(file("Resources/OptSet.ini"), "[VersionInfo]\r\nVerType=7\r\n[TGC]\r\ncode=00\r\n");
  Launcher launcher;
  ASSERT_TRUE(StartReady(launcher));
  EXPECT_EQ(Stop(launcher), 0);

  EXPECT_FALSE(PathPresent(file("Resources/optSetTemp.ini")));
  const std::string ini = settings();
  for (const char* line : {"VerType=1\r\n", "VerNo=2.5.0.1\r\n", "0=800*600\r\n", "2=1024*768\r\n",
                           "ProgresName=MGame\r\n", "Path0=Trunk\r\n", "DownLoad=", "code=00\r\n"})
    EXPECT_NE(ini.find(line), std::string::npos) << line << " in\n" << ini;
  EXPECT_EQ(ini.find("\r\n1="), std::string::npos) << "an empty ratio is not copied";
  EXPECT_EQ(ini.find("[StartupSet]"), std::string::npos);

  const std::string log = normalLog();
  for (const char* text : {"加载资源文件CSV成功", "加载资源文件INI成功", "Playgate ready: pid[",
                           "Main window closing"})
    EXPECT_NE(log.find(text), std::string::npos) << text;
  EXPECT_TRUE(PathPresent(file("Log/PlaygateError_202603050708.log")));
}

// The stored folder of the row in use ("Path%d", the row's rank by id) decides the game folder.
TEST_F(LauncherTest, GameFolderFromTheSettings) {
  struct Case {
    const char* stored;  // null: no key
    std::string expected;
  };
  const std::vector<Case> cases = {
      {nullptr, app_ + "/Trunk"},       {"  ", app_ + "/Trunk"},
      {"D:\\Games\\M", "D:\\Games\\M"}, {"/opt/games/M", "/opt/games/M"},
      {"Games/M", app_ + "/Games/M"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "(absent)");
    std::filesystem::create_directories(file("Resources"));
    WriteFile(file("Resources/OptSet.ini"),
              c.stored ? std::string("[GameLoadPath]\r\nPath0=") + c.stored + "\r\n" : "");
    Launcher launcher;
    ASSERT_TRUE(StartReady(launcher));
    EXPECT_EQ(launcher.Count("游戏目录:[" + c.expected + "]"), 1);
    EXPECT_EQ(Stop(launcher), 0);
    if (c.expected == app_ + "/Trunk") {
      EXPECT_NE(settings().find("Path0=Trunk\r\n"), std::string::npos);
    }
  }
}

TEST_F(LauncherTest, InstalledVersionComesThroughTheDriveTable) {
  std::filesystem::create_directories(home_ + "/Games/M/VersionFile");
  WriteFile(home_ + "/Games/M/VersionFile/VersionNum.bin", "1.2.3.4");
  std::filesystem::create_directories(file("Resources"));
  WriteFile(file("Resources/OptSet.ini"), "[GameLoadPath]\r\nPath2=D:\\Games\\M\r\n");
  UseTemplate("[VersionInfo]\r\nVerType=5\r\nVerNo=2.5.0.1\r\n");  // id 5 ranks third
  Launcher launcher;
  ASSERT_TRUE(StartReady(launcher));
  EXPECT_EQ(launcher.Count("游戏目录:[D:\\Games\\M] 游戏版本:[1.2.3.4]"), 1);
  EXPECT_EQ(Stop(launcher), 0);
}

// Without a usable row the launcher stops silently; the error log says why.
TEST_F(LauncherTest, NoTableOrNoRowStopsStartUpWithItsLine) {
  struct Case {
    const char* name;
    std::string resources;  // empty: the template of a row the table lacks
    const char* line;
  };
  const std::string noRow = root_.file("norow.ini");
  WriteFile(noRow, "[VersionInfo]\r\nVerType=9\r\n");
  const std::vector<Case> cases = {
      {"no table", ResourceOverride(res::kConfigTableType, res::kConfigTableId),
       "加载资源文件CSV失败"},
      {"no row", "", "没有VerType[9]对应的配置行"},
      {"no template", ResourceOverride(res::kSettingsTemplateType, res::kSettingsTemplateId),
       "加载资源文件INI失败"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetEnv("MORVANE_TEST_RESOURCES",
           !c.resources.empty()
               ? c.resources
               : ResourceOverride(res::kSettingsTemplateType, res::kSettingsTemplateId) + noRow);
    std::filesystem::remove_all(file("Log"));
    Launcher launcher;
    ASSERT_TRUE(launcher.Start(program()));
    launcher.ReadToEnd();
    EXPECT_EQ(launcher.Wait(), 0);
    EXPECT_EQ(launcher.Count("Playgate ready"), 0);
    EXPECT_NE(errorLog().find(c.line), std::string::npos) << errorLog();
    EXPECT_NE(errorLog().find("CPlaygateDuiApp::InitConfigInfo"), std::string::npos);
    EXPECT_EQ(calls(), "");
  }
}

// The settings template is written and deleted in the settings folder itself: a link or a
// mount point (a bind mount of the same file system too) standing for that folder holds the
// user's own files, which stay as they are; the launcher stops with its line.
TEST_F(LauncherTest, TheTemplateGoesThroughNoLinkOrMountPointAtTheSettingsFolder) {
  const std::string user = root_.file("user");
  for (const bool mounted : {false, true}) {
    SCOPED_TRACE(mounted ? "a mount point" : "a link");
    std::filesystem::remove_all(user);
    std::filesystem::remove_all(file("Resources"));
    std::filesystem::remove_all(file("Log"));
    std::filesystem::create_directories(user);
    WriteFile(user + "/optSetTemp.ini", "the user's");
    const std::string skip = testing_support::RunInPrivateMountNamespace([&] {
      if (mounted) {
        std::filesystem::create_directories(file("Resources"));
        ASSERT_EQ(::mount(user.c_str(), file("Resources").c_str(), nullptr, MS_BIND, nullptr), 0)
            << std::strerror(errno);
      } else {
        std::filesystem::create_directory_symlink(user, file("Resources"));
      }
      Launcher launcher;
      ASSERT_TRUE(launcher.Start(program()));
      launcher.ReadToEnd();
      // One that came up all the same is ended here.
      if (launcher.Count("Playgate ready") == 0) {
        EXPECT_EQ(launcher.Wait(), 0);
      } else {
        ADD_FAILURE() << "the launcher came up";
        Stop(launcher);
      }
      EXPECT_NE(errorLog().find(mounted ? "设置目录是挂载点" : "设置目录是链接"), std::string::npos)
          << errorLog();
      EXPECT_EQ(ReadFile(user + "/optSetTemp.ini"), "the user's");
      if (mounted) {
        ASSERT_EQ(::umount(file("Resources").c_str()), 0) << std::strerror(errno);
      }
    });
    if (!skip.empty()) GTEST_SKIP() << skip;
    EXPECT_EQ(ReadFile(user + "/optSetTemp.ini"), "the user's");
  }
}

// A FIFO in place of the settings file is no settings file: the launcher neither waits on it
// nor writes into it; it comes up on its defaults and its error log names the file.
TEST_F(LauncherTest, AFifoInPlaceOfTheSettingsFileIsNamedAndNeverWaitedOn) {
  std::filesystem::create_directories(file("Resources"));
  ASSERT_EQ(::mkfifo(file("Resources/OptSet.ini").c_str(), 0600), 0);
  Launcher launcher;
  ASSERT_TRUE(StartReady(launcher)) << launcher.Transcript();
  EXPECT_EQ(Stop(launcher), 0);
  EXPECT_NE(errorLog().find("Resources/OptSet.ini"), std::string::npos) << errorLog();
  struct stat st {};
  EXPECT_EQ(::lstat(file("Resources/OptSet.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(LauncherTest, AMainWindowThatCannotBeBuiltEndsTheLauncherWithCodeOne) {
  const std::string noLayout = root_.file("nolayout.zip");
  WriteFile(noLayout, testing_support::MakeZip({{"splash.xml", "<Window/>"}}));
  const std::string notZip = root_.file("notzip.zip");
  WriteFile(notZip, "not a zip at all");
  const struct {
    const char* name;
    std::string resources;
    const char* line;
  } cases[] = {
      {"no package", ResourceOverride(res::kSkinZipType, res::kSkinZipId),
       "加载资源文件失败 [main.xml]: no skin package"},
      {"no layout", ResourceOverride(res::kSkinZipType, res::kSkinZipId) + noLayout,
       "加载资源文件失败 [main.xml]: no entry main.xml"},
      {"refused package", ResourceOverride(res::kSkinZipType, res::kSkinZipId) + notZip,
       "skin package refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetEnv("MORVANE_TEST_RESOURCES", c.resources);
    std::filesystem::remove_all(file("Log"));
    Launcher launcher;
    ASSERT_TRUE(launcher.Start(program(), true));
    launcher.ReadToEnd();
    EXPECT_EQ(launcher.Wait(), 1);
    EXPECT_EQ(launcher.Count("Playgate ready"), 0);
    // The system message box, without a display, is a line on standard error.
    EXPECT_EQ(launcher.Count(reinterpret_cast<const char*>(u8"Morvane: 加载资源文件失败")), 1);
    EXPECT_NE(errorLog().find(c.line), std::string::npos) << errorLog();
  }
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// The module logs the firewall rule's name as UTF-8.
const std::string kRuleUtf8 = reinterpret_cast<const char*>(u8"点量BT内核");

TEST_F(LauncherTest, KernelStartsWithItsRecordAndShutsDownLast) {
  struct Case {
    const char* dlmode;  // "dlmode.ini" type, null: no file
    const char* record;
  };
  const std::vector<Case> cases = {
      {nullptr, "01000000 01000000 01000000 00000000 00000000 3223 4623"},
      {"2", "01000000 01000000 01000000 01000000 00000000 3223 4623"},
      {"3", "01000000 01000000 01000000 00000000 00000000 3223 4623"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dlmode ? c.dlmode : "(none)");
    std::filesystem::remove(file("DLBT.calls"));
    std::filesystem::remove(file("dlmode.ini"));
    if (c.dlmode)
      WriteFile(file("dlmode.ini"), std::string("[dlMode]\r\ntype=") + c.dlmode + "\r\n");
    Launcher launcher;
    ASSERT_TRUE(StartReady(launcher));
    EXPECT_EQ(Stop(launcher), 0);
    const std::vector<std::string> expected = {
        "DLBT_AddAppToWindowsXPFirewall " + program() + " | " + kRuleUtf8,
        std::string("DLBT_Startup ") + c.record,
        "DLBT_DHT_Start 0",
        "DLBT_SetMaxHalfOpenConnection 30",
        "DLBT_SetEncryptSetting 2 3",
        "DLBT_Shutdown",
    };
    EXPECT_EQ(Lines(calls()), expected);
  }
}

TEST_F(LauncherTest, SwitchOffStartsNoKernelAndShutsNothingDown) {
  UseTemplate("[VersionInfo]\r\nVerType=2\r\nVerNo=2.5.0.1\r\n");
  Launcher launcher;
  ASSERT_TRUE(StartReady(launcher));
  EXPECT_EQ(Stop(launcher), 0);
  EXPECT_FALSE(PathPresent(file("DLBT.calls")));
  EXPECT_NE(normalLog().find("Main window closing"), std::string::npos);
}

// A module the launcher cannot load stops only the kernel: the window still comes, and at
// exit nothing is shut down.
TEST_F(LauncherTest, UnloadableModuleLeavesTheKernelOff) {
  WriteFile(module(), "not a module");
  SetEnv("MORVANE_TEST_FAULTS", "Rename:DLBT.dll");  // keeps the repair from replacing it
  Launcher launcher;
  ASSERT_TRUE(StartReady(launcher));
  EXPECT_EQ(Stop(launcher), 0);
  EXPECT_NE(errorLog().find("CPlaygateDuiApp::StartP2pKernel"), std::string::npos);
  EXPECT_EQ(ReadFile(module()), "not a module");
}

}  // namespace
}  // namespace launcher_test
