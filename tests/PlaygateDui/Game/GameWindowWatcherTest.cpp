/*
 * Tests GameWindowWatcher's choice of window placement from the display values, the screen, the
 * work area and the taskbar, with a table of worked cases. It also tests UpdateGameWindowsPos
 * against the headless foreign-window table. The fixture gives a headless main window whose
 * handler records each WM_GAME_OVERLAY message into covers_. It also shortens the engine sleeps by
 * a factor of 100 and sends reports to a local HTTP server. Watch runs a watch for one pid and
 * then pumps messages so that the messages the watcher posted reach MainWindow before the checks.
 */
#include "PlaygateDui/Game/GameWindowWatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/reports/PlaygateActionReport.h"
#include "Common/settings/RegistryValue.h"
#include "Common/threads/WindowMessages.h"
#include "platform/os/stores/Registry.h"
#include "platform/os/threads/EngineSleep.h"
#include "platform/window/Display.h"
#include "platform/window/ForeignWindow.h"
#include "tests/support/CaptureLog.h"
#include "tests/support/FormFields.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

using platform::window::ForeignWindowTable;
using Mode = GameWindowWatcher::Mode;

// Turns a RECT into {left, top, right, bottom} so that gtest can compare it with a brace list and
// print it.
std::vector<LONG> Corners(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// The screen is 1366x768; the work area and taskbar differ per case, and the resulting rectangle
// is in screen coordinates.
TEST(ChoosePlacement, ByTheDisplayValuesTheScreenAndTheTaskbar) {
  const SIZE screen{1366, 768};
  const RECT whole{0, 0, 1366, 768};
  const RECT belowTopBar{0, 30, 1366, 768};
  const RECT topBar{0, 0, 1366, 30};
  const RECT besideLeftBar{48, 0, 1366, 768};
  const RECT leftBar{0, 0, 48, 768};
  const RECT none{0, 0, 0, 0};
  // setResolution tells whether the game's resolution values are to be rewritten, as the watcher
  // test later sees in the registry.
  const struct {
    const char* name;
    GameDisplayValues values;  // width, height, default width, default height, max, full
    RECT work, taskbar;
    Mode mode;
    std::vector<LONG> rect;
    bool setResolution;
  } cases[] = {
      {"full screen",
       {1280, 720, 1600, 900, 1, 1},
       belowTopBar,
       topBar,
       Mode::kFullScreen,
       {0, 0, 1366, 768},
       false},
      {"maximised under a top taskbar",
       {1600, 900, 1600, 900, 1, 0},
       belowTopBar,
       topBar,
       Mode::kMaximised,
       {0, 30, 1366, 768},
       true},
      {"maximised beside a left taskbar",
       {1600, 900, 1600, 900, 1, 0},
       besideLeftBar,
       leftBar,
       Mode::kMaximised,
       {48, 0, 1366, 768},
       true},
      {"normal, centred in the work area",
       {1024, 600, 1600, 900, 0, 0},
       belowTopBar,
       topBar,
       Mode::kNormal,
       {171, 99, 1195, 699},
       false},
      {"normal without a taskbar",
       {1024, 600, 1600, 900, 0, 0},
       whole,
       none,
       Mode::kNormal,
       {171, 84, 1195, 684},
       false},
      {"normal larger than the screen is the screen",
       {1600, 900, 1600, 900, 0, 0},
       belowTopBar,
       topBar,
       Mode::kNormal,
       {0, 0, 1366, 768},
       true},
      {"an odd margin rounds toward zero",
       {1365, 737, 0, 0, 0, 0},
       belowTopBar,
       topBar,
       Mode::kNormal,
       {0, 30, 1365, 767},
       false},
      {"zero values keep the game's own placement",
       {0, 0, 0, 0, 0, 0},
       belowTopBar,
       topBar,
       Mode::kOwnPlacement,
       {0, 0, 0, 0},
       false},
      {"a negative height too",
       {1024, -1, 0, 0, 0, 0},
       whole,
       none,
       Mode::kOwnPlacement,
       {0, 0, 0, 0},
       false},
  };
  // Normal mode centres on the work area: 1024x600 under a 30-pixel top bar gives left
  // (1366-1024)/2=171 and top 30+(738-600)/2=99. Without a bar the top is (768-600)/2=84. A
  // 1-pixel margin halves to 0. Full screen takes the whole screen, maximised takes the work area,
  // and a width or height of zero or less keeps the game's own placement.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto p = GameWindowWatcher::ChoosePlacement(c.values, screen, c.work, c.taskbar);
    EXPECT_EQ(p.mode, c.mode);
    EXPECT_EQ(Corners(p.rect), c.rect);
    EXPECT_EQ(p.setResolution, c.setResolution);
  }
}

// What the main window receives from a watcher.
struct Cover {
  WPARAM what;
  std::vector<LONG> rect;
};
// Points at the running fixture's covers_ while a WatcherTest exists; MainWindow is a plain
// function and can only reach the test through this.
std::vector<Cover>* gCovers = nullptr;

// The message's lParam carries a heap RECT (or null) that this handler deletes, so the receiver
// takes ownership of it.
LRESULT MainWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_GAME_OVERLAY) {
    auto* rect = reinterpret_cast<RECT*>(lParam);
    gCovers->push_back(Cover{wParam, rect != nullptr ? Corners(*rect) : std::vector<LONG>{}});
    delete rect;
  }
  return 0;
}

// The watcher against the window table, with sleeps a hundred times shorter.
class WatcherTest : public ::testing::Test {
 protected:
  WatcherTest() : config_("XDG_CONFIG_HOME", dir_.file("config").c_str()) {
    gCovers = &covers_;
    // Every engine sleep in the watcher waits a hundredth of its length; the destructor sets the
    // divisor back to 1.
    platform::SetEngineSleepDivisor(100);
    // The monitor's work area starts 30 pixels down, matching the 30-pixel top taskbar set on the
    // window table next.
    platform::window::SetMonitors({{{0, 0, 1366, 768}, {0, 30, 1366, 768}, true}});
    windows_.Clear();
    windows_.SetTaskbar(RECT{0, 0, 1366, 30});
    main_ = platform::window::CreateHeadlessWindow(&MainWindow, nullptr);
    server_.Start();
    report().SetReportAddress(server_.Url("/log").c_str());
    report().SetDeviceReader([] { return ReportDevice(); });
  }
  ~WatcherTest() override {
    // Reports are sent asynchronously, so the destructor waits up to 10 seconds for them before it
    // clears the address the server is listening on.
    report().WaitForReports(10000);
    report().SetDeviceReader(nullptr);
    report().SetReportAddress("");
    DestroyWindow(main_);
    windows_.Clear();
    platform::window::ResetMonitors();
    platform::SetEngineSleepDivisor(1);
    gCovers = nullptr;
  }

  static CPlaygateActionReport& report() { return CPlaygateActionReport::GetInstance(); }

  void Watch(DWORD pid, GameDisplayValues values) {
    // The lambda counts how many times the display values were read; the stuck test expects no
    // read when no window is found.
    GameWindowWatcher::UpdateGameWindowsPos(main_, pid, "D:/Games/M", [&] {
      ++applied_;
      return values;
    });
    // Delivers the overlay messages the watch posted to main_; the predicate never asks to stop
    // and the zero duration stops the pump once the queue is drained.
    platform::window::PumpMessages([] { return false; }, std::chrono::milliseconds(0));
  }

  testing_support::TempDir dir_;
  testing_support::ScopedEnv config_;
  testing_support::CapturedLogs logs_;
  testing_support::LocalHttpServer server_;
  ForeignWindowTable& windows_ = platform::window::HeadlessForeignWindows();
  std::vector<Cover> covers_;
  HWND main_ = nullptr;
  int applied_ = 0;
};

// Another program's window of the game's class in front: the game's own is still found.
TEST_F(WatcherTest, TheGamesWindowIsTitledCoveredAndMaximisedUnderTheTopTaskbar) {
  const auto game = windows_.Add("UnityWndClass", 4242, RECT{40, 40, 680, 520}, "Game");
  // A window of the same class but another pid, added after the game's; it must keep its title and
  // receive no placement.
  const auto other = windows_.Add("UnityWndClass", 17, RECT{0, 0, 300, 200}, "Other");
  Watch(4242, GameDisplayValues{1600, 900, 1600, 900, 1, 0});

  EXPECT_EQ(applied_, 1);
  EXPECT_EQ(windows_.Get(game)->title, "Morvane");
  // Maximised fills the work area below the 30-pixel bar: 1366 x 738 from y=30, as the log lines
  // also give.
  EXPECT_EQ(Corners(windows_.Get(game)->rect), (std::vector<LONG>{0, 30, 1366, 768}));
  EXPECT_EQ(windows_.Get(other)->title, "Other");
  EXPECT_EQ(windows_.Get(other)->placements, 0);
  ASSERT_EQ(covers_.size(), 2u);
  // The first overlay message carries the cover rectangle (here the game's window); the second
  // carries the value 2, and the rectangle checked for it is not tested.
  EXPECT_EQ(covers_[0].what, 1u);
  EXPECT_EQ(covers_[0].rect, (std::vector<LONG>{0, 30, 1366, 768}));
  EXPECT_EQ(covers_[1].what, 2u);
  EXPECT_EQ(logs_.normal(),
            (std::vector<std::string>{"最大化 游戏窗体大小：1366 x 738",
                                      "最大化 游戏窗体改变后位置：0, 30  大小：1366 x 738, "
                                      "工作区：1366 x 738",
                                      "D:/Games/M 还原游戏窗体设置"}));
  // The game's resolution values follow the maximised size.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Game\\Game", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  DWORD width = 0;
  EXPECT_TRUE(QueryRegDword(key, "ResolutionWith_h2112808937", &width));
  RegCloseKey(key);
  // The width written to the registry is the maximised width of 1366, not the 1600 in the display
  // values.
  EXPECT_EQ(width, 1366u);
  // The watch is reported as event 10.
  ASSERT_TRUE(server_.WaitForRequests(1, 120000));
  // The report's form field ctype identifies the event; its value is 10 for a watch.
  EXPECT_EQ(testing_support::FormValue(server_.Requests()[0].body, "ctype"), "10");
}

TEST_F(WatcherTest, FullScreenAndNormalPlacements) {
  const auto game = windows_.Add("UnityWndClass", 7, RECT{40, 40, 680, 520});
  Watch(7, GameDisplayValues{1280, 720, 1600, 900, 1, 1});
  EXPECT_EQ(Corners(windows_.Get(game)->rect), (std::vector<LONG>{0, 0, 1366, 768}));
  EXPECT_EQ(logs_.normal().front(), "全屏 游戏窗体改变后位置：0, 0  大小：1366 x 768");
  // Clears the lines from the full-screen watch so that the normal watch's lines start at index 0.
  logs_.clear();
  Watch(7, GameDisplayValues{1024, 600, 1600, 900, 0, 0});
  EXPECT_EQ(Corners(windows_.Get(game)->rect), (std::vector<LONG>{171, 99, 1195, 699}));
  EXPECT_EQ(logs_.normal()[0], "正常 游戏窗体大小：1024 x 600");
  EXPECT_EQ(logs_.normal()[1], "正常 游戏窗体改变后位置：171, 99  大小：1024 x 600");
}

// A window manager's frame around the game: the placement is the frame's, the logo covers the
// client area inside it (a game keeping its own place, its client area as it stands). Each row
// starts from a window of its own where the game opened it.
TEST_F(WatcherTest, AFramedGameFillsThePlaceFrameAndAllAndTheLogoCoversItsClientArea) {
  // Frame thicknesses as left, top, right and bottom: 1, 20, 1 and 5 pixels.
  const RECT frame{1, 20, 1, 5};
  const struct {
    const char* name;
    GameDisplayValues values;
    std::vector<LONG> client;
  } cases[] = {
      {"maximised", {1600, 900, 1600, 900, 1, 0}, {1, 50, 1365, 763}},
      {"normal", {1024, 600, 1600, 900, 0, 0}, {172, 119, 1194, 694}},
      {"own placement", {}, {40, 40, 680, 520}},
  };
  // Maximised example: the work area {0,30,1366,768} shrunk by the frame gives a client area of
  // {1,50,1365,763}. Normal {171,99,1195,699} gives {172,119,1194,694}, while own placement leaves
  // the client area as it was added.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto game = windows_.Add("UnityWndClass", 7, RECT{40, 40, 680, 520}, "", frame);
    covers_.clear();
    Watch(7, c.values);
    EXPECT_EQ(Corners(windows_.Get(game)->rect), c.client);
    ASSERT_EQ(covers_.size(), 2u);
    EXPECT_EQ(covers_[0].rect, c.client);
    // Removed so that the next case finds only its own new window for pid 7.
    windows_.Remove(game);
  }
}

// Values of 0 (no display key): the game keeps its place; title and cover still come.
TEST_F(WatcherTest, ZeroValuesLeaveTheGameWhereItIs) {
  const auto game = windows_.Add("UnityWndClass", 7, RECT{40, 40, 680, 520});
  // All-zero values lead to own placement, so the window gets no placement call, yet it still gets
  // the title and both overlay messages.
  Watch(7, GameDisplayValues{});
  EXPECT_EQ(windows_.Get(game)->placements, 0);
  EXPECT_EQ(Corners(windows_.Get(game)->rect), (std::vector<LONG>{40, 40, 680, 520}));
  EXPECT_EQ(windows_.Get(game)->title, "Morvane");
  ASSERT_EQ(covers_.size(), 2u);
  EXPECT_EQ(covers_[0].rect, (std::vector<LONG>{40, 40, 680, 520}));
}

TEST_F(WatcherTest, WithoutTheGamesWindowTheWatchEndsWithTheStuckLine) {
  windows_.Add("UnityWndClass", 8, RECT{0, 0, 100, 100});  // not the game's
  // No window of pid 7 exists; with the shortened sleeps the search gives up quickly and logs one
  // error.
  Watch(7, GameDisplayValues{1024, 600, 0, 0, 0, 0});
  EXPECT_EQ(applied_, 0);
  EXPECT_TRUE(covers_.empty());
  ASSERT_EQ(logs_.errors().size(), 1u);
  EXPECT_NE(logs_.errors()[0].find("D:/Games/M: 游戏客户端卡住，未找到游戏窗体"),
            std::string::npos);
}

}  // namespace
