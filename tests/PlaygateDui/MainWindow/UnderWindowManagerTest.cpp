// The launcher's main window under a real window manager (the Xvfb fixture with openbox; skipped
// without a display), without a tray host or with a test panel as the desktop's: what the window
// manager keeps of it and of the game it starts, read back from the X server, and screenshots of
// the screen and of the window as the screen shows it.
#include <gtest/gtest.h>

#include <cairo.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Common/settings/RegistryValue.h"
#include "Common/threads/WindowMessages.h"
#include "PlaygateDui/Dialogs/DuiSetupDlg.h"
#include "PlaygateDui/MainWindow/DuiMainDlg.h"
#include "PlaygateDui/PlaygateResources.h"
#include "PlaygateDui/Services/TrayIcon.h"
#include "platform/os/stores/Registry.h"
#include "platform/os/threads/EngineSleep.h"
#include "platform/skin/SkinPackage.h"
#include "platform/window/Display.h"
#include "platform/window/GtkBackend.h"
#include "platform/window/ShellNotify.h"
#include "tests/PlaygateDui/LauncherWindowTest.h"
#include "tests/PlaygateDui/MainWindowTest.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/GamePublisher.h"
#include "tests/support/ManagedDisplay.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScreenDriver.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::ScreenDriver;

constexpr const char* kShots = MORVANE_SCREENSHOT_DIR "/xvfb-wm";
constexpr long kNormalState = 1;
constexpr long kIconicState = 3;
// Where the main button stands in the main window.
constexpr POINT kOperate{852 + 10, 484};
// The size the test game's window has before the launcher places it.
constexpr LONG kGameWidth = 640;
constexpr LONG kPanelHeight = 30;

using launcher_window_test::Box;
using launcher_window_test::BoxOf;

LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }
RECT Outside(const RECT& area, const RECT& frame) {
  return RECT{area.left - frame.left, area.top - frame.top, area.right + frame.right,
              area.bottom + frame.bottom};
}

// The display values a player who chose a window of that size leaves in the game's key.
void StoreWindowedPreferences(DWORD width, DWORD height) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Game\\Game", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const struct {
    const char* name;
    DWORD value;
  } values[] = {{"Screenmanager Resolution Width Default_h680557497", width},
                {"Screenmanager Resolution Height Default_h1380706816", height},
                {"ResolutionWith_h2112808937", width},
                {"ResolutionHeight_h1843629172", height},
                {"Screenmanager Resolution Width_h182942802", width},
                {"Screenmanager Resolution Height_h2627697771", height},
                {"IsMaxWindows_h1962149684", 0},
                {"ResolutionFullMode_h1920726235", 0}};
  for (const auto& v : values) EXPECT_TRUE(SetRegDword(key, v.name, v.value)) << v.name;
  RegCloseKey(key);
}

// The main window, holding back the end of the logo's cover over the game: the watcher ends it
// after five seconds of real time, which a loaded machine may spend before the test has seen
// the cover. It ends with the window.
class CoverHoldingMainDlg : public DuiMainDlg {
 public:
  using DuiMainDlg::DuiMainDlg;

 protected:
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override {
    if (uMsg == WM_GAME_OVERLAY && wParam == GameOverlayHide) {
      bHandled = TRUE;
      return 0;
    }
    return DuiMainDlg::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
  }
};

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
    EndGame();
    StopMainWindow(main);
    panel.reset();
    LauncherWindowTest::TearDown();
  }

  // The main window with its splash, until the game is found current and the window shows.
  HWND OpenReadyToPlay() {
    main = std::make_unique<CoverHoldingMainDlg>(app.State(), app.GetBtLibrary(),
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
  // The test panel along the bottom of the screen, with the system tray; false when it did not
  // come up.
  bool StartPanel() {
    panel = std::make_unique<testing_support::ChildProcess>();
    return panel->Start(MORVANE_TEST_PANEL, {std::to_string(kPanelHeight)}) &&
           panel->WaitForLine("ready");
  }
  // Starts the test game from the start page, with a window it shows at once, and answers its
  // X window once it shows; 0 when it did not. The game's watcher runs in real time, as for a
  // player; the main window keeps its cover (CoverHoldingMainDlg).
  unsigned long StartGameWithWindow() {
    platform::SetEngineSleepDivisor(1);
    std::filesystem::create_directories(dir.path() + "/Trunk");
    std::filesystem::copy_file(MORVANE_TEST_GAME, dir.path() + "/Trunk/MGame.exe");
    testing_support::ScopedEnv at("TEST_GAME_WINDOW_MS", "0");
    PostMessage(main->GetHWND(), WM_JS_START_GAME, 0, 0);
    unsigned long game = 0;
    ScreenDriver::WaitFor([&] {
      game =
          std::strtoul(testing_support::ReadFile(dir.file("record/window")).c_str(), nullptr, 10);
      return game != 0;
    });
    if (game != 0) gamePid = std::atoi(testing_support::ReadFile(dir.file("record/pid")).c_str());
    return game;
  }
  // Once the launcher has moved the game's window and covers it: the cover.
  HWND WaitForCoveredGame(unsigned long game) {
    HWND cover = nullptr;
    EXPECT_TRUE(ScreenDriver::WaitFor([&] {
      cover = FindWindowA("GameCoverDlg", nullptr);
      const std::optional<RECT> at = x.area(game);
      return cover != nullptr && IsWindowVisible(cover) && at.has_value() &&
             Width(*at) != kGameWidth;
    }));
    if (cover != nullptr) {
      EXPECT_TRUE(screen->shown(cover));
    }
    return cover;
  }
  // A game with a window stays until ended, and the launcher lets it run: it ends with the test.
  void EndGame() {
    if (gamePid > 0) ::kill(gamePid, SIGKILL);
  }
  // The window as the screen shows it shows the main button's picture.
  void ExpectOnScreen(HWND hwnd, const std::string& name) {
    cairo_surface_t* shot = nullptr;
    ASSERT_TRUE(testing_support::CaptureWindow(*screen, hwnd, kShots, name, &shot)) << name;
    HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(playgate_resources::kSkinZipId),
                                playgate_resources::kSkinZipType);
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
  std::unique_ptr<testing_support::ChildProcess> panel;
  int gamePid = 0;
};

// With "hide after game start" and no tray host the hidden launcher could never come back, not
// even after the game ended: it is minimised instead, and its task bar entry restores it.
TEST_F(LauncherUnderWindowManager, WithoutATrayTheGameStartMinimisesItAndTheTaskBarBringsItBack) {
  app.State().startupSettings.hideAfterGameLaunch = 1;
  const HWND hwnd = OpenReadyToPlay();
  ASSERT_NE(hwnd, nullptr);
  ASSERT_FALSE(platform::window::TrayIconShown(hwnd, TrayIcon::kIconId))
      << "no tray host runs here";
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

// A window of fixed size: the window manager offers neither maximising nor resizing for it, and
// what it does of a request to (a pager's, a key's) does not hold: the window keeps its size and
// place, the skin all over it.
TEST_F(LauncherUnderWindowManager, TheMainWindowKeepsItsSizeWhateverTheWindowManagerIsAsked) {
  const HWND hwnd = OpenReadyToPlay();
  ASSERT_NE(hwnd, nullptr);
  RECT before{0, 0, 0, 0};
  GetWindowRect(hwnd, &before);
  const std::optional<SIZE> minimum = x.minimumSize(hwnd);
  const std::optional<SIZE> maximum = x.maximumSize(hwnd);
  for (const std::optional<SIZE>& limit : {minimum, maximum}) {
    EXPECT_TRUE(limit.has_value());
    if (limit) {
      EXPECT_EQ(BoxOf(RECT{0, 0, limit->cx, limit->cy}),
                BoxOf(RECT{0, 0, Width(before), Height(before)}));
    }
  }
  const std::vector<std::string> allowed = x.allowedActions(hwnd);
  EXPECT_FALSE(allowed.empty());
  for (const char* action :
       {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"})
    EXPECT_EQ(std::count(allowed.begin(), allowed.end(), action), 0) << action;

  x.askForState(hwnd, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
  x.askForState(hwnd, "_NET_WM_STATE_FULLSCREEN");
  // A state it does carry out, asked last: once it shows, the requests before are done.
  x.askForState(hwnd, "_NET_WM_STATE_ABOVE");
  ASSERT_TRUE(ScreenDriver::WaitFor([&] { return x.hasNetWmState(hwnd, "_NET_WM_STATE_ABOVE"); }));
  const auto shown = [&] {
    const std::optional<RECT> at = x.area(platform::window::GtkWindowXid(hwnd));
    return at ? BoxOf(*at) : Box{};
  };
  EXPECT_TRUE(ScreenDriver::WaitFor([&] {
    return !x.hasNetWmState(hwnd, "_NET_WM_STATE_FULLSCREEN") && shown() == BoxOf(before);
  })) << "full screen";
  EXPECT_FALSE(x.hasNetWmState(hwnd, "_NET_WM_STATE_MAXIMIZED_HORZ"));
  EXPECT_EQ(shown(), BoxOf(before));
  EXPECT_EQ(WindowRect(hwnd), BoxOf(before));
  ExpectOnScreen(hwnd, "launcher_asked_to_maximise_window.png");
  ShootScreen("launcher_asked_to_maximise.png");
}

// The logo covers what the game shows, inside the window manager's frame: not the game's title
// bar, and nothing of the game shows beside it. The frame lies where the player's window size
// places it, in the middle of the work area.
TEST_F(LauncherUnderWindowManager, TheLogoCoversTheGamesClientAreaInsideItsFrame) {
  StoreWindowedPreferences(800, 450);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_NE(OpenReadyToPlay(), nullptr);
  const unsigned long game = StartGameWithWindow();
  ASSERT_NE(game, 0u);
  const HWND cover = WaitForCoveredGame(game);
  ASSERT_NE(cover, nullptr);
  ShootScreen("game_covered_by_the_logo.png");

  const std::optional<RECT> client = x.area(game);
  const std::optional<RECT> covered = x.area(platform::window::GtkWindowXid(cover));
  ASSERT_TRUE(client.has_value() && covered.has_value());
  EXPECT_EQ(BoxOf(*covered), BoxOf(*client));
  const RECT frame = x.frameExtents(game);
  EXPECT_GT(frame.top, 0) << "openbox frames the game";
  // Without a compositor the cover is black around the logo: black to the client area's last
  // row, while the title bar above it shows.
  EXPECT_EQ(x.pixel(POINT{client->left + 2, client->top + 2}), 0u);
  EXPECT_EQ(x.pixel(POINT{client->left + 2, client->bottom - 2}), 0u);
  EXPECT_NE(x.pixel(POINT{client->left + 40, client->top - frame.top / 2}), 0u);
  RECT work{0, 0, 0, 0};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  const LONG left = work.left + (Width(work) - 800) / 2;
  const LONG top = work.top + (Height(work) - 450) / 2;
  EXPECT_EQ(BoxOf(Outside(*client, frame)), (Box{left, top, left + 800, top + 450}));
}

// A first start without display values maximises the game: with its frame it fills the work
// area that the desktop's panel leaves, neither under the panel nor past the screen's edge.
TEST_F(LauncherUnderWindowManager, AFirstStartFitsTheGamesFrameIntoTheWorkArea) {
  const std::optional<RECT> whole = x.workArea();
  ASSERT_TRUE(whole.has_value());
  ASSERT_TRUE(StartPanel());
  std::optional<RECT> work;
  ASSERT_TRUE(ScreenDriver::WaitFor([&] {
    work = x.workArea();
    return work.has_value() && Height(*work) == Height(*whole) - kPanelHeight;
  }));
  // The panel came after the launcher's display opened: the launcher's work area follows.
  EXPECT_TRUE(ScreenDriver::WaitFor([&] {
    RECT launchers{0, 0, 0, 0};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &launchers, 0);
    return BoxOf(launchers) == BoxOf(*work);
  }));
  ASSERT_NE(OpenReadyToPlay(), nullptr);
  const unsigned long game = StartGameWithWindow();
  ASSERT_NE(game, 0u);
  ASSERT_NE(WaitForCoveredGame(game), nullptr);
  ShootScreen("game_maximised_first_start.png");

  const std::optional<RECT> client = x.area(game);
  ASSERT_TRUE(client.has_value());
  EXPECT_EQ(BoxOf(Outside(*client, x.frameExtents(game))), BoxOf(*work));
}

// The panel holding the launcher's tray icon goes away while the launcher is hidden in it: the
// launcher goes to the task bar, minimised, so that something on the screen still leads back
// to it; the panel's return brings the icon back.
TEST_F(LauncherUnderWindowManager, AHiddenLauncherWhoseTrayGoesIsMinimisedToTheTaskBar) {
  app.State().startupSettings.closeToTray = 1;
  ASSERT_TRUE(StartPanel());
  const HWND hwnd = OpenReadyToPlay();
  ASSERT_NE(hwnd, nullptr);
  ASSERT_TRUE(ScreenDriver::WaitFor(
      [&] { return platform::window::TrayIconShown(hwnd, TrayIcon::kIconId); }));
  main->HideOrMinimize();
  ASSERT_TRUE(ScreenDriver::WaitFor([&] { return !x.wmState(hwnd).has_value(); }));
  EXPECT_FALSE(IsWindowVisible(hwnd));
  ShootScreen("launcher_hidden_in_the_tray.png");

  panel.reset();
  EXPECT_TRUE(ScreenDriver::WaitFor([&] { return x.wmState(hwnd) == kIconicState; }));
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_TRUE(IsIconic(hwnd));
  EXPECT_FALSE(platform::window::TrayIconShown(hwnd, TrayIcon::kIconId));
  ShootScreen("launcher_minimised_when_the_tray_went.png");

  ASSERT_TRUE(StartPanel());
  EXPECT_TRUE(ScreenDriver::WaitFor(
      [&] { return platform::window::TrayIconShown(hwnd, TrayIcon::kIconId); }));
  EXPECT_TRUE(IsIconic(hwnd)) << "the tray's return leaves the window where it is";
  x.activateFromTaskbar(hwnd);
  ASSERT_TRUE(ScreenDriver::WaitFor([&] { return !IsIconic(hwnd); }));
  ExpectOnScreen(hwnd, "launcher_back_after_the_tray_went.png");
}

}  // namespace
