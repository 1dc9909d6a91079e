// The launcher's main window on the headless display with the virtual clock: creation with its
// splash, keys, the two-phase close, the number formats and the progress digits, the state table,
// clicks, the updater reports (posted as the updaters post them) and, end to end, a first download
// from the game publisher on the local server through the real updaters. Its services are the real
// ones: the test game started from the game folder, music on the silent sound output, the headless
// tray, seeding through the BitTorrent module on 127.0.0.1 with a scripted processor load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Common/reports/PlaygateActionReport.h"
#include "Common/settings/OptSetFile.h"
#include "Common/settings/StartConfig.h"
#include "Common/threads/WindowMessages.h"
#include "PlaygateDui/Code/UpdateGame.h"
#include "PlaygateDui/Code/UpdateGameSettings.h"
#include "PlaygateDui/Code/UpdateReports.h"
#include "PlaygateDui/Code/UpdateStart.h"
#include "PlaygateDui/Dialogs/DuiDesktopDlg.h"
#include "PlaygateDui/Dialogs/DuiNotifyDlg.h"
#include "PlaygateDui/Game/GameStarter.h"
#include "PlaygateDui/MainWindow/DesktopPointer.h"
#include "PlaygateDui/MainWindow/DuiMainDlg.h"
#include "PlaygateDui/PlaygateDui.h"
#include "PlaygateDui/Services/MusicPlayer.h"
#include "platform/os/process/Instance.h"
#include "platform/os/system/LastError.h"
#include "platform/os/threads/Clock.h"
#include "platform/os/threads/Handle.h"
#include "platform/skin/UIButton.h"
#include "platform/skin/UILabel.h"
#include "platform/window/DesktopIcon.h"
#include "platform/window/HeadlessBackend.h"
#include "platform/window/ShellNotify.h"
#include "tests/PlaygateDui/LauncherWindowTest.h"
#include "tests/PlaygateDui/MainWindowTest.h"
#include "tests/PlaygateDui/ModalScript.h"
#include "tests/PlaygateDui/ScriptedLoad.h"
#include "tests/support/CaptureLog.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/GamePublisher.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestGameRecord.h"
#include "tests/support/TorrentModule.h"
#include "tests/support/TorrentSeeder.h"

namespace launcher_window_test {
namespace {

using testing_support::Eventually;
using testing_support::PumpPending;

TEST(MainWindowFormats, SizesTimesAndPercentages) {
  const struct {
    uint64_t bytes;
    const char* text;
  } sizes[] = {
      {0, "0B"},
      {1023, "1023B"},
      {1024, "1.00K"},
      {1048576, "1024.00K"},
      {1048577, "1.00M"},
      {0x40000000, "1024.00M"},
      {0x40000001, "1.00G"},
      {std::numeric_limits<uint64_t>::max(), "17179869184.00G"},
  };
  for (const auto& c : sizes) EXPECT_EQ(std::string(FormatSize(c.bytes).c_str()), c.text);

  const struct {
    uint64_t remaining, speed;
    const char* text;
  } times[] = {
      {1000, 0, ""},
      {3661, 1, "1时1分1秒"},
      {99 * 3600 + 59 * 60 + 59, 1, "99时59分59秒"},
      {100 * 3600, 1, "99+时"},
      {std::numeric_limits<uint64_t>::max(), 1, "99+时"},
  };
  for (const auto& c : times)
    EXPECT_EQ(std::string(FormatRemainingTime(c.remaining, c.speed).c_str()), c.text);

  const struct {
    uint64_t value, low, high;
    const char* text;
  } percentages[] = {
      {0, 0, 100, "0"},          {100, 0, 100, "100"},          {125, 0, 1000, "12.50"},
      {9999, 0, 10000, "99.99"}, {999999, 0, 1000000, "99.99"}, {1, 0, 3, "33.33"},
  };
  for (const auto& c : percentages) EXPECT_EQ(ProgressText(c.value, c.low, c.high), c.text);
}

// The experience mark stands over the point of the bar where the experience set ends: the bar
// starts 209 pixels into the window (its panel at 191, the bar 18 into it) and is 580 wide.
TEST(MainWindowFormats, ExperienceMarkIsPlacedInWindowCoordinatesOverTheBar) {
  EXPECT_EQ(MainProgressView::ExperienceMarkLeft(1, 3), 209 + 145);
  EXPECT_EQ(MainProgressView::ExperienceMarkLeft(7, 0), 209 + 580);
  EXPECT_EQ(MainProgressView::ExperienceMarkLeft(1, 579), 209 + 1);
}

TEST_F(MainWindowTest, CreationOpensTheSplashWithTheFocusAndChecksTheLauncher) {
  ASSERT_NE(Open(), nullptr);
  ASSERT_NE(g_splash, nullptr);
  EXPECT_TRUE(IsWindowVisible(g_splash->GetHWND()));
  EXPECT_EQ(GetFocus(), g_splash->GetHWND());
  EXPECT_FALSE(IsWindowVisible(hwnd()));
  EXPECT_EQ(main->GetButtonState(), ButtonChecking);
  EXPECT_NE(main->GetUpdateStartId(), 0);
  EXPECT_EQ(Text("LabelVersion"), kOwnVersion);
  EXPECT_EQ(Text("LabelGameCurVersionValue"), "");
  EXPECT_EQ(TrayMessages(), std::vector<DWORD>{NIM_ADD});
  EXPECT_TRUE(platform::window::TrayIconShown(hwnd(), 128));
  // A tray that comes back gets the icon again.
  PostMessage(hwnd(), RegisterWindowMessageA("TaskbarCreated"), 0, 0);
  PumpPending();
  EXPECT_EQ(TrayMessages(), (std::vector<DWORD>{NIM_ADD, NIM_ADD}));
  EXPECT_EQ(Events(), std::vector<int>{3});
  // Timer 4 checks the launcher again after five minutes, not while a check runs.
  Advance(300000);
  EXPECT_EQ(server.RequestCount("/res/l/version.txt"), 1);
}

// With the launcher's own splash: it has the focus while the launcher checks itself, and once told
// that start-up may finish it fills its bar and hands over to the main window.
TEST_F(MainWindowTest, TheRealSplashHandsOverToTheMainWindow) {
  DuiMainDlg::SetSplashFactory(nullptr);
  ASSERT_NE(Open(), nullptr);
  const HWND splash = main->GetSplashWindow();
  ASSERT_NE(splash, nullptr);
  EXPECT_EQ(GetFocus(), splash);
  EXPECT_FALSE(IsWindowVisible(hwnd()));
  server.Release("/res/l/version.txt");
  ASSERT_TRUE(Until([&] { return main->GetUpdateStartId() == 0; }));
  for (int i = 0; i < 600 && !IsWindowVisible(hwnd()); ++i) Advance(100);
  EXPECT_TRUE(IsWindowVisible(hwnd()));
  EXPECT_EQ(main->GetSplashWindow(), nullptr);
  EXPECT_FALSE(IsWindow(splash));
  const std::vector<int> events = Events();
  EXPECT_NE(std::find(events.begin(), events.end(), 43), events.end());
}

TEST_F(MainWindowTest, KeysThatWouldCloseTheWindowAreSwallowed) {
  ASSERT_NE(Open(), nullptr);
  const struct {
    WPARAM key;
    bool alt;
  } keys[] = {{VK_RETURN, false}, {VK_ESCAPE, false}, {VK_RETURN, true}, {VK_F4, true}};
  for (const auto& k : keys) testing_support::PressKey(hwnd(), k.key, k.alt);
  Advance(2000);
  EXPECT_TRUE(IsWindow(hwnd()));
  EXPECT_FALSE(main->IsClosing());
}

TEST_F(MainWindowTest, CloseRunsInTwoPhasesAndStartsNothingBetweenThem) {
  ASSERT_NE(Open(), nullptr);
  const HWND splash = g_splash->GetHWND();
  main->Close(1);
  PumpPending();
  EXPECT_TRUE(main->IsClosing());
  EXPECT_TRUE(IsWindow(hwnd()));
  EXPECT_FALSE(IsWindowVisible(hwnd()));
  EXPECT_EQ(GetPropA(hwnd(), kPropName), nullptr);
  EXPECT_FALSE(IsWindow(splash));
  EXPECT_EQ(g_splash->closed, std::optional<WPARAM>(3));
  EXPECT_EQ(main->GetUpdateStartId(), 0);
  EXPECT_EQ(TrayMessages(), (std::vector<DWORD>{NIM_ADD, NIM_DELETE}));
  EXPECT_FALSE(platform::window::TrayIconShown(hwnd(), 128));

  // Between the phases reports, replies and a second launcher change nothing; their records are
  // freed (the leak check sees any that is not).
  PostGame(kUpdateGameVersion, Version(UpdateUpdate, "2.0", "1.0"));
  PostMessage(hwnd(), WM_UPDATESTART_REPORT, kUpdateStartError,
              reinterpret_cast<LPARAM>(new AString("e")));
  PostMessage(hwnd(), WM_JS_START_GAME, 0, reinterpret_cast<LPARAM>(new std::string("token")));
  PostMessage(hwnd(), WM_DIALOG_REPLY, ReplyLauncherRestart, 1);
  PostMessage(hwnd(), WM_ACTIVATE_RUNNING, 1, 12);
  PumpPending();
  EXPECT_EQ(main->GetButtonState(), ButtonChecking);
  EXPECT_EQ(main->GetUpdateGameId(), 0);
  EXPECT_TRUE(g_relaunched.empty());
  EXPECT_FALSE(IsWindowVisible(hwnd()));
  EXPECT_TRUE(boxes.empty());  // no game start, not even a failed one

  Advance(999);
  EXPECT_TRUE(IsWindow(hwnd()));
  EXPECT_EQ(Events(), std::vector<int>{3});
  Advance(1);
  EXPECT_FALSE(IsWindow(hwnd()));
  EXPECT_EQ(Events(), (std::vector<int>{3, 13}));
}

// The game watcher's posts: a cover over the game that a second show moves and a hide takes
// away; the close takes it away at once and no cover shows after. Every rectangle is freed once
// (the leak check sees any that is not).
TEST_F(MainWindowTest, GameOverlayPostsShowMoveAndHideTheCoverUntilTheWindowCloses) {
  ASSERT_NE(Open(), nullptr);
  const auto post = [&](WPARAM command, const RECT* rect) {
    PostMessage(hwnd(), WM_GAME_OVERLAY, command,
                reinterpret_cast<LPARAM>(rect != nullptr ? new RECT(*rect) : nullptr));
    PumpPending();
    return FindWindowA("GameCoverDlg", nullptr);
  };
  const RECT first{100, 100, 900, 600};
  const RECT second{200, 150, 1000, 650};
  const HWND cover = post(GameOverlayShow, &first);
  ASSERT_NE(cover, nullptr);
  EXPECT_TRUE(IsWindowVisible(cover));
  EXPECT_EQ(WindowRect(cover), BoxOf(first));
  EXPECT_EQ(GetWindow(cover, GW_OWNER), hwnd());  // it goes with the window
  EXPECT_EQ(post(GameOverlayShow, &second), cover);
  EXPECT_EQ(WindowRect(cover), BoxOf(second));

  EXPECT_EQ(post(GameOverlayHide, nullptr), nullptr);
  EXPECT_FALSE(IsWindow(cover));
  EXPECT_EQ(post(GameOverlayHide, nullptr), nullptr);
  ASSERT_NE(post(GameOverlayShow, &first), nullptr);

  main->Close(1);
  PumpPending();
  EXPECT_EQ(FindWindowA("GameCoverDlg", nullptr), nullptr);  // gone with the first phase
  EXPECT_EQ(post(GameOverlayShow, &second), nullptr);
  Advance(1000);
  EXPECT_FALSE(IsWindow(hwnd()));
}

TEST_F(MainWindowTest, ASplashEndedByTheUserClosesTheLauncherWithTheCloseReport) {
  ASSERT_NE(Open(), nullptr);
  PostMessage(hwnd(), WM_SPLASH_REPORT, 3, 1);
  PumpPending();
  EXPECT_TRUE(main->IsClosing());
  Advance(1000);
  EXPECT_FALSE(IsWindow(hwnd()));
  EXPECT_EQ(Events(), (std::vector<int>{3, 13}));
}

// The music button turns the music and its setting off and on; the close stops it for good.
TEST_F(MainWindowTest, ASplashThatFinishesShowsTheWindowAndStartsTheMusic) {
  FetchMusic();
  ASSERT_NE(Open(), nullptr);
  EXPECT_FALSE(MusicPlaying());
  FinishSplash();
  EXPECT_TRUE(IsWindowVisible(hwnd()));
  EXPECT_EQ(g_splash->closed, std::optional<WPARAM>(3));
  EXPECT_EQ(main->GetSplashWindow(), nullptr);
  EXPECT_TRUE(MusicPlaying());
  EXPECT_EQ(Events(), (std::vector<int>{3, 43}));

  for (const bool on : {false, true}) {
    Click("ButtonMusic");
    EXPECT_EQ(MusicPlaying(), on);
    EXPECT_EQ(app.State().startupSettings.musicOn, on ? 1 : 0);
    StartupSettings saved;
    OptSetFile::GetInstance()->GetStartupSettings(saved);
    EXPECT_EQ(saved.musicOn, on ? 1 : 0);
  }
  main->Close(1);
  PumpPending();
  EXPECT_FALSE(main->GetMusic().IsOpen());
}

// Closing to the tray hides the window; with no tray to bring it back it is only minimised.
TEST_F(MainWindowTest, CloseToTrayHidesOnlyWhileATrayShowsTheIcon) {
  app.State().startupSettings.closeToTray = 1;
  ASSERT_NE(Open(), nullptr);
  FinishSplash();
  Click("ButtonClose");
  EXPECT_FALSE(IsWindowVisible(hwnd()));
  EXPECT_FALSE(IsIconic(hwnd()));

  main->ShowMainWindow();
  TrayHostGone();
  ASSERT_FALSE(HasFatalFailure());
  Click("ButtonClose");
  EXPECT_TRUE(IsIconic(hwnd()));
  EXPECT_FALSE(main->IsClosing());
}

// The tray holding the icon went while the launcher hid in it: the launcher goes to the task
// bar, minimised. Hidden under its splash, or shown, it stays as it is.
TEST_F(MainWindowTest, ATrayThatGoesTakesTheLauncherHiddenInItToTheTaskBar) {
  app.State().startupSettings.closeToTray = 1;
  ASSERT_NE(Open(), nullptr);
  const UINT gone = RegisterWindowMessageA(platform::window::kTrayHostGoneMessage);
  const auto trayGoes = [&] {
    PostMessage(hwnd(), gone, 0, 0);
    PumpPending();
  };
  PumpPending();
  ASSERT_FALSE(IsWindowVisible(hwnd()));
  trayGoes();
  EXPECT_FALSE(IsWindowVisible(hwnd())) << "under the splash";

  FinishSplash();
  trayGoes();
  EXPECT_TRUE(IsWindowVisible(hwnd()));
  EXPECT_FALSE(IsIconic(hwnd()));

  Click("ButtonClose");
  ASSERT_FALSE(IsWindowVisible(hwnd()));
  trayGoes();
  EXPECT_TRUE(IsWindowVisible(hwnd()));
  EXPECT_TRUE(IsIconic(hwnd()));
}

// Hidden at the game's start (the setting), the launcher could only come back from its tray:
// without a tray showing its icon it is minimised instead, so the task bar brings it back.
TEST_F(MainWindowTest, TheGameStartHidesTheLauncherOnlyWhileATrayShowsTheIcon) {
  struct FixedTime {
    FixedTime() { platform::SetFixedTime(1700000000); }
    ~FixedTime() { platform::ClearFixedTime(); }
  } fixed;
  app.State().startupSettings.hideAfterGameLaunch = 1;
  ASSERT_NE(Open(), nullptr);
  FinishSplash();
  InstallGame();
  const std::string ready = dir.file("record/ready");
  const auto startGame = [&] {
    std::filesystem::remove(ready);
    PostMessage(hwnd(), WM_JS_START_GAME, 0, 0);
    return Until([&] { return testing_support::PathPresent(ready); });
  };
  ASSERT_TRUE(startGame());
  EXPECT_FALSE(IsWindowVisible(hwnd()));
  EXPECT_FALSE(IsIconic(hwnd()));

  main->ShowMainWindow();
  TrayHostGone();
  ASSERT_FALSE(HasFatalFailure());
  platform::SetFixedTime(1700000010);  // past the guard against double starts
  ASSERT_TRUE(startGame());
  EXPECT_TRUE(IsWindowVisible(hwnd()));
  EXPECT_TRUE(IsIconic(hwnd()));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(MainWindowTest, ButtonStatesFollowTheTable) {
  ASSERT_NE(Open(), nullptr);
  const struct {
    int state;
    bool enabled;
    const char* normal;
    const char* repair;  // null: hidden
    bool question, pause;
  } looks[] = {
      {0, true, "main_btn_start_normal.png", nullptr, false, false},
      {1, false, "main_btn_checking_disable0.png", nullptr, false, false},
      {2, true, "main_btn_download_normal.png", "点我修复", true, false},
      {3, false, "main_btn_downloading_disable0.png", "取消下载", false, true},
      {4, true, "main_btn_update_normal.png", "点我修复", true, false},
      {5, false, "main_btn_updating_disable0.png", "取消更新", false, true},
      {7, false, "main_btn_repairing_disable0.png", "取消修复", false, true},
      {8, true, "main_btn_start_normal.png", "点我修复", true, false},
      {9, false, "main_btn_start_normal.png", nullptr, false, false},
  };
  for (const auto& l : looks) {
    SCOPED_TRACE(l.state);
    main->SetButtonState(l.state);
    auto* operate = Find<CButtonUI>("ButtonOperate");
    EXPECT_EQ(operate->IsEnabled(), l.enabled);
    EXPECT_EQ(operate->GetNormalImage(), l.normal);
    auto* repair = Find("ButtonRepair");
    EXPECT_EQ(repair->IsVisible(), l.repair != nullptr);
    EXPECT_EQ(repair->GetText(), l.repair != nullptr ? l.repair : "");
    EXPECT_EQ(repair->GetFixedXY().cx, l.question || l.state == 9 ? 125 : 80);
    EXPECT_EQ(Find("LabelQuestion")->IsVisible(), l.question);
    EXPECT_EQ(Find("ButtonPause")->IsVisible(), l.pause);
  }
  // The busy images turn with timer 2.
  main->SetButtonState(ButtonUpdating);
  Advance(1000);
  EXPECT_EQ(Find<CButtonUI>("ButtonOperate")->GetNormalImage(), "main_btn_updating_disable1.png");
}

TEST_F(MainWindowTest, ProgressShowsDigitsBarAndLight) {
  ASSERT_NE(Open(), nullptr);
  const auto digits = [this] {
    std::string shown;
    for (int i = 5; i >= 1; --i) {
      CControlUI* label = Find(("LabelProgressNum" + std::to_string(i)).c_str());
      if (!label->IsVisible()) continue;
      const std::string image = label->GetBkImage();
      shown +=
          image == "main_progress_dot.png" ? '.' : image[std::string("main_progress_num").size()];
    }
    return shown;
  };
  main->SetProgressRange(0, 100);
  main->SetProgress(0);
  EXPECT_EQ(digits(), "0");
  EXPECT_EQ(Find("ControlProgressFg")->GetFixedWidth(), 0);
  main->SetProgress(100);
  EXPECT_EQ(digits(), "100");
  EXPECT_EQ(Find("ControlProgressFg")->GetFixedWidth(), 580);
  main->SetProgressRange(0, 1000);
  main->SetProgress(125);
  EXPECT_EQ(digits(), "12.50");
  EXPECT_EQ(Find("ControlProgressFg")->GetFixedWidth(), 72);
  CControlUI* light = Find("ControlProgressLight");
  EXPECT_EQ(light->GetFixedWidth(), 57);
  EXPECT_EQ(light->GetFixedXY().cx, 15 + 7 + 18);
  // Above the range the bar stops at its end; a range that is no range is refused.
  main->SetProgress(5000);
  EXPECT_EQ(digits(), "100");
  main->SetProgressRange(7, 7);
  main->SetProgress(500);
  EXPECT_EQ(digits(), "50.00");
}

TEST_F(MainWindowTest, GameReportsMoveTheStateAndShowTheirTexts) {
  ASSERT_NE(Open(), nullptr);
  PostGame(kUpdateGameVersion, Version(UpdateCheckOnly, "1.0", "1.0"));
  EXPECT_EQ(main->GetButtonState(), ButtonPlay);
  EXPECT_EQ(Text("LabelShowInfo"), "游戏已经是最新");
  EXPECT_EQ(Text("LabelGameNewVersionValue"), "0.1.0");
  EXPECT_EQ(std::string(app.State().newGameVersion.c_str()), "1.0");

  app.State().gameVersion = "1.0";
  PostGame(kUpdateGameVersion, Version(UpdateCheckOnly, "2.0.1234567890", "1.0", 3 << 20));
  EXPECT_EQ(main->GetButtonState(), ButtonUpdate);
  EXPECT_EQ(Text("LabelShowInfo"), "游戏有新版本");
  const std::vector<platform::window::TrayCall> tray = platform::window::HeadlessTrayCalls();
  ASSERT_EQ(TrayMessages(), (std::vector<DWORD>{NIM_ADD, NIM_MODIFY}));
  EXPECT_EQ(tray.back().info, "发现新版本是否更新");
  DuiNotifyDlg* notice = GetNotifyDlg();
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(IsWindowVisible(notice->GetHWND()));
  EXPECT_EQ(notice->GetPaintManager().FindControl("LabelContent")->GetText(),
            "检测到有新版本: 0.2.0.123456\r\n本次更新共 3.00M\r\n是否立即更新？");
  EXPECT_EQ(NoticeButtons(),
            (std::vector<std::string>{"common_btn_update_normal.png",
                                      "common_btn_update_delay_normal.png", "close"}));

  // The postpone answer is kept until the next update starts.
  PostMessage(hwnd(), WM_DIALOG_REPLY, ReplyNewVersion, 2);
  PumpPending();
  EXPECT_TRUE(main->IsPostponed());

  const struct {
    const char* installed;  // empty: no game
    bool repair;
    const char* text;
    int state;
  } cancels[] = {{"", false, "用户取消下载", ButtonDownload},
                 {"1.0", false, "用户取消更新", ButtonUpdate}};
  for (const auto& c : cancels) {
    app.State().gameVersion = c.installed;
    main->SetButtonState(ButtonDownloading);
    PostGame(kUpdateGameCancelled, nullptr);
    EXPECT_EQ(main->GetButtonState(), c.state);
    EXPECT_EQ(Text("LabelShowInfo"), c.text);
  }

  // Unknown kinds and missing records are freed and change nothing.
  main->SetButtonState(ButtonUpdating);
  PostGame(9, nullptr);
  PostGame(kUpdateGameVersion, nullptr);
  PostGame(kUpdateGameError, nullptr);
  PostMessage(hwnd(), WM_UPDATESTART_REPORT, 3, 0);
  PostMessage(hwnd(), WM_UPDATESTART_REPORT, kUpdateStartVersion, 0);
  PumpPending();
  EXPECT_EQ(main->GetButtonState(), ButtonUpdating);
}

TEST_F(MainWindowTest, CheckProgressWithoutASpanIsIgnoredAndPercentagesStopAt99) {
  ASSERT_NE(Open(), nullptr);
  PostGame(kUpdateGameVersion, Version(UpdateUpdate, "2.0", "", 1000));
  EXPECT_EQ(main->GetButtonState(), ButtonDownloading);
  const auto check = [](int64_t minimum, int64_t maximum, int64_t value) {
    auto* record = new GameCheckProgressRecord;
    record->minimum = minimum;
    record->maximum = maximum;
    record->value = value;
    return record;
  };
  PostGame(kUpdateGameCheckProgress, check(0, 1000, 500));
  PostGame(kUpdateGameCheckProgress, check(0, 0, 0));
  PostGame(kUpdateGameCheckProgress, check(5, 4, 5));
  PostGame(kUpdateGameCheckProgress, check(0, 1000, 500));  // the same percentage again
  PostGame(kUpdateGameCheckProgress, check(0, 1000, 1000));
  EXPECT_EQ(LogCount("游戏下载中RP：版本=2.0, 进度=50"), 1);
  EXPECT_EQ(LogCount("游戏下载中RP：版本=2.0, 进度=99"), 1);
  EXPECT_EQ(LogCount("游戏下载中RP"), 2);
  EXPECT_EQ(Params(7).size(), 3u);  // the start at 0, then 50 and 99
}

// "Enter game after update" starts the game after the first check only, and not when it runs.
TEST_F(MainWindowTest, EnterGameAfterUpdateStartsTheGameOnlyAfterTheFirstCheck) {
  app.State().startupSettings.enterGameAfterUpdate = 1;
  ASSERT_NE(Open(), nullptr);
  // No game in the folder: each start shows its failure box.
  PostGame(kUpdateGameVersion, Version(UpdateUpdate, "1.0", "1.0"));
  EXPECT_EQ(boxes, std::vector<std::string>{"启动游戏失败！"});
  PostGame(kUpdateGameVersion, Version(UpdateCheckOnly, "1.0", "1.0"));
  PostGame(kUpdateGameVersion, Version(UpdateUpdate, "1.0", "1.0"));
  EXPECT_EQ(boxes.size(), 1u);
  // Check then play still plays (here: within the six seconds of the last attempt).
  PostGame(kUpdateGameVersion, Version(UpdateCheckThenPlay, "1.0", "1.0"));
  EXPECT_EQ(boxes, (std::vector<std::string>{"启动游戏失败！", "游戏正在启动中，请稍后再试"}));
}

// The setting keeps its promise for an update made in the same run: the run's first check finds
// the update, and the game starts once the update has succeeded, with the new version. A later
// re-check, an update while the game runs, and an update with the setting off start nothing.
TEST_F(MainWindowTest, EnterGameAfterUpdateStartsTheGameOnceAnUpdateSucceeds) {
  app.State().startupSettings.enterGameAfterUpdate = 1;
  app.State().gameVersion = "1.0";
  InstallGame();
  ASSERT_NE(Open(), nullptr);
  const auto update = [this](const char* from, const char* to) {
    PostGame(kUpdateGameVersion, Version(UpdateUpdate, to, from));
    PostGame(kUpdateGameSuccess, new AString(to));
  };
  update("1.0", "2.0");
  ASSERT_TRUE(Until([&] { return testing_support::PathPresent(dir.file("record/ready")); }));
  EXPECT_EQ(testing_support::ReadFile(dir.file("record/data/SV.data")), "2.0");
  PostGame(kUpdateGameVersion, Version(UpdateCheckOnly, "2.0", "2.0"));

  const std::string running = dir.path() + "/Trunk/MGame";
  std::filesystem::copy_file(MORVANE_LAUNCHER_STUB, running);
  {
    testing_support::ChildProcess game;
    ASSERT_TRUE(game.Start(running, {"wait"}));
    ASSERT_EQ(game.ReadLine(), "ready");
    update("2.0", "3.0");
  }
  app.State().startupSettings.enterGameAfterUpdate = 0;
  update("3.0", "4.0");
  EXPECT_EQ(LogCount("启动游戏: "), 1);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(main->GetButtonState(), ButtonPlay);
}

TEST_F(MainWindowTest, PauseTwiceReportsOnlyThePauseAndCancelAsksFirst) {
  ASSERT_NE(Open(), nullptr);
  main->SetButtonState(ButtonDownloading);
  Click("ButtonPause");
  EXPECT_TRUE(main->IsPaused());
  EXPECT_EQ(Find<CButtonUI>("ButtonPause")->GetNormalImage(), "main_btn_resume_normal.png");
  Click("ButtonPause");
  EXPECT_FALSE(main->IsPaused());
  EXPECT_EQ(Find<CButtonUI>("ButtonPause")->GetNormalImage(), "main_btn_pause_normal.png");
  EXPECT_EQ(Events(), (std::vector<int>{3, 14}));

  boxAnswer = 2;
  Click("ButtonRepair");
  EXPECT_FALSE(main->IsPostponed());
  boxAnswer = 1;
  main->SetButtonState(ButtonUpdating);
  Click("ButtonRepair");
  EXPECT_TRUE(main->IsPostponed());
  EXPECT_EQ(boxes, (std::vector<std::string>{"取消后将清除当前下载进度\r\n是否取消下载",
                                             "取消后将清除当前更新进度\r\n是否取消更新"}));
  EXPECT_EQ(Events(), (std::vector<int>{3, 14, 15}));
}

// Whether the semaphore was free, as the relaunched launcher would find it, at each relaunch.
std::vector<bool> g_semaphoreFreeAtRelaunch;

bool SemaphoreFree() {
  HANDLE lock = CreateSemaphoreA(nullptr, 1, 1, SingleInstanceName("Launcher", kPropName).c_str());
  const bool free = lock != nullptr && GetLastError() == ERROR_SUCCESS;
  if (lock != nullptr) CloseHandle(lock);
  return free;
}

bool RelaunchTryingTheSemaphore(const char* path) {
  g_semaphoreFreeAtRelaunch.push_back(SemaphoreFree());
  return RecordRelaunch(path);
}

// The launcher lets go of its semaphore for the relaunched one, which would otherwise wait for
// this one's end however long its shutdown took; it takes it back when it has to stay.
TEST_F(MainWindowTest, RestartReplyRelaunchesOrKeepsTheLauncherWhenItCannot) {
  app.State().propName = kPropName;
  ASSERT_FALSE(app.CheckSingleInstance("Launcher"));
  g_semaphoreFreeAtRelaunch.clear();
  DuiMainDlg::SetRelauncher(&RelaunchTryingTheSemaphore);
  ASSERT_NE(Open(), nullptr);
  g_relaunchWorks = false;
  PostMessage(hwnd(), WM_DIALOG_REPLY, ReplyLauncherRestart, 1);
  PumpPending();
  EXPECT_EQ(g_relaunched, std::vector<std::string>{dir.path() + "/Playgate"});
  EXPECT_FALSE(SemaphoreFree());
  EXPECT_FALSE(main->IsClosing());
  EXPECT_NE(GetPropA(hwnd(), kPropName), nullptr);
  EXPECT_TRUE(IsWindowVisible(hwnd()));
  EXPECT_EQ(boxes, std::vector<std::string>{"启动器重启失败，请手动重新启动"});
  EXPECT_GT(LogCount("RelaunchSelf failed: " + dir.path() + "/Playgate", Logs::kErrors), 0);

  g_relaunchWorks = true;
  PostMessage(hwnd(), WM_DIALOG_REPLY, ReplyLauncherRestart, 0);
  PumpPending();
  EXPECT_EQ(g_relaunched.size(), 2u);
  EXPECT_TRUE(main->IsClosing());
  EXPECT_EQ(GetPropA(hwnd(), kPropName), nullptr);
  EXPECT_EQ(g_semaphoreFreeAtRelaunch, (std::vector<bool>{true, true}));
  app.ReleaseInstanceLock();
}

TEST_F(MainWindowTest, SecondLauncherShowsTheWindowOnlyForItsOwnRequest) {
  ASSERT_NE(Open(), nullptr);
  PostMessage(hwnd(), WM_ACTIVATE_RUNNING, 1, 11);
  PumpPending();
  EXPECT_FALSE(IsWindowVisible(hwnd()));
  PostMessage(hwnd(), WM_ACTIVATE_RUNNING, 1, 12);
  PumpPending();
  EXPECT_TRUE(IsWindowVisible(hwnd()));
}

TEST_F(MainWindowTest, LauncherUpdateRelaunchesUnderTheSplashAndAsksAfterIt) {
  ASSERT_NE(Open(), nullptr);
  PostMessage(hwnd(), WM_UPDATESTART_REPORT, kUpdateStartSuccess,
              reinterpret_cast<LPARAM>(new AString("1.0.2.0")));
  PumpPending();
  EXPECT_EQ(g_splash->closed, std::optional<WPARAM>(3));
  EXPECT_EQ(g_relaunched, std::vector<std::string>{dir.path() + "/Playgate"});
  EXPECT_TRUE(main->IsClosing());
  EXPECT_EQ(main->GetButtonState(), ButtonPlay);
  EXPECT_TRUE(Reported(5, "1.0.2.0"));
}

TEST_F(MainWindowTest, LauncherUpdateAfterTheSplashOpensTheRestartNotice) {
  ASSERT_NE(Open(), nullptr);
  PostMessage(hwnd(), WM_SPLASH_REPORT, 3, 2);
  PostMessage(hwnd(), WM_UPDATESTART_REPORT, kUpdateStartSuccess,
              reinterpret_cast<LPARAM>(new AString("1.0.2.0")));
  PumpPending();
  EXPECT_TRUE(g_relaunched.empty());
  EXPECT_FALSE(main->IsClosing());
  EXPECT_EQ(Text("LabelShowInfo"), "启动器更新完成，请重新启动");
  EXPECT_EQ(NoticeText(), "启动器更新完成\r\n需要重新启动");
  EXPECT_EQ(NoticeButtons(), std::vector<std::string>{"common_btn_restart_normal.png"});
}

TEST_F(MainWindowTest, IdleSpeedShowsZeroFromThreeSecondsWithoutProgress) {
  ASSERT_NE(Open(), nullptr);
  platform::SetFixedTime(1000000);
  main->SetButtonState(ButtonDownloading);
  auto* progress = new GameProgressRecord;
  progress->total = 4096;
  progress->done = 1024;
  progress->speed = 1024;
  PostGame(kUpdateGameProgress, progress);
  EXPECT_EQ(Text("LabelSpeedValue"), "1.00K/S");
  EXPECT_EQ(Text("LabelDownloadSizeValue"), "1.00K/4.00K");
  EXPECT_EQ(Text("LabelDownloadTimeValue"), "0时0分3秒");
  platform::SetFixedTime(1000002);
  Advance(1000);
  EXPECT_EQ(Text("LabelSpeedValue"), "1.00K/S");
  platform::SetFixedTime(1000003);
  Advance(1000);
  EXPECT_EQ(Text("LabelSpeedValue"), "0B/S");
  EXPECT_EQ(Text("LabelDownloadTimeValue"), "");
  // Done above total shows nothing left, not a wrapped-around size.
  progress = new GameProgressRecord;
  progress->total = 100;
  progress->done = 500;
  progress->speed = 10;
  PostGame(kUpdateGameProgress, progress);
  EXPECT_EQ(Text("LabelDownloadSizeValue"), "100B/100B");
  EXPECT_EQ(Text("LabelDownloadTimeValue"), "0时0分0秒");
  platform::ClearFixedTime();
}

// Nothing is published: the game check fails. With the splash open the check is an update and
// offers a retry; after the splash, without auto update, it only checks and stays silent.
TEST_F(MainWindowTest, AFailedUpdateOffersARetryAndAFailedCheckDoesNot) {
  for (const bool splashOpen : {true, false}) {
    SCOPED_TRACE(splashOpen);
    boxes.clear();
    boxAnswer = 2;
    ASSERT_NE(Open(), nullptr);
    if (!splashOpen) {
      PostMessage(hwnd(), WM_SPLASH_REPORT, 3, 2);
      PumpPending();
    }
    server.Release("/res/l/version.txt");
    ASSERT_TRUE(Until([&] {
      return main->GetUpdateStartId() == 0 && main->GetUpdateGameId() == 0 &&
             main->GetButtonState() == ButtonDownload;
    }));
    EXPECT_EQ(boxes.size(), splashOpen ? 1u : 0u);
    // The error text is the info line, and the retry box's content.
    EXPECT_FALSE(Text("LabelShowInfo").empty());
    if (!boxes.empty()) {
      EXPECT_EQ(boxes.front(), Text("LabelShowInfo"));
    }
    DestroyWindow(hwnd());
    ForgetSplash();
    server.Hold("/res/l/version.txt");
  }
}

// The game is a copy of a small program started from the game folder.
TEST_F(MainWindowTest, ARunningGameBlocksUpdateRepairAndTheGameStart) {
  std::filesystem::create_directories(dir.path() + "/Trunk");
  const std::string game = dir.path() + "/Trunk/MGame";
  std::filesystem::copy_file(MORVANE_LAUNCHER_STUB, game);
  app.State().gameVersion = "1.0";
  app.State().startupSettings.enterGameAfterUpdate = 1;
  ASSERT_NE(Open(), nullptr);
  boxAnswer = 2;
  main->SetButtonState(ButtonPlay);
  Click("ButtonRepair");
  testing_support::ChildProcess process;
  ASSERT_TRUE(process.Start(game, {"wait"}));
  ASSERT_EQ(process.ReadLine(), "ready");
  PostGame(kUpdateGameVersion, Version(UpdateCheckOnly, "1.0", "1.0"));
  Click("ButtonRepair");
  main->SetButtonState(ButtonUpdate);
  Click("ButtonOperate");
  PostMessage(hwnd(), WM_DIALOG_REPLY, ReplyNewVersion, 1);
  PumpPending();
  EXPECT_EQ(
      boxes,
      (std::vector<std::string>{
          "修复资源，可修复资源至稳定版本\r\n当游戏出现异常时，可以尝试修复\r\n该操作耗时较长，"
          "是否确定修复？",
          "游戏正在运行，请退出游戏后再修复！", "游戏正在运行，请退出游戏后再更新！",
          "游戏正在运行，请退出游戏后再更新！"}));
}

// A download held on the server: the exit asks first, a cancel stops the thread and returns to the
// download state, and without a running update the exit is immediate.
TEST_F(MainWindowTest, ExitAsksDuringADownloadAndACancelReturnsToTheDownloadState) {
  testing_support::GamePublisher publisher(server);
  publisher.Publish("1.0.5",
                    {{"Base", "1", {{"Data/a.bin", std::string(5000, 'a'), "", ""}}, false}});
  server.Hold(publisher.FilePath("1", "Data/a.bin"));  // files go by their module's version
  server.Release("/res/l/version.txt");
  ASSERT_NE(Open(), nullptr);
  ASSERT_TRUE(Until([&] { return main->GetButtonState() == ButtonDownloading; }))
      << main->GetButtonState() << " " << AString::getUTF8(Text("LabelShowInfo").c_str()).c_str();
  ASSERT_NE(main->GetUpdateGameId(), 0);

  boxAnswer = 2;
  PostMessage(hwnd(), WM_DIALOG_REPLY, ReplyTrayMenu, 3);
  PumpPending();
  EXPECT_FALSE(main->IsClosing());
  EXPECT_EQ(boxes, std::vector<std::string>{
                       "当前有下载任务正在进行\r\n退出后，将暂停任务并保留进度\r\n是否确定退出？"});

  boxAnswer = 1;
  Click("ButtonRepair");
  EXPECT_TRUE(main->IsPostponed());
  ASSERT_TRUE(Until([&] { return main->GetUpdateGameId() == 0; }));
  EXPECT_EQ(main->GetButtonState(), ButtonDownload);
  EXPECT_EQ(Text("LabelShowInfo"), "用户取消下载");

  PostMessage(hwnd(), WM_DIALOG_REPLY, ReplyTrayMenu, 3);
  PumpPending();
  EXPECT_TRUE(main->IsClosing());
  EXPECT_EQ(boxes.size(), 2u);  // the exit question, then the cancel question only
}

// The whole start against the local publisher: the launcher is current, so the game updater runs at
// once with the splash open and downloads the game.
TEST_F(MainWindowTest, FirstDownloadFromThePublisherEndsReadyToPlay) {
  int pointerAsked = 0;
  platform::window::SetDesktopIconFinder([&](const char*, RECT* icon) {
    ++pointerAsked;
    *icon = RECT{1800, 900, 1848, 948};
    return true;
  });
  testing_support::GamePublisher publisher(server);
  publisher.Publish("1.0.5",
                    {{"Base", "1", {{"Data/a.bin", std::string(5000, 'a'), "", ""}}, false}});
  server.Release("/res/l/version.txt");
  ASSERT_NE(Open(), nullptr);
  ASSERT_TRUE(Until([&] { return main->GetButtonState() == ButtonPlay; }));
  EXPECT_EQ(main->GetUpdateStartId(), 0);
  EXPECT_EQ(main->GetUpdateGameId(), 0);
  EXPECT_EQ(g_splash->reports, (std::vector<WPARAM>{1, 2}));
  EXPECT_EQ(Text("LabelGameCurVersionValue"), "0.1.0.5");
  EXPECT_EQ(Text("LabelShowInfo"), "游戏已经是最新");
  // The desktop pointer stands by the shortcut until a second launcher brings the window up.
  const DuiDesktopDlg* pointer = main->GetDesktopPointer().window();
  ASSERT_NE(pointer, nullptr);
  EXPECT_TRUE(IsWindowVisible(pointer->GetHWND()));
  EXPECT_EQ(pointerAsked, 1);
  EXPECT_EQ(NoticeText(), "游戏下载完成！\r\n是否立即进入游戏");
  EXPECT_EQ(NoticeButtons(), std::vector<std::string>{"common_btn_enter_game_normal.png"});
  ExpectRatesFrom0To100(7);
  PostMessage(hwnd(), WM_ACTIVATE_RUNNING, 1, 12);
  PumpPending();
  EXPECT_EQ(main->GetDesktopPointer().window(), nullptr);
}

// The main button of an installed game checks it, then starts it from its folder with its data
// files and arguments; the window goes, the music stops twelve seconds later, and the watcher looks
// for the game's window (this game opens none, so the watcher gives up and says so).
TEST_F(MainWindowTest, PlayStartsTheInstalledGameFromItsFolder) {
  testing_support::GamePublisher publisher(server);
  publisher.Publish("1.0.5",
                    {{"Base", "1", {{"Data/a.bin", std::string(5000, 'a'), "", ""}}, false}});
  FetchMusic();
  server.Release("/res/l/version.txt");
  ASSERT_NE(Open(), nullptr);
  ASSERT_TRUE(Until([&] { return main->GetButtonState() == ButtonPlay; }));
  FinishSplash();
  ASSERT_TRUE(MusicPlaying());
  InstallGame();

  Click("ButtonOperate");
  ASSERT_TRUE(Until([&] { return testing_support::PathPresent(dir.file("record/ready")); }));
  EXPECT_EQ(testing_support::RecordedArguments(dir.file("record")),
            (std::vector<std::string>{"-popupwindow", std::string("--DerEzUdodAd=") +
                                                          GameStarter::LauncherMarker()}));
  EXPECT_EQ(testing_support::ReadFile(dir.file("record/cwd")),
            std::filesystem::canonical(dir.path() + "/Trunk").string());
  EXPECT_EQ(testing_support::ReadFile(dir.file("record/data/SV.data")), "1.0.5");
  EXPECT_EQ(main->GetButtonState(), ButtonPlay);
  EXPECT_FALSE(IsWindowVisible(hwnd()));  // hidden after the game start
  EXPECT_TRUE(boxes.empty());

  Advance(11999);
  EXPECT_TRUE(MusicPlaying());
  Advance(1);
  EXPECT_FALSE(MusicPlaying());
  ASSERT_TRUE(Eventually([&] { return LogCount("游戏客户端卡住", Logs::kErrors) > 0; }));
  const std::vector<int> events = Events();
  EXPECT_NE(std::find(events.begin(), events.end(), 10), events.end());
}

// After the first download a newer version is published: the check before the game start asks
// (operation 3), the update runs in state 5 and ends with its notice; then a repair runs in state 7
// and reports its start at 100.
TEST_F(MainWindowTest, UpdateAndRepairAgainstThePublisher) {
  testing_support::GamePublisher publisher(server);
  publisher.Publish("1.0.5",
                    {{"Base", "1", {{"Data/a.bin", std::string(5000, 'a'), "", ""}}, false}});
  server.Release("/res/l/version.txt");
  ASSERT_NE(Open(), nullptr);
  ASSERT_TRUE(Until([&] { return main->GetButtonState() == ButtonPlay; }));

  publisher.Publish("1.0.6",
                    {{"Base", "2", {{"Data/a.bin", std::string(6000, 'b'), "", ""}}, false}});
  Click("ButtonOperate");
  ASSERT_TRUE(Until([&] {
    return main->GetButtonState() == ButtonPlay && main->GetUpdateGameId() == 0 &&
           std::string(app.State().gameVersion.c_str()) == "1.0.6";
  }));
  EXPECT_EQ(boxes, std::vector<std::string>{"检测到有新版本: 0.1.0.6"});
  EXPECT_EQ(NoticeText(), "新版本: 0.1.0.6\r\n更新完成！");
  EXPECT_EQ(NoticeButtons(), (std::vector<std::string>{"common_btn_see_normal.png", "close"}));
  ExpectRatesFrom0To100(8);

  Click("ButtonRepair");
  ASSERT_TRUE(
      Until([&] { return main->GetButtonState() == ButtonPlay && main->GetUpdateGameId() == 0; }));
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_TRUE(Reported(16, "\"Rate\" : 100"));
}

// The BitTorrent module's kernel on 127.0.0.1 for the seeding, the load watch on a scripted load.
class MainWindowSeedingTest : public MainWindowTest {
 public:
  static void SetUpTestSuite() {
    ASSERT_TRUE(testing_support::StartLoopbackKernel(testing_support::LoadedTorrentModule()));
  }
  static void TearDownTestSuite() { testing_support::LoadedTorrentModule().lib.Shutdown(); }

 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    std::string error;
    ASSERT_TRUE(app.GetBtLibrary().Load(DLBT_MODULE_PATH, &error)) << error;
    app.State().p2pSwitch = 1;
    game_test::ScriptedLoad* load = &load_;
    DuiMainDlg::SetLoadWatchSource(
        [load](double* i, double* k, double* u) { return load->Read(i, k, u); },
        [load](std::uint32_t) { load->Sleep(); });
  }
  void TearDown() override {
    const bool watched = main != nullptr;
    MainWindowTest::TearDown();  // the window's going stops its watch
    EXPECT_TRUE(!watched || LoadWatchEnded());
    DuiMainDlg::SetLoadWatchSource({}, {});
  }

  // The version's files in the game folder and the torrent the updater keeps for them.
  void InstallSeedableGame(const std::string& version) {
    const std::string game = dir.path() + "/Trunk";
    std::filesystem::create_directories(game + "/Data");
    testing_support::WriteFile(game + "/Data/a.bin", std::string(5 * 16384, 'a'));
    const std::string copy = dir.path() + "/torrent/Trunk";
    std::filesystem::create_directories(copy);
    std::filesystem::copy(game, copy, std::filesystem::copy_options::recursive);
    std::filesystem::create_directories(game + "/TtsFile");
    ASSERT_TRUE(testing_support::MakeTorrent(copy, "http://127.0.0.1:1/announce",
                                             game + "/TtsFile/" + version + ".Res.torrent"));
  }
  static testing_support::TorrentModule& Module() { return testing_support::LoadedTorrentModule(); }
  static int Upload(void* seed) {
    DLBTTest_Limits limits{};
    EXPECT_EQ(Module().GetAppliedLimits(seed, &limits), 0);
    EXPECT_EQ(limits.localUpload, limits.upload);
    return limits.upload;
  }
  // Lets the stopped watch's thread go and waits for its last line.
  bool LoadWatchEnded() {
    load_.Release();
    return Eventually([&] { return LogCount("CpuTest Thread Exit....") > 0; });
  }

  game_test::ScriptedLoad load_;
};

// While the game is current its files are seeded, once. Five busy seconds stop the upload at the
// next tick of the upload timer, a quiet window lets it go again, and the close releases the seed
// and ends the load watch.
TEST_F(MainWindowSeedingTest, TheCurrentGameIsSeededWithinTheLoadWatchsLimit) {
  InstallSeedableGame("1.0.5");
  ASSERT_NE(Open(), nullptr);
  ASSERT_FALSE(IsUploadLimited());
  PostGame(kUpdateGameVersion, Version(UpdateCheckOnly, "1.0.5", "1.0.5"));
  PostGame(kUpdateGameVersion, Version(UpdateCheckOnly, "1.0.5", "1.0.5"));
  ASSERT_EQ(Module().LiveDownloaders(), 1);
  void* seed = Module().AnyDownloader();
  EXPECT_EQ(Module().IsUploadOnly(seed), 1);
  EXPECT_EQ(Upload(seed), 2097152);

  ASSERT_TRUE(load_.Feed(std::vector<int>(5, 95)));
  EXPECT_TRUE(IsUploadLimited());
  Advance(4999);
  EXPECT_EQ(Upload(seed), 2097152);
  Advance(1);
  EXPECT_EQ(Upload(seed), 0);
  EXPECT_EQ(LogCount("LimitUpload=1"), 1);

  ASSERT_TRUE(load_.Feed(std::vector<int>(295, 10)));
  EXPECT_FALSE(IsUploadLimited());
  Advance(5000);
  EXPECT_EQ(Upload(seed), 2097152);
  EXPECT_EQ(LogCount("LimitUpload=0"), 1);

  main->Close(1);
  PumpPending();
  EXPECT_EQ(Module().LiveDownloaders(), 0);
  EXPECT_TRUE(LoadWatchEnded());
}

// The limit the running download gets while the game runs, read back from the updater itself: a
// first download whose experience set and remaining file are held on the server, the game a copy
// of a small program in the game folder.
TEST_F(MainWindowTest, TheGameRunningLowersTheSpeedLimitOnceTheExperienceSetIsReady) {
  testing_support::GamePublisher publisher(server);
  publisher.Publish("1.0.5",
                    {{"Try", "1", {{"Data/try.bin", std::string(3000, 't'), "", ""}}, true},
                     {"Base", "1", {{"Data/a.bin", std::string(5000, 'a'), "", ""}}, false}});
  const std::string experienceFile = publisher.FilePath("1", "Data/try.bin");
  server.Hold(experienceFile);
  server.Hold(publisher.FilePath("1", "Data/a.bin"));
  std::filesystem::create_directories(dir.path() + "/Trunk");
  const std::string game = dir.path() + "/Trunk/MGame";
  std::filesystem::copy_file(MORVANE_LAUNCHER_STUB, game);
  auto running = std::make_unique<testing_support::ChildProcess>();
  ASSERT_TRUE(running->Start(game, {"wait"}));
  ASSERT_EQ(running->ReadLine(), "ready");
  app.State().downloadSettings.speedLimitOn = 1;
  app.State().downloadSettings.speedLimitKBps = 10000;
  server.Release("/res/l/version.txt");
  ASSERT_NE(Open(), nullptr);
  ASSERT_TRUE(Until([&] { return main->GetButtonState() == ButtonDownloading; }));
  auto* job = dynamic_cast<UpdateGame*>(FindThread(main->GetUpdateGameId()));
  ASSERT_NE(job, nullptr);

  // Before the experience set is ready the configured limit stands, game or not.
  Advance(20000);
  EXPECT_EQ(job->SpeedLimit(), 10000);
  server.Release(experienceFile);
  ASSERT_TRUE(Until([&] { return Find("ButtonExperienceOperate")->IsVisible(); }));
  EXPECT_EQ(job->SpeedLimit(), 8192);

  // Then every ten seconds, with the settings and the game as they are at that tick.
  const struct {
    const char* name;
    int on, kbps;
    bool gameRuns;
    int limit;
  } ticks[] = {
      {"a lower limit of the user's stays", 1, 3000, true, 3000},
      {"without the user's limit the game's", 0, 3000, true, 8192},
      {"the game ended: the user's limit again", 1, 10000, false, 10000},
      {"neither: no limit", 0, 10000, false, -1},
  };
  int before = job->SpeedLimit();
  for (const auto& t : ticks) {
    SCOPED_TRACE(t.name);
    app.State().downloadSettings.speedLimitOn = t.on;
    app.State().downloadSettings.speedLimitKBps = t.kbps;
    if (!t.gameRuns && running) {
      running->CloseInput();
      EXPECT_EQ(running->Wait(), 0);
      running.reset();
    }
    Advance(9999);
    EXPECT_EQ(job->SpeedLimit(), before);
    Advance(1);
    EXPECT_EQ(job->SpeedLimit(), t.limit);
    before = t.limit;
  }

  boxAnswer = 1;
  Click("ButtonRepair");  // cancels the held download
  ASSERT_TRUE(Until([&] { return main->GetUpdateGameId() == 0; }));
}

}  // namespace
}  // namespace launcher_window_test
