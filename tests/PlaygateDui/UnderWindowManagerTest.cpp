// The launcher's main window under a real window manager (the Xvfb fixture with openbox; skipped
// without a display) and no tray host: what the window manager keeps of it, read back from the X
// server, and screenshots of the screen and of the window as the screen shows it.
#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Common/WindowMessages.h"
#include "PlaygateDui/DuiMainDlg.h"
#include "PlaygateDui/DuiSetupDlg.h"
#include "platform/skin/SkinPackage.h"
#include "platform/window/GtkBackend.h"
#include "platform/window/ShellNotify.h"
#include "tests/PlaygateDui/LauncherWindowTest.h"
#include "tests/PlaygateDui/MainWindowTest.h"
#include "tests/support/Eventually.h"
#include "tests/support/GamePublisher.h"
#include "tests/support/ManagedDisplay.h"
#include "tests/support/ScreenDriver.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::ScreenDriver;

constexpr const char* kShots = MORVANE_SCREENSHOT_DIR "/xvfb-wm";
constexpr long kNormalState = 1;
constexpr long kIconicState = 3;
// Where the main button stands in the main window.
constexpr POINT kOperate{852 + 10, 484};

class LauncherUnderWindowManager : public launcher_window_test::LauncherWindowTest,
                                   protected launcher_window_test::MainWindowParts {
 protected:
  void SetUp() override {
    if (!platform::window::GtkDisplayStarted())
      GTEST_SKIP() << "runs on the Xvfb fixture with openbox only";
    LauncherWindowTest::SetUp();
    ASSERT_TRUE(x.open());
    std::filesystem::create_directories(kShots);
    StartMainWindowParts();
    if (HasFatalFailure()) return;
    server.ServeBytes("/res/l/version.txt", launcher_window_test::kOwnVersion);
    publisher.Publish("1.0.5",
                      {{"Base", "1", {{"Data/a.bin", std::string(5000, 'a'), "", ""}}, false}});
  }
  void TearDown() override {
    if (IsSkipped()) return;
    StopMainWindow(main);
    LauncherWindowTest::TearDown();
  }

  // The main window with its splash, until the game is found current and the window shows.
  HWND OpenReadyToPlay() {
    main = std::make_unique<DuiMainDlg>(app.State(), Row(), app.GetBtLibrary(),
                                        app.GetTorrentLibrary());
    if (main->Create(nullptr, "Morvane", launcher_window_test::kMainStyle, 0x100) == nullptr)
      return nullptr;
    const HWND hwnd = main->GetHWND();
    EXPECT_TRUE(ScreenDriver::WaitFor([&] {
      return main->GetButtonState() == ButtonPlay && main->GetSplashWindow() == nullptr &&
             x.wmState(hwnd) == kNormalState;
    }));
    return hwnd;
  }
  void ShootScreen(const std::string& name) {
    EXPECT_TRUE(x.saveScreen(kShots + ("/" + name))) << name;
  }
  // The window as the screen shows it shows the main button's picture.
  void ExpectOnScreen(HWND hwnd, const std::string& name) {
    cairo_surface_t* shot = nullptr;
    ASSERT_TRUE(testing_support::CaptureWindow(*screen, hwnd, kShots, name, &shot)) << name;
    HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(135), "ZIPRES");
    const auto skin = platform::skin::SkinPackage::Open(LockResource(LoadResource(nullptr, found)),
                                                        SizeofResource(nullptr, found));
    ASSERT_NE(skin, nullptr);
    const testing_support::ImageMatch match =
        testing_support::MatchImage(shot, kOperate, skin->Image("main_btn_start_normal.png"));
    EXPECT_GT(match.opaque, 0);
    EXPECT_EQ(match.differing, 0) << name;
    cairo_surface_destroy(shot);
  }

  testing_support::ManagedDisplay x;
  std::unique_ptr<ScreenDriver> screen = testing_support::MakeScreenDriver();
  testing_support::GamePublisher publisher{server};
  std::unique_ptr<DuiMainDlg> main;
};

// With "hide after game start" and no tray host the hidden launcher could never come back, not
// even after the game ended: it is minimised instead, and its task bar entry restores it.
TEST_F(LauncherUnderWindowManager, WithoutATrayTheGameStartMinimisesItAndTheTaskBarBringsItBack) {
  app.State().startupSettings.hideAfterGameLaunch = 1;
  const HWND hwnd = OpenReadyToPlay();
  ASSERT_NE(hwnd, nullptr);
  ASSERT_FALSE(platform::window::TrayIconShown(hwnd, 128)) << "no tray host runs here";
  std::filesystem::create_directories(dir.path() + "/Trunk");
  std::filesystem::copy_file(MORVANE_TEST_GAME, dir.path() + "/Trunk/MGame.exe");

  PostMessage(hwnd, WM_JS_START_GAME, 0, 0);
  ASSERT_TRUE(ScreenDriver::WaitFor([&] { return x.wmState(hwnd) == kIconicState; }));
  // The game runs as a process of its own: nothing of the window hears of its record.
  EXPECT_TRUE(testing_support::Eventually(
      [&] { return testing_support::PathPresent(dir.file("record/ready")); }));
  EXPECT_TRUE(IsIconic(hwnd));
  EXPECT_TRUE(IsWindowVisible(hwnd)) << "minimised, not hidden";
  ShootScreen("launcher_minimised_at_game_start.png");

  x.activateFromTaskbar(hwnd);
  ASSERT_TRUE(ScreenDriver::WaitFor([&] { return !IsIconic(hwnd); }));
  EXPECT_EQ(x.wmState(hwnd), kNormalState);
  ExpectOnScreen(hwnd, "launcher_back_from_the_task_bar.png");
  ShootScreen("launcher_back_from_the_task_bar_screen.png");
}

// The settings window runs modally over the main window: the window manager holds it as the
// main window's modal transient, out of the task bar; the tray asking again opens no second one.
TEST_F(LauncherUnderWindowManager, TheSettingsAreTheMainWindowsModalTransient) {
  const HWND hwnd = OpenReadyToPlay();
  ASSERT_NE(hwnd, nullptr);
  std::vector<HWND> runs;
  platform::skin::SetModalRunHook([&](CWindowWnd& w) {
    runs.push_back(w.GetHWND());
    const HWND settings = w.GetHWND();
    if (dynamic_cast<DuiSetupDlg*>(&w) == nullptr || runs.size() > 1) {
      DestroyWindow(settings);
      return;
    }
    EXPECT_TRUE(ScreenDriver::WaitFor([&] { return x.wmState(settings) == kNormalState; }));
    EXPECT_EQ(x.transientFor(settings), platform::window::GtkWindowXid(hwnd));
    EXPECT_TRUE(x.hasNetWmState(settings, "_NET_WM_STATE_MODAL"));
    EXPECT_TRUE(x.hasNetWmState(settings, "_NET_WM_STATE_SKIP_TASKBAR"));
    EXPECT_FALSE(x.hasNetWmState(hwnd, "_NET_WM_STATE_SKIP_TASKBAR"));
    PostMessage(hwnd, WM_DIALOG_REPLY, ReplyTrayMenu, 2);
    testing_support::PumpPending();
    EXPECT_TRUE(screen->shown(settings));
    ShootScreen("settings_over_the_main_window.png");
    DestroyWindow(settings);
  });
  PostMessage(hwnd, WM_DIALOG_REPLY, ReplyMainMenu, 1);
  ASSERT_TRUE(ScreenDriver::WaitFor([&] { return !runs.empty() && !IsWindow(runs.front()); }));
  testing_support::PumpPending();
  EXPECT_EQ(runs.size(), 1u);
}

}  // namespace
