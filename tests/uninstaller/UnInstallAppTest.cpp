// The uninstaller's two starts: the first, run as a process, copies the program into the
// temporary folder and starts the copy with the install folder; the second, run here, opens
// its logs in the installation, switches the reports to the uninstaller's form and hands the
// window the folder. Both refuse a folder that is no installation.
#include "uninstaller/UnInstallApp.h"

#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "Common/files/FileHelpers.h"
#include "Common/files/InstallNames.h"
#include "Common/reports/PlaygateActionReport.h"
#include "Common/settings/OptSetFile.h"
#include "platform/os/process/Module.h"
#include "tests/support/CaptureLog.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FixedClock.h"
#include "tests/support/MountNamespace.h"
#include "tests/uninstaller/UninstallFixture.h"

namespace {

namespace fs = std::filesystem;
// Only turns a copy that never comes up into a failure; a loaded machine may take long.
constexpr int kCopyBoundMs = 120000;
using testing_support::PathPresent;
using testing_support::ReadFile;
using testing_support::WriteFile;
using uninstall_test::Subreaper;

class UnInstallAppTest : public uninstall_test::UninstallFixture {
 protected:
  ~UnInstallAppTest() override {
    CUnInstallApp::SetWindowRunner(nullptr);
    platform::SetModuleFilePath("");
  }

  static void SetEntry(const std::string& folder) { SetInstallLocation(REG_SZ, folder + '\0'); }

  // Runs the second start with these arguments after the program's name.
  BOOL Start(CUnInstallApp& app, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "Korvix_u.exe");
    argv_.clear();
    for (std::string& argument : arguments) argv_.push_back(argument.data());
    app.m_argc = static_cast<int>(argv_.size());
    app.m_argv = argv_.data();
    return app.InitInstance();
  }

  std::vector<char*> argv_;
};

TEST_F(UnInstallAppTest, TheFirstStartStartsACopyWithTheFolderAsItsOneArgument) {
  // An installation with a blank in its path, the uninstaller where the installer puts it.
  const std::string folder = Home("d/My Games/Morvane");
  fs::create_directories(folder + "/uninstall");
  WriteFile(folder + "/Playgate.exe", "launcher");
  const std::string uninstaller = folder + "/uninstall/uninstall.exe";
  fs::copy_file(UNINSTALL_TEST_HOST, uninstaller);
  SetEntry(folder);
  // A copy left by an earlier run is replaced.
  const std::string temp = Home(".local/share/Temp/~vesk.tmp");
  const std::string copy = temp + "/Korvix_u.exe";
  fs::create_directories(temp);
  WriteFile(copy, "an older copy");
  ASSERT_EQ(::chmod(copy.c_str(), 0644), 0);

  Subreaper subreaper;
  testing_support::ChildProcess first;
  ASSERT_TRUE(first.Start(uninstaller, {}));
  EXPECT_EQ(first.Wait(), 0);
  // The copy shares the first start's output and names itself there once it waits.
  const std::string prefix = "waiting to be ended: pid[";
  std::string line;
  do line = first.ReadLine(kCopyBoundMs);
  while (!line.empty() && line.rfind(prefix, 0) != 0);
  ASSERT_FALSE(line.empty()) << "the copy never came to wait";
  const int pid = std::atoi(line.c_str() + prefix.size());
  ASSERT_GT(pid, 0);
  EXPECT_EQ(testing_support::ProcessCommandLine(pid),
            (std::vector<std::string>{copy, folder + "\\"}));
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/cwd"), temp);
  EXPECT_EQ(GetFileMd5(copy.c_str()), GetFileMd5(UNINSTALL_TEST_HOST));
  EXPECT_EQ(testing_support::FileMode(copy) & 0111, 0111u);
  // The copy reads the installation's settings: it makes nothing beside itself.
  EXPECT_EQ(uninstall_test::Listing(temp), std::vector<std::string>{"Korvix_u.exe"});

  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The copy's logs are in the installation, named by the minute it started.
  std::vector<std::string> logs;
  for (const auto& entry : fs::directory_iterator(folder + "/Log"))
    logs.push_back(entry.path().filename());
  std::sort(logs.begin(), logs.end());
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_TRUE(std::regex_match(logs[0], std::regex("uninstallError_[0-9]{12}\\.log"))) << logs[0];
  EXPECT_TRUE(std::regex_match(logs[1], std::regex("uninstall_[0-9]{12}\\.log"))) << logs[1];
  EXPECT_NE(ReadFile(folder + "/Log/" + logs[1]).find("csUnInstallParam=" + folder + "\\"),
            std::string::npos);
}

TEST_F(UnInstallAppTest, TheFirstStartRefusesAFolderThatIsNoInstallation) {
  // A copy of the uninstaller run from the downloads folder, no entry: that folder would be it.
  fs::create_directories(Home("Downloads"));
  WriteFile(Home("Downloads/Playgate.exe"), "a download");
  platform::SetModuleFilePath(Home("Downloads/uninstall.exe"));
  CUnInstallApp app;
  testing_support::CapturedLogs logs;
  EXPECT_FALSE(app.StartCopy());
  // An entry naming a folder without the programs is passed over, and its own folder refused.
  fs::create_directories(Home("d/Photos"));
  WriteFile(Home("d/Photos/holiday.jpg"), "photo");
  SetEntry("D:\\Photos");
  EXPECT_FALSE(app.StartCopy());
  EXPECT_FALSE(PathPresent(Home(".local/share/Temp")));
  ASSERT_EQ(logs.errors().size(), 3u);
  EXPECT_NE(logs.errors()[0].find("卸载目录无效: "), std::string::npos);
  EXPECT_NE(logs.errors()[1].find("卸载信息所指目录不是完整的安装, 不予卸载: D:\\Photos"),
            std::string::npos);
  EXPECT_NE(logs.errors()[2].find("卸载目录无效: "), std::string::npos);
  EXPECT_EQ(ReadFile(Home("d/Photos/holiday.jpg")), "photo");
}

TEST_F(UnInstallAppTest, AFirstStartThatCannotMakeItsCopyShowsTheErrorBox) {
  Install();
  SetEntry(Installed());
  const std::string temp = Home(".local/share/Temp");
  const std::string copy = temp + "/~vesk.tmp/Korvix_u.exe";
  testing_support::TempDir users;
  WriteFile(users.file("note.txt"), "someone's");
  const struct {
    const char* label;
    std::string inTheWay;  // what stands where a folder or the copy belongs
    std::string logged;    // the line that says why, besides the copy's own
  } kCases[] = {
      // A folder holds the copy's name; it is the user's and stays.
      {"a folder at the copy's name", copy, ""},
      // The copy and what it makes are never written through a link into the user's folder.
      {"the temporary folder is a link", temp + "/~vesk.tmp", "跳过链接: " + temp + "/~vesk.tmp"},
      {"its parent is a link", temp, "跳过链接: " + temp},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(temp);
    fs::create_directories(fs::path(c.inTheWay).parent_path());
    if (c.inTheWay == copy) {
      fs::create_directories(copy);
      WriteFile(copy + "/note.txt", "someone's");
    } else {
      fs::create_directory_symlink(users.path(), c.inTheWay);
    }
    boxTexts_.clear();
    CUnInstallApp app;
    testing_support::CapturedLogs logs;
    EXPECT_FALSE(app.StartCopy());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"卸载程序启动失败"});
    const std::vector<std::string> errors = logs.errors();
    for (const std::string& line : {"复制卸载程序失败: " + copy, c.logged})
      EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [&](const std::string& error) {
        return error.find(line) != std::string::npos;
      })) << line;
    EXPECT_EQ(uninstall_test::Listing(users.path()), std::vector<std::string>{"note.txt"});
    EXPECT_EQ(ReadFile(users.file("note.txt")), "someone's");
    EXPECT_TRUE(PathPresent(Installed("Playgate.exe")));
  }
}

CUninstallWnd* g_window = nullptr;

TEST_F(UnInstallAppTest, TheSecondStartOpensItsLogsInTheInstallationAndShowsTheWindow) {
  Install();
  UseConfigRow();
  testing_support::FixedClock clock(2024, 1, 2, 3, 4, 5);
  CPlaygateActionReport::GetInstance().SetSendStartVer(true);
  CUnInstallApp::SetWindowRunner([](CUninstallWnd& window) {
    g_window = &window;
    window.InitConfig();
    CPlaygateActionReport::GetInstance().ReportUninstallShown();
    // Closed at once: the removal still runs, and the program's exit waits for it.
    EXPECT_TRUE(window.StartUninstall());
  });
  CUnInstallApp app;
  EXPECT_FALSE(Start(app, {reinterpret_cast<const char*>(u8"D:\\Morvane\\"), "extra", "ignored"}));
  ASSERT_NE(g_window, nullptr);
  EXPECT_EQ(app.GetUninstallWindow(), g_window);
  EXPECT_STREQ(g_window->GetInstallFolder().c_str(), "D:\\Morvane\\");
  EXPECT_STREQ(OptSetFile::GetInstance()->GetBaseFolder().c_str(), "D:\\Morvane\\");
  app.ExitInstance();
  g_window = nullptr;

  EXPECT_EQ(app.GetUninstallWindow()->GetProgress(), 100);
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(Installed()))
    left.push_back(fs::relative(entry.path(), Installed()).string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"Log", "Log/uninstallError_202401020304.log",
                                            "Log/uninstall_202401020304.log"}));
  EXPECT_NE(
      ReadFile(Installed("Log/uninstall_202401020304.log")).find("csUnInstallParam=D:\\Morvane\\"),
      std::string::npos);
  const auto reports = Reports();
  ASSERT_EQ(reports.size(), 2u);  // 17 and 18, in whichever order they arrived
  for (const auto& fields : reports)
    for (const auto& field : fields) EXPECT_NE(field.first, "startver");
}

TEST_F(UnInstallAppTest, TheSecondStartRefusesAnArgumentItCannotHoldOrThatIsNoInstallation) {
  Install();
  static bool shown;
  shown = false;
  CUnInstallApp::SetWindowRunner([](CUninstallWnd&) { shown = true; });
  testing_support::CapturedLogs logs;
  CUnInstallApp app;
  for (const char* argument : {reinterpret_cast<const char*>(u8"D:\\Morvane\\\U0001F600\\..\\"),
                               "D:\\Morvane\\Trunk\\", "D:\\"}) {
    EXPECT_FALSE(Start(app, {argument}));
  }
  EXPECT_FALSE(shown);
  EXPECT_EQ(app.GetUninstallWindow(), nullptr);
  EXPECT_FALSE(PathPresent(Installed("Log")));
  EXPECT_FALSE(PathPresent(Installed("Trunk/Log")));
  EXPECT_EQ(logs.errors().size(), 3u);
  app.ExitInstance();
}

// The uninstaller reads the installation's settings and writes nothing into what it removes: a
// folder of the user's bound at "Resources" keeps its settings, which name no game process (the
// launcher never ran), byte for byte through the whole second start.
TEST_F(UnInstallAppTest, TheSecondStartWritesNothingIntoTheSettingsItReads) {
  Install();
  UseConfigRow();
  const std::string settings = Installed("Resources/OptSet.ini");
  ASSERT_TRUE(WritePrivateProfileStringA("GameProgresName", nullptr, nullptr, settings.c_str()));
  const std::string user = Home("user");
  fs::create_directories(user);
  fs::copy_file(settings, user + "/OptSet.ini");
  const std::string bytes = ReadFile(user + "/OptSet.ini");
  const std::string skip = testing_support::RunInPrivateMountNamespace([&] {
    ASSERT_EQ(::mount(user.c_str(), Installed("Resources").c_str(), nullptr, MS_BIND, nullptr), 0)
        << std::strerror(errno);
    CUnInstallApp::SetWindowRunner([](CUninstallWnd& window) {
      EXPECT_TRUE(window.InitConfig());
      CPlaygateActionReport::GetInstance().ReportUninstallShown();
      EXPECT_TRUE(window.StartUninstall());
    });
    CUnInstallApp app;
    EXPECT_FALSE(Start(app, {"D:\\Morvane\\"}));
    app.ExitInstance();
    EXPECT_EQ(app.GetUninstallWindow()->GetProgress(), 100);
    EXPECT_EQ(uninstall_test::Listing(user), std::vector<std::string>{"OptSet.ini"});
    EXPECT_EQ(ReadFile(user + "/OptSet.ini"), bytes);
    ASSERT_EQ(::umount(Installed("Resources").c_str()), 0) << std::strerror(errno);
  });
  if (!skip.empty()) GTEST_SKIP() << skip;
}

TEST_F(UnInstallAppTest, TheTemporaryFolderIsInTheLocalDataFolder) {
  EXPECT_EQ(CUnInstallApp::GetTempFolder().c_str(), Home(".local/share/Temp/~vesk.tmp"));
}

}  // namespace
