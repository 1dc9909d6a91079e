// The installer and the uninstaller together, headless: an installation made by the installer
// carries the built uninstaller, whose first start, run from its menu entry as a desktop runs
// it, restarts from its temporary copy with that installation's folder; the second start with
// that argument then removes what the installer made and nothing else, menu folders included.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "Common/files/InstallNames.h"
#include "Common/reports/PlaygateActionReport.h"
#include "DuiKit/DuiMessageDlg.h"
#include "OutfitterDui/DuiInstallProgressDlg.h"
#include "OutfitterDui/DuiInstallSetDlg.h"
#include "OutfitterDui/InstallThread.h"
#include "OutfitterDui/OutfitterDui.h"
#include "OutfitterDui/OutfitterResources.h"
#include "platform/os/process/Module.h"
#include "platform/os/process/Resource.h"
#include "platform/skin/UIButton.h"
#include "platform/skin/UIManager.h"
#include "platform/window/HeadlessBackend.h"
#include "platform/window/WinUser.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DesktopEntryReader.h"
#include "tests/support/DriveTable.h"
#include "tests/support/Eventually.h"
#include "tests/support/SkinFixture.h"
#include "tests/uninstaller/UninstallFixture.h"
#include "uninstaller/UnInstallApp.h"
#include "uninstaller/UninstallWnd.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;
using uninstall_test::RegistryKeyExists;

constexpr long long kGiB = 1LL << 30;
constexpr auto kBound = std::chrono::seconds(30);

// Whether a running process was started from this file.
bool ProgramRuns(const std::string& program) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::error_code error;
    if (fs::read_symlink(entry.path() / "exe", error) == program) return true;
  }
  return false;
}

// The installer's run as a user clicks it: the agreement ticked, the default folder taken;
// any message box is a failure of the test.
void InstallWithTheInstaller(const std::string& reportUrl, std::vector<std::string>* boxes) {
  platform::skin::SetModalRunHook([&](CWindowWnd& window) {
    if (auto* box = dynamic_cast<DuiMessageDlg*>(&window)) {
      boxes->push_back("box");
      box->Close(1);
    } else if (auto* options = dynamic_cast<DuiInstallSetDlg*>(&window)) {
      CPlaygateActionReport::GetInstance().SetReportAddress(reportUrl.c_str());
      dynamic_cast<COptionUI*>(
          dynamic_cast<WindowImplBase&>(window).GetPaintManager().FindControl("OptionAgree"))
          ->Selected(true);
      options->StartInstall();
    } else if (dynamic_cast<DuiInstallProgressDlg*>(&window) != nullptr) {
      const HWND hwnd = window.GetHWND();
      // Hidden once the launcher started; a second later it closes itself.
      EXPECT_TRUE(platform::window::PumpMessages([&] { return !IsWindowVisible(hwnd); }, kBound));
      platform::window::HeadlessBackend::Instance().advanceClock(1000);
    }
  });
  {
    COutfitterDuiApp installer;
    installer.m_installSize.needed = kDefaultInstallBytes;
    EXPECT_FALSE(installer.InitInstance());
    installer.ExitInstance();
    InstallThread::WaitForRun();
  }
  platform::skin::SetModalRunHook(nullptr);
  CPaintManagerUI::SetResourceZip(nullptr, 0);
}

// The uninstall window as a user meets it: the uninstall button, then the done screen's.
void ClickThrough(CUninstallWnd& window) {
  ASSERT_TRUE(window.Create("uninstall.exe", "Brannoc游戏",
                            WS_SYSMENU | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, RECT{0, 0, 0, 0}));
  window.ShowWindow(SW_SHOW);
  CPaintManagerUI& pm = window.GetPaintManager();
  uninstall_test::ClickControl(pm, "BtnUinstall");
  window.WaitForRemoval();
  ASSERT_TRUE(platform::window::PumpMessages(
      [&] {
        if (pm.FindControl("VerticalLayoutUI1")->GetBkImage() == "v7_qdq_xz_dl3.png") return true;
        platform::window::HeadlessBackend::Instance().advanceClock(30);
        return false;
      },
      kBound));
  uninstall_test::ClickControl(pm, "BtnUinstall");
  EXPECT_TRUE(platform::window::PumpMessages(
      [] {
        MSG msg;
        return PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
      },
      kBound));
}

class InstalledUninstallerTest : public uninstall_test::UninstallFixture {
 protected:
  ~InstalledUninstallerTest() override {
    CUnInstallApp::SetWindowRunner(nullptr);
    platform::SetModuleFilePath("");
  }
};

TEST_F(InstalledUninstallerTest, TheInstallersUninstallerRemovesThatInstallation) {
  // D: has room for the game, C: has not: the installer takes "D:\Morvane".
  testing_support::ScopedDriveTable drives(
      {{'C', "/", DRIVE_FIXED, kGiB}, {'D', Home("d"), DRIVE_FIXED, 30 * kGiB}});
  const std::string installer = Home("Downloads");
  fs::create_directories(installer);
  WriteFile(installer + "/notes.txt", "mine");
  platform::SetModuleFilePath(installer + "/Outfitter_7788");
  WriteFile(installer + "/Morvan_Game_1.zip",
            testing_support::MakeZip({{"data/one.txt", "first"}}));
  platform::ScopedResource bitTorrent(outfitter_resources::kBtModuleType,
                                      outfitter_resources::kBtModuleId, "bittorrent module");
  platform::ScopedResource launcher(outfitter_resources::kLauncherType,
                                    outfitter_resources::kLauncherId,
                                    ReadFile(MORVANE_LAUNCHER_STUB));
  platform::ScopedResource uninstaller(outfitter_resources::kUninstallerType,
                                       outfitter_resources::kUninstallerId,
                                       ReadFile(UNINSTALL_PROGRAM));
  platform::ScopedResource archives(outfitter_resources::kArchiveModuleType,
                                    outfitter_resources::kArchiveModuleId,
                                    ReadFile(ARCHIVE_MODULE_PATH));
  uninstall_test::MakeKey("Software\\Other");
  const std::vector<std::string> before = uninstall_test::Listing(Home());

  std::vector<std::string> boxes;
  InstallWithTheInstaller(server_.Url("/report"), &boxes);
  EXPECT_TRUE(boxes.empty());
  const std::string program = Installed("uninstall/uninstall.exe");
  ASSERT_EQ(ReadFile(program), ReadFile(UNINSTALL_PROGRAM));
  EXPECT_EQ(testing_support::FileMode(program) & 0777, 0755u);
  ASSERT_EQ(ReadFile(Installed("Trunk/data/one.txt")), "first");
  ASSERT_TRUE(RegistryKeyExists(kUninstallKey));
  // The launcher the installer started has ended (a running launcher stops the removal).
  ASSERT_TRUE(
      testing_support::Eventually([&] { return !ProgramRuns(Installed("Playgate.exe")); }, kBound));

  // The entry as the program sees it: the drive table here is the test's own.
  SetInstallLocation(REG_SZ, Installed() + '\0');
  uninstall_test::Subreaper subreaper;
  // The first start comes from the uninstaller's menu entry, as a desktop starts it.
  const std::string entry = Home(".local/share/applications/") +
                            testing_support::U8(u8"Brannoc游戏/Morvane/卸载Morvane.desktop");
  std::string failure;
  EXPECT_EQ(testing_support::RunDesktopEntry(entry, &failure), 0) << failure;
  const std::string copyPath = Home(".local/share/Temp/~vesk.tmp/Korvix_u.exe");
  const int copy = uninstall_test::FindProcess(copyPath);
  ASSERT_NE(copy, 0);
  const std::vector<std::string> arguments = testing_support::ProcessCommandLine(copy);
  // Without a display nobody can click the copy's window: the test ends it and runs the
  // second start here with the copy's own argument.
  ASSERT_EQ(::kill(copy, SIGKILL), 0);
  ASSERT_EQ(::waitpid(copy, nullptr, 0), copy);
  ASSERT_EQ(arguments, (std::vector<std::string>{copyPath, Installed() + "\\"}));
  fs::remove_all(Installed("Log"));  // the copy's logs, opened before it was ended

  CUnInstallApp::SetWindowRunner(&ClickThrough);
  {
    CUnInstallApp app;
    std::vector<char*> argv{const_cast<char*>("Korvix_u.exe"),
                            const_cast<char*>(arguments[1].c_str())};
    app.m_argc = 2;
    app.m_argv = argv.data();
    EXPECT_FALSE(app.InitInstance());
    ASSERT_NE(app.GetUninstallWindow(), nullptr);
    EXPECT_EQ(app.GetUninstallWindow()->GetProgress(), 100);
    app.ExitInstance();
  }

  // Of the installation only the uninstaller's two logs stay; entry, keys and shortcuts went.
  EXPECT_FALSE(RegistryKeyExists(kUninstallKey));
  EXPECT_TRUE(RegistryKeyExists("Software\\Other"));
  const std::vector<std::string> after = uninstall_test::Listing(Home());
  std::vector<std::string> went, came;
  std::set_difference(before.begin(), before.end(), after.begin(), after.end(),
                      std::back_inserter(went));
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                      std::back_inserter(came));
  EXPECT_EQ(went, std::vector<std::string>{});
  const auto logs = std::remove_if(came.begin(), came.end(), [](const std::string& path) {
    return path.rfind("d/Morvane/Log/", 0) == 0;
  });
  EXPECT_EQ(came.end() - logs, 2);
  came.erase(logs, came.end());
  // The shell folders the shortcuts were made in stay, not the product's menu folders; and
  // the temporary folder with the installer's template and the uninstaller's copy.
  EXPECT_EQ(came, (std::vector<std::string>{
                      ".config/autostart", ".local", ".local/share", ".local/share/Temp",
                      ".local/share/Temp/~vesk.tmp", ".local/share/Temp/~vesk.tmp/Korvix_u.exe",
                      ".local/share/Temp/~vesk.tmp/Resources",
                      ".local/share/Temp/~vesk.tmp/Resources/optSetTemp.ini",
                      ".local/share/applications", "Desktop", "d/Morvane", "d/Morvane/Log"}));
}

}  // namespace
