// The launcher's main window on the headless display with the virtual clock: creation with its
// splash, keys, the two-phase close, the number formats and the progress digits, the state table,
// clicks, the updater reports (posted as the updaters post them) and, end to end, a first download
// from the game publisher on the local server through the real updaters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Common/OptSetFile.h"
#include "Common/PlaygateActionReport.h"
#include "Common/StartConfig.h"
#include "Common/WindowMessages.h"
#include "PlaygateDui/Code/UpdateGameSettings.h"
#include "PlaygateDui/Code/UpdateReports.h"
#include "PlaygateDui/Code/UpdateStart.h"
#include "PlaygateDui/DuiMainDlg.h"
#include "PlaygateDui/DuiNotifyDlg.h"
#include "PlaygateDui/PlaygateDui.h"
#include "Tabrix/core/DataBuffer.h"
#include "Tabrix/table/BaseTable.h"
#include "Tabrix/table/CSVTableLoader.h"
#include "platform/os/Clock.h"
#include "platform/skin/UIButton.h"
#include "platform/skin/UILabel.h"
#include "platform/window/HeadlessBackend.h"
#include "tests/PlaygateDui/Code/EngineTestSupport.h"
#include "tests/PlaygateDui/LauncherWindowTest.h"
#include "tests/PlaygateDui/ModalScript.h"
#include "tests/support/CaptureLog.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/FormFields.h"
#include "tests/support/GamePublisher.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TempDir.h"

namespace launcher_window_test {
namespace {

using testing_support::Eventually;
using testing_support::PumpPending;

// The launcher's own version: SetUp stores it as the running version and also serves it as the
// published launcher version, so a released launcher check finds nothing to update.
constexpr const char* kOwnVersion = "1.0.1.0";
// Path on the local server that the action reports are posted to; Events and Params only read
// requests to this path.
constexpr const char* kReportPath = "/log.htm";
// Property name set on the main window after creation; the close and restart tests check whether
// it is still present.
constexpr const char* kPropName = "1_One_G/One";
constexpr UINT kMainStyle = 0x96C80000;

// The splash as the main window sees it: a window that takes its reports and its close.
class FakeSplash : public CWindowWnd {
 public:
  // The wParam of each WM_SPLASH_REPORT, in arrival order; the end-to-end download expects kinds 1
  // then 2.
  std::vector<WPARAM> reports;
  // Empty until WM_CLOSE arrives, then holds its wParam; the close paths all expect 3.
  std::optional<WPARAM> closed;

 protected:
  const char* GetWindowClassName() const override { return "FakeSplash"; }
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
    if (uMsg == WM_SPLASH_REPORT) {
      reports.push_back(wParam);
      // Kind 1 carries a heap AString whose ownership passes to the receiver, so the fake frees it
      // as the real splash must, and the leak check stays quiet.
      if (wParam == 1) delete reinterpret_cast<AString*>(lParam);
      return 0;
    }
    if (uMsg == WM_CLOSE) {
      closed = wParam;
      // Destroying on close makes IsWindow false, which the close tests check on the splash handle
      // they saved.
      DestroyWindow(m_hWnd);
      return 0;
    }
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
  }
};

// Set by MakeSplash and deleted by ForgetSplash; these are globals because the factory and
// relauncher hooks are plain function pointers with no place for a fixture.
FakeSplash* g_splash = nullptr;
// Each path passed to the relauncher, in call order; tests compare it with the fixture's
// executable path.
std::vector<std::string> g_relaunched;
// What RecordRelaunch reports back; tests set it to false to take the failed-relaunch branch.
bool g_relaunchWorks = true;

// Installed as the splash factory in SetUp, so each window creation builds a FakeSplash instead of
// the launcher's own; the object is freed by ForgetSplash, not here.
CWindowWnd* MakeSplash(HWND) {
  g_splash = new FakeSplash;
  g_splash->Create(nullptr, "Morvane", WS_POPUP, 0);
  return g_splash;
}

// Records the request and answers with g_relaunchWorks without starting any process.
bool RecordRelaunch(const char* path) {
  g_relaunched.push_back(path);
  return g_relaunchWorks;
}

// A configuration row with the columns the window reads.
std::unique_ptr<StartConfigList> MakeRow(const std::string& resourceUrl) {
  // Header names of the configuration table; the row below must give one value for each name, in
  // the same order.
  const std::string names =
      "id,Version,ResourceUrl,GameVerRootUrl,DownModeUseP2P,InitiatorPath,GamePath,VersionFile,"
      "ExeName,LocalPath,NoticeUrl,VersionNo,ScenesPath,VersionPath,PacketPath,AppName,VerFormat,"
      "VerType,Develop,PlatID,TorrentsPath,VersionList,GameRegisterUrl,GameRegisterAppId,"
      "LogHttpAddress,ActionReportUrl,CustomerSericeUrl,FeedbackUrl,PassThroughUrl1,"
      "PassThroughUrl2,NotesLink,VerSelect,PacketVerPath,MusicVerPath,MusicFile,FindPassUrl,"
      "FileVersionNum,DonationLinkUrl,IsChatMonitor,YunDisconnectUrl,VerificationUrl,"
      "PlaygateWebUrl";
  // The number columns as the table types them.
  const std::string types =
      "INT {},STRING {32},STRING {32},STRING {32},INT {},STRING {32},STRING {32},STRING {32},"
      "STRING {32},STRING {32},STRING {32},STRING {32},STRING {32},STRING {32},STRING {32},"
      "STRING {32},INT {},INT {},INT {},INT {},STRING {32},STRING {32},STRING {32},INT {},"
      "STRING {32},STRING {32},STRING {32},STRING {32},STRING {32},STRING {32},STRING {32},"
      "INT {},STRING {32},STRING {32},STRING {32},STRING {32},STRING {32},STRING {32},INT {},"
      "STRING {32},STRING {32},STRING {32}";
  // Row id 1, which Open looks up. ResourceUrl points at the local server, so every updater
  // request lands there; ExeName and LocalPath match the game fields SetUp puts in the app.
  const std::string row = "1,One," + resourceUrl +
                          "/res,,0,l,game,Version.pb,MGame,Trunk,,version.txt,,ver,Playgate.pkg,,0,"
                          "1,0,3,tts,VersionList.pb,,77,,,,,,,,0,launcher.md5,music.md5,"
                          "music.mp3,,version.txt,,0,,,";
  // The types line comes first, then the names, then the data row, all newline-terminated.
  const std::string csv = types + "\n" + names + "\n" + row + "\n";
  Auto<tBaseTable> table = NewSkipTable(false);
  CSVTableLoader loader;
  // The buffer wraps csv's bytes without copying them in this function; csv stays alive until
  // LoadData has read them.
  TempDataBuffer buffer(const_cast<char*>(csv.data()), static_cast<int>(csv.size()));
  // EXPECT instead of ASSERT because the function returns a value; SetUp asserts afterwards that
  // row 1 was found.
  EXPECT_TRUE(table->LoadData(&loader, &buffer));
  return std::make_unique<StartConfigList>(table);
}

// Each test gets the engine, a local server that answers reports, a temporary base folder and a
// held launcher version, so the window stays in its checking state until the test releases the
// version.
class MainWindowTest : public LauncherWindowTest {
 protected:
  void SetUp() override {
    LauncherWindowTest::SetUp();
    ASSERT_TRUE(engine_test::StartEngine());
    server.ServeBytes(kReportPath, "ok");
    ASSERT_TRUE(server.Start());
    // Set before any window exists, so the creation report (event 3) already goes to the local
    // server.
    CPlaygateActionReport::GetInstance().SetReportAddress(server.Url(kReportPath).c_str());
    opt_ = OptSetFile::GetInstance();
    opt_->SetBaseFolder(dir.path().c_str());
    opt_->CreateResourcesDir();
    rows = MakeRow(server.Url(""));
    ASSERT_NE(rows->FindById(1), nullptr);
    app.m_strExeDir = dir.path().c_str();
    app.m_strExePath = (dir.path() + "/Playgate").c_str();
    app.m_strFileVersion = kOwnVersion;
    app.m_strGamePath = (dir.path() + "/Trunk").c_str();
    app.m_strGameExeName = "MGame";
    // With autoUpdate off, a game check made after the splash only checks; the failed-check test
    // depends on this.
    app.m_startupSettings.autoUpdate = 0;
    app.m_startupSettings.closeToTray = 0;
    app.m_nDownloadMode = 0;
    // The launcher check waits for its version until a test lets it go on.
    server.ServeBytes("/res/l/version.txt", kOwnVersion);
    // Requests to this path wait until Release, which keeps the launcher check running: its id
    // stays non-zero and the button stays in the checking state.
    server.Hold("/res/l/version.txt");
    g_splash = nullptr;
    g_relaunched.clear();
    g_relaunchWorks = true;
    // Both hooks are cleared again in TearDown so that no later test inherits them.
    DuiMainDlg::SetSplashFactory(&MakeSplash);
    DuiMainDlg::SetRelauncher(&RecordRelaunch);
    // Every modal window the code runs goes through AnswerBox, which records it and answers it at
    // once instead of waiting for input.
    platform::skin::SetModalRunHook([this](CWindowWnd& w) { AnswerBox(w); });
  }
  void TearDown() override {
    // Destroy the window before anything else is torn down; the held version is then released so
    // that no request is still waiting when the server stops.
    if (main && IsWindow(main->GetHWND())) DestroyWindow(main->GetHWND());
    server.Release("/res/l/version.txt");
    ForgetSplash();
    main.reset();
    DuiMainDlg::SetSplashFactory(nullptr);
    DuiMainDlg::SetRelauncher(nullptr);
    // Reports are sent asynchronously, so wait for them before clearing the address and stopping
    // the server they post to.
    EXPECT_TRUE(CPlaygateActionReport::GetInstance().WaitForReports(10000));
    CPlaygateActionReport::GetInstance().SetReportAddress("");
    server.Stop();
    engine_test::StopEngine();
    OptSetFile::ReleaseInstance();
    LauncherWindowTest::TearDown();
  }

  // Builds the window from row 1 and sets its property only if Create succeeded. It returns once
  // the launcher check has asked for its version; the handle may be null, which each test asserts
  // against.
  HWND Open() {
    main = std::make_unique<DuiMainDlg>(app, *rows->FindById(1));
    const HWND hwnd = main->Create(nullptr, "Morvane", kMainStyle, 0x100);
    if (hwnd != nullptr) main->SetMainProperty(kPropName, 9001);
    // Once the launcher check asks for its version, its step texts are in the queue.
    EXPECT_TRUE(Until([this] { return server.RequestCount("/res/l/version.txt") > 0; }));
    return hwnd;
  }
  HWND hwnd() const { return main->GetHWND(); }
  static void ForgetSplash() {
    // Destroy, then pump so the destruction messages are handled before the object is deleted;
    // clearing the pointer lets the next Open start from nothing.
    if (g_splash != nullptr && IsWindow(g_splash->GetHWND())) DestroyWindow(g_splash->GetHWND());
    PumpPending();
    delete g_splash;
    g_splash = nullptr;
  }

  // Moves the virtual clock and pumps, so timers that fall due run before the test checks; for
  // example, the close test advances 999 and then 1 to straddle the 1000 ms second phase.
  static void Advance(uint64_t ms) {
    platform::window::HeadlessBackend::Instance().advanceClock(ms);
    PumpPending();
  }
  // Pumps the window's queue until the condition holds (bounded).
  template <class Condition>
  bool Until(Condition condition) {
    // Eventually retries only a bounded number of times, so a condition that never holds fails the
    // test instead of hanging it.
    return Eventually([&] {
      PumpPending();
      return condition();
    });
  }

  template <class T = CControlUI>
  T* Find(const char* name) {
    // dynamic_cast gives null if the control is missing or of another type.
    return dynamic_cast<T*>(main->GetPaintManager().FindControl(name));
  }
  // Sends the click notification straight to the paint manager, without mouse input; AnswerBox, by
  // contrast, clicks message boxes by position.
  void Click(const char* name) { main->GetPaintManager().SendNotify(Find(name), "click"); }
  std::string Text(const char* name) { return Find(name)->GetText(); }

  void PostGame(WPARAM kind, void* record) {
    // Posted the same way the updaters post it, with the record pointer as LPARAM; the window owns
    // the record from here, and pumping runs the handler before the test looks.
    PostMessage(hwnd(), WM_UPDATEGAME_REPORT, kind, reinterpret_cast<LPARAM>(record));
    PumpPending();
  }
  static GameVersionRecord* Version(int operation, const char* server, const char* installed,
                                    int64_t size = 2048, int64_t experience = 0) {
    // Heap record handed over through PostGame; the size defaults to 2048 bytes.
    auto* record = new GameVersionRecord;
    record->operation = operation;
    record->publishedVersion = server;
    record->installedVersion = installed;
    record->size = size;
    record->experienceSize = experience;
    return record;
  }

  // The window's usage-report event codes that reached the server, sorted: each asynchronous report
  // goes on a thread of its own (the updaters' failure reports 49 and 50 left out).
  std::vector<int> Events() {
    // Each report goes out on its own thread, so wait for all of them before reading what the
    // server received.
    EXPECT_TRUE(CPlaygateActionReport::GetInstance().WaitForReports(10000));
    std::vector<int> codes;
    for (const auto& request : server.Requests()) {
      if (request.path != kReportPath) continue;
      const std::string code = testing_support::FormValue(request.body, "ctype");
      // Requests without a ctype are skipped; sorting then removes the effect of the order in
      // which the threads finished.
      if (!code.empty() && code != "49" && code != "50") codes.push_back(std::stoi(code));
    }
    std::sort(codes.begin(), codes.end());
    return codes;
  }
  // The params field of every report with the given event code, in the order the server lists
  // them; the tests read the first and the last for the download rate.
  std::vector<std::string> Params(int event) {
    EXPECT_TRUE(CPlaygateActionReport::GetInstance().WaitForReports(10000));
    std::vector<std::string> params;
    for (const auto& request : server.Requests())
      if (request.path == kReportPath &&
          testing_support::FormValue(request.body, "ctype") == std::to_string(event))
        params.push_back(testing_support::FormValue(request.body, "params"));
    return params;
  }
  // Counts lines that contain the text rather than lines equal to it, so a prefix matches several
  // lines; the progress test uses this to count both percentage lines at once.
  int LogCount(const std::string& line) {
    int n = 0;
    for (const std::string& l : logs.normal())
      if (l.find(line) != std::string::npos) ++n;
    return n;
  }

  void AnswerBox(CWindowWnd& w) {
    // Modal windows that are not message boxes are simply destroyed, which ends their modal run
    // without an answer.
    auto* box = dynamic_cast<DuiMessageDlg*>(&w);
    if (box == nullptr) {
      DestroyWindow(w.GetHWND());
      return;
    }
    // Rendered first so the box's controls have positions, which CentreOf needs for the click.
    platform::window::RenderWindow(w.GetHWND());
    CPaintManagerUI& pm = box->GetPaintManager();
    boxes.push_back(pm.FindControl("LabelContent")->GetText());
    const HWND hwnd = w.GetHWND();
    // Answer 0 presses Escape; any other answer clicks the button named Button plus that number.
    if (boxAnswer == 0)
      testing_support::PressKey(hwnd, VK_ESCAPE);
    else
      testing_support::ClickAt(
          hwnd, CentreOf(pm.FindControl(("Button" + std::to_string(boxAnswer)).c_str())));
    // If the key or the click did not close the box, it is destroyed here so the modal run still
    // returns.
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
  }

  testing_support::TempDir dir;
  testing_support::LocalHttpServer server;
  testing_support::CapturedLogs logs;
  CPlaygateDuiApp app;
  std::unique_ptr<StartConfigList> rows;
  std::unique_ptr<DuiMainDlg> main;
  // The content text of every message box shown, in order; tests compare whole sequences.
  std::vector<std::string> boxes;
  // The answer AnswerBox gives to the next box; the tests use 1 to accept and 2 to decline.
  UINT boxAnswer = 1;

 private:
  OptSetFile* opt_ = nullptr;
};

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
  // Units change only above 1024 of the smaller unit: 1024 bytes is 1.00K, 1048576 is 1024.00K,
  // and one more byte gives 1.00M. The maximum, 2^64 - 1 bytes, comes to 17179869183.99...G and
  // shows as 17179869184.00G.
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
  // The time is remaining divided by speed: 3661 at speed 1 is 1 hour, 1 minute and 1 second. A
  // zero speed gives an empty text, and anything from 100 hours upward is capped.
  for (const auto& c : times)
    EXPECT_EQ(std::string(FormatRemainingTime(c.remaining, c.speed).c_str()), c.text);

  const struct {
    uint64_t value, low, high;
    const char* text;
  } percentages[] = {
      {0, 0, 100, "0"},          {100, 0, 100, "100"},          {125, 0, 1000, "12.50"},
      {9999, 0, 10000, "99.99"}, {999999, 0, 1000000, "99.99"}, {1, 0, 3, "33.33"},
  };
  // Zero and full show no decimals and everything else shows two. Digits are cut rather than
  // rounded: 999999 of 1000000 shows 99.99, not 100.00, and 1 of 3 shows 33.33.
  for (const auto& c : percentages) EXPECT_EQ(ProgressText(c.value, c.low, c.high), c.text);
}

TEST_F(MainWindowTest, CreationOpensTheSplashWithTheFocusAndChecksTheLauncher) {
  // After creation the splash is up and has the focus, the main window is still hidden, and the
  // held launcher check keeps the button in ChecksState.
  ASSERT_NE(Open(), nullptr);
  ASSERT_NE(g_splash, nullptr);
  EXPECT_TRUE(IsWindowVisible(g_splash->GetHWND()));
  EXPECT_EQ(GetFocus(), g_splash->GetHWND());
  EXPECT_FALSE(IsWindowVisible(hwnd()));
  EXPECT_EQ(main->GetButtonState(), ButtonChecking);
  EXPECT_NE(main->GetUpdateStartId(), 0);
  EXPECT_EQ(Text("LabelVersion"), kOwnVersion);
  EXPECT_EQ(Text("LabelGameCurVersionValue"), "");
  EXPECT_EQ(LogCount("AddTrayIcon"), 1);
  EXPECT_EQ(Events(), std::vector<int>{3});
  // Timer 4 checks the launcher again after five minutes, not while a check runs.
  Advance(300000);
  // Five minutes of virtual time pass, but the held check is still running, so no second version
  // request is made.
  EXPECT_EQ(server.RequestCount("/res/l/version.txt"), 1);
}

// With the launcher's own splash: it has the focus while the launcher checks itself, and once told
// that start-up may finish it fills its bar and hands over to the main window.
TEST_F(MainWindowTest, TheRealSplashHandsOverToTheMainWindow) {
  // A null factory makes the window build its own splash, with no FakeSplash and so no g_splash.
  DuiMainDlg::SetSplashFactory(nullptr);
  ASSERT_NE(Open(), nullptr);
  const HWND splash = main->GetSplashWindow();
  ASSERT_NE(splash, nullptr);
  EXPECT_EQ(GetFocus(), splash);
  EXPECT_FALSE(IsWindowVisible(hwnd()));
  server.Release("/res/l/version.txt");
  ASSERT_TRUE(Until([&] { return main->GetUpdateStartId() == 0; }));
  // Up to 600 steps of 100 ms, that is one virtual minute, for the splash bar to fill and hand
  // over.
  for (int i = 0; i < 600 && !IsWindowVisible(hwnd()); ++i) Advance(100);
  EXPECT_TRUE(IsWindowVisible(hwnd()));
  EXPECT_EQ(main->GetSplashWindow(), nullptr);
  EXPECT_FALSE(IsWindow(splash));
  const std::vector<int> events = Events();
  // Event 43 is reported when the main window is shown after the splash, as the finished-splash
  // test also expects.
  EXPECT_NE(std::find(events.begin(), events.end(), 43), events.end());
}

TEST_F(MainWindowTest, KeysThatWouldCloseTheWindowAreSwallowed) {
  ASSERT_NE(Open(), nullptr);
  const struct {
    WPARAM key;
    bool alt;
  } keys[] = {{VK_RETURN, false}, {VK_ESCAPE, false}, {VK_RETURN, true}, {VK_F4, true}};
  // Enter, Escape, Alt+Enter and Alt+F4 are pressed in turn on the main window.
  for (const auto& k : keys) testing_support::PressKey(hwnd(), k.key, k.alt);
  // 2000 ms is more than the 1000 ms that a real close takes to reach its second phase, so a close
  // started by any of the keys would already have destroyed the window.
  Advance(2000);
  EXPECT_TRUE(IsWindow(hwnd()));
  EXPECT_FALSE(main->IsClosing());
}

TEST_F(MainWindowTest, CloseRunsInTwoPhasesAndStartsNothingBetweenThem) {
  ASSERT_NE(Open(), nullptr);
  const HWND splash = g_splash->GetHWND();
  // The first phase runs at once: it hides the window, removes the property, closes the splash
  // with 3, stops the launcher check, removes the tray icon and stops seeding. The window itself
  // lives on until the second phase.
  main->Close(1);
  PumpPending();
  EXPECT_TRUE(main->IsClosing());
  EXPECT_TRUE(IsWindow(hwnd()));
  EXPECT_FALSE(IsWindowVisible(hwnd()));
  EXPECT_EQ(GetPropA(hwnd(), kPropName), nullptr);
  EXPECT_FALSE(IsWindow(splash));
  EXPECT_EQ(g_splash->closed, std::optional<WPARAM>(3));
  EXPECT_EQ(main->GetUpdateStartId(), 0);
  for (const char* line : {"RemoveTrayIcon", "StopSeeding"}) EXPECT_EQ(LogCount(line), 1) << line;

  // Between the phases reports, replies and a second launcher change nothing; their records are
  // freed (the leak check sees any that is not).
  PostGame(kUpdateGameVersion, Version(UpdateUpdate, "2.0", "1.0"));
  // A launcher error report whose AString record the window must free although it acts on nothing.
  PostMessage(hwnd(), WM_UPDATESTART_REPORT, kUpdateStartError,
              reinterpret_cast<LPARAM>(new AString("e")));
  PostMessage(hwnd(), WM_JS_START_GAME, 0, reinterpret_cast<LPARAM>(new AString("token")));
  PostMessage(hwnd(), WM_DIALOG_REPLY, ReplyLauncherRestart, 1);
  PostMessage(hwnd(), WM_ACTIVATE_RUNNING, 1, 12);
  PumpPending();
  // The first phase leaves the button state as it was; no later message could move it.
  EXPECT_EQ(main->GetButtonState(), ButtonChecking);
  EXPECT_EQ(main->GetUpdateGameId(), 0);
  EXPECT_TRUE(g_relaunched.empty());
  EXPECT_FALSE(IsWindowVisible(hwnd()));
  EXPECT_EQ(LogCount("StartGame"), 0);

  Advance(999);
  EXPECT_TRUE(IsWindow(hwnd()));
  // Only the creation report so far; the close report 13 comes with the destruction at 1000 ms.
  EXPECT_EQ(Events(), std::vector<int>{3});
  Advance(1);
  EXPECT_FALSE(IsWindow(hwnd()));
  EXPECT_EQ(Events(), (std::vector<int>{3, 13}));
}

TEST_F(MainWindowTest, ASplashEndedByTheUserClosesTheLauncherWithTheCloseReport) {
  ASSERT_NE(Open(), nullptr);
  // Splash report kind 3 with 1 means the user ended the splash; it takes the same two-phase close
  // and the same close report.
  PostMessage(hwnd(), WM_SPLASH_REPORT, 3, 1);
  PumpPending();
  EXPECT_TRUE(main->IsClosing());
  Advance(1000);
  EXPECT_FALSE(IsWindow(hwnd()));
  EXPECT_EQ(Events(), (std::vector<int>{3, 13}));
}

TEST_F(MainWindowTest, ASplashThatFinishesShowsTheWindowAndStartsTheMusic) {
  ASSERT_NE(Open(), nullptr);
  // Kind 3 with 2 means the splash finished: the main window is shown, the splash closed with 3,
  // the music started and event 43 reported.
  PostMessage(hwnd(), WM_SPLASH_REPORT, 3, 2);
  PumpPending();
  EXPECT_TRUE(IsWindowVisible(hwnd()));
  EXPECT_EQ(g_splash->closed, std::optional<WPARAM>(3));
  EXPECT_EQ(main->GetSplashWindow(), nullptr);
  EXPECT_EQ(LogCount("PlayMusic 1"), 1);
  EXPECT_EQ(Events(), (std::vector<int>{3, 43}));
}

// Each row gives a state number and the look it should produce: whether the operate button is
// enabled and its image, the repair button's text (or that it is hidden), and whether the question
// mark and the pause button show.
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
    // The repair button sits at x 125 when the question mark shows, and also in state 9; otherwise
    // it sits at 80.
    EXPECT_EQ(repair->GetFixedXY().cx, l.question || l.state == 9 ? 125 : 80);
    EXPECT_EQ(Find("LabelQuestion")->IsVisible(), l.question);
    EXPECT_EQ(Find("ButtonPause")->IsVisible(), l.pause);
  }
  // The busy images turn with timer 2.
  main->SetButtonState(ButtonUpdating);
  Advance(1000);
  // After 1000 ms the busy image moves from frame 0 to frame 1.
  EXPECT_EQ(Find<CButtonUI>("ButtonOperate")->GetNormalImage(), "main_btn_updating_disable1.png");
}

TEST_F(MainWindowTest, ProgressShowsDigitsBarAndLight) {
  ASSERT_NE(Open(), nullptr);
  // Reads the five digit labels from 5 down to 1, skipping hidden ones. The dot image becomes '.',
  // and any other image gives the character right after the main_progress_num prefix.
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
  // A full bar is 580 wide; 125 of 1000 is 12.5%, and 12.5% of 580 is 72.5, shown as 72.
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
  // The refused 7..7 range leaves 0..1000 in place, so 500 shows as 50.00.
  EXPECT_EQ(digits(), "50.00");
}

TEST_F(MainWindowTest, GameReportsMoveTheStateAndShowTheirTexts) {
  ASSERT_NE(Open(), nullptr);
  // A check-only report with equal versions ends in the play state and starts seeding. The
  // published version is shown with "0." in front of it, so 1.0 appears as 0.1.0.
  PostGame(kUpdateGameVersion, Version(UpdateCheckOnly, "1.0", "1.0"));
  EXPECT_EQ(main->GetButtonState(), ButtonPlay);
  EXPECT_EQ(Text("LabelShowInfo"), "游戏已经是最新");
  EXPECT_EQ(Text("LabelGameNewVersionValue"), "0.1.0");
  EXPECT_EQ(std::string(app.m_strNewGameVersion.c_str()), "1.0");
  EXPECT_EQ(LogCount("StartSeeding"), 1);

  // With an installed version set, a different published version counts as an update rather than a
  // download.
  app.m_strGameVersion = "1.0";
  // 3 << 20 is 3145728 bytes, which is above 1048576 and so shows as 3.00M. The notice shows the
  // version 2.0.1234567890 as 0.2.0.123456.
  PostGame(kUpdateGameVersion, Version(UpdateCheckOnly, "2.0.1234567890", "1.0", 3 << 20));
  EXPECT_EQ(main->GetButtonState(), ButtonUpdate);
  EXPECT_EQ(Text("LabelShowInfo"), "游戏有新版本");
  EXPECT_EQ(LogCount("ShowTrayBalloon"), 1);
  DuiNotifyDlg* notice = GetNotifyDlg();
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(IsWindowVisible(notice->GetHWND()));
  EXPECT_EQ(notice->GetPaintManager().FindControl("LabelContent")->GetText(),
            "检测到有新版本: 0.2.0.123456\r\n本次更新共 3.00M\r\n是否立即更新？");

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
  // After a cancel the state depends on whether a game is installed: an empty version goes back to
  // download, 1.0 goes back to update.
  for (const auto& c : cancels) {
    app.m_strGameVersion = c.installed;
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
  // No installed version, so this update report starts a download and reports its start at rate 0.
  PostGame(kUpdateGameVersion, Version(UpdateUpdate, "2.0", "", 1000));
  EXPECT_EQ(main->GetButtonState(), ButtonDownloading);
  const auto check = [](int64_t minimum, int64_t maximum, int64_t value) {
    auto* record = new GameCheckProgressRecord;
    record->minimum = minimum;
    record->maximum = maximum;
    record->value = value;
    return record;
  };
  // 500 of 1000 logs 50. The two reports without a span (0..0 and 5..4) are dropped, the repeated
  // 50 is not logged again, and 1000 of 1000 logs 99 instead of 100.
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
  // With this setting the first version report starts the game; the later check-only and update
  // reports do not, but a check-then-play report does.
  app.m_startupSettings.enterGameAfterUpdate = 1;
  ASSERT_NE(Open(), nullptr);
  PostGame(kUpdateGameVersion, Version(UpdateUpdate, "1.0", "1.0"));
  EXPECT_EQ(LogCount("StartGame"), 1);
  PostGame(kUpdateGameVersion, Version(UpdateCheckOnly, "1.0", "1.0"));
  PostGame(kUpdateGameVersion, Version(UpdateUpdate, "1.0", "1.0"));
  EXPECT_EQ(LogCount("StartGame"), 1);
  // Check then play still plays.
  PostGame(kUpdateGameVersion, Version(UpdateCheckThenPlay, "1.0", "1.0"));
  EXPECT_EQ(LogCount("StartGame"), 2);
}

TEST_F(MainWindowTest, PauseTwiceReportsOnlyThePauseAndCancelAsksFirst) {
  ASSERT_NE(Open(), nullptr);
  main->SetButtonState(ButtonDownloading);
  // A pause followed by a resume reports only event 14: the resume adds nothing to the sorted
  // event list.
  Click("ButtonPause");
  EXPECT_TRUE(main->IsPaused());
  EXPECT_EQ(Find<CButtonUI>("ButtonPause")->GetNormalImage(), "main_btn_resume_normal.png");
  Click("ButtonPause");
  EXPECT_FALSE(main->IsPaused());
  EXPECT_EQ(Find<CButtonUI>("ButtonPause")->GetNormalImage(), "main_btn_pause_normal.png");
  EXPECT_EQ(Events(), (std::vector<int>{3, 14}));

  // Declining the cancel question leaves nothing postponed; accepting it in the updating state
  // postpones the update and reports event 15. The box text follows the state, download or update.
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

TEST_F(MainWindowTest, RestartReplyRelaunchesOrKeepsTheLauncherWhenItCannot) {
  ASSERT_NE(Open(), nullptr);
  // A failing relaunch keeps the launcher: the property stays, the window is shown, a box explains
  // the failure and the error log names the path.
  g_relaunchWorks = false;
  PostMessage(hwnd(), WM_DIALOG_REPLY, ReplyLauncherRestart, 1);
  PumpPending();
  EXPECT_EQ(g_relaunched, std::vector<std::string>{dir.path() + "/Playgate"});
  EXPECT_FALSE(main->IsClosing());
  EXPECT_NE(GetPropA(hwnd(), kPropName), nullptr);
  EXPECT_TRUE(IsWindowVisible(hwnd()));
  EXPECT_EQ(boxes, std::vector<std::string>{"启动器重启失败，请手动重新启动"});
  bool logged = false;
  for (const std::string& line : logs.errors())
    logged = logged ||
             line.find("RelaunchSelf failed: " + dir.path() + "/Playgate") != std::string::npos;
  EXPECT_TRUE(logged);

  g_relaunchWorks = true;
  // With the relaunch working, the same reply starts the close and removes the property.
  PostMessage(hwnd(), WM_DIALOG_REPLY, ReplyLauncherRestart, 0);
  PumpPending();
  EXPECT_EQ(g_relaunched.size(), 2u);
  EXPECT_TRUE(main->IsClosing());
  EXPECT_EQ(GetPropA(hwnd(), kPropName), nullptr);
}

TEST_F(MainWindowTest, SecondLauncherShowsTheWindowOnlyForItsOwnRequest) {
  ASSERT_NE(Open(), nullptr);
  // Only lParam 12 shows the hidden window; 11 leaves it hidden.
  PostMessage(hwnd(), WM_ACTIVATE_RUNNING, 1, 11);
  PumpPending();
  EXPECT_FALSE(IsWindowVisible(hwnd()));
  PostMessage(hwnd(), WM_ACTIVATE_RUNNING, 1, 12);
  PumpPending();
  EXPECT_TRUE(IsWindowVisible(hwnd()));
}

TEST_F(MainWindowTest, LauncherUpdateRelaunchesUnderTheSplashAndAsksAfterIt) {
  ASSERT_NE(Open(), nullptr);
  // While the splash is open, a successful launcher update closes the splash, relaunches at once
  // and starts the close; event 5 carries the new version.
  PostMessage(hwnd(), WM_UPDATESTART_REPORT, kUpdateStartSuccess,
              reinterpret_cast<LPARAM>(new AString("1.0.2.0")));
  PumpPending();
  EXPECT_EQ(g_splash->closed, std::optional<WPARAM>(3));
  EXPECT_EQ(g_relaunched, std::vector<std::string>{dir.path() + "/Playgate"});
  EXPECT_TRUE(main->IsClosing());
  EXPECT_EQ(main->GetButtonState(), ButtonPlay);
  EXPECT_NE(Params(5).back().find("1.0.2.0"), std::string::npos);
}

TEST_F(MainWindowTest, LauncherUpdateAfterTheSplashOpensTheRestartNotice) {
  ASSERT_NE(Open(), nullptr);
  // The splash finishes first, so the same report sets the info text and opens the notice instead
  // of relaunching.
  PostMessage(hwnd(), WM_SPLASH_REPORT, 3, 2);
  PostMessage(hwnd(), WM_UPDATESTART_REPORT, kUpdateStartSuccess,
              reinterpret_cast<LPARAM>(new AString("1.0.2.0")));
  PumpPending();
  EXPECT_TRUE(g_relaunched.empty());
  EXPECT_FALSE(main->IsClosing());
  EXPECT_EQ(Text("LabelShowInfo"), "启动器更新完成，请重新启动");
  DuiNotifyDlg* notice = GetNotifyDlg();
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->GetPaintManager().FindControl("LabelContent")->GetText(),
            "启动器更新完成\r\n需要重新启动");
}

TEST_F(MainWindowTest, IdleSpeedShowsZeroFromThreeSecondsWithoutProgress) {
  ASSERT_NE(Open(), nullptr);
  // Fixed time in seconds: 1024 of 4096 bytes done at 1024 per second leaves 3072 bytes, that is 3
  // seconds.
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
  // Two seconds without a progress report still show the last speed; at three the timer shows 0B/S
  // and clears the time.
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
  // Runs twice on one fixture: with the splash open the failed check offers a retry, answered 2 to
  // decline; after the splash it stays silent. Window, splash and version hold are reset between
  // the runs.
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
  // The copied stub answers "wait" with a ready line and keeps running, so the game counts as
  // running for the rest of the test.
  std::filesystem::create_directories(dir.path() + "/Trunk");
  const std::string game = dir.path() + "/Trunk/MGame";
  std::filesystem::copy_file(MORVANE_LAUNCHER_STUB, game);
  app.m_strGameVersion = "1.0";
  app.m_startupSettings.enterGameAfterUpdate = 1;
  ASSERT_NE(Open(), nullptr);
  boxAnswer = 2;
  main->SetButtonState(ButtonPlay);
  // Before the game runs, the repair click shows its confirmation, which is declined; the first
  // expected box text is that confirmation.
  Click("ButtonRepair");
  testing_support::ChildProcess process;
  ASSERT_TRUE(process.Start(game, {"wait"}));
  ASSERT_EQ(process.ReadLine(), "ready");
  PostGame(kUpdateGameVersion, Version(UpdateCheckOnly, "1.0", "1.0"));
  // Although enterGameAfterUpdate is set, the running game prevents the start.
  EXPECT_EQ(LogCount("StartGame"), 0);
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
  // The module's file is held on the server, so the download stays in progress until the cancel.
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
  // Tray-menu reply 3 asks first while a download runs; declining with 2 keeps the launcher open.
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

  // No download is running any more, so this exit starts the close without asking.
  PostMessage(hwnd(), WM_DIALOG_REPLY, ReplyTrayMenu, 3);
  PumpPending();
  EXPECT_TRUE(main->IsClosing());
  EXPECT_EQ(boxes.size(), 2u);  // the exit question, then the cancel question only
}

// The whole start against the local publisher: the launcher is current, so the game updater runs at
// once with the splash open and downloads the game.
TEST_F(MainWindowTest, FirstDownloadFromThePublisherEndsReadyToPlay) {
  // The launcher version is already current, so the game updater runs while the splash is open and
  // the splash receives kinds 1 and 2.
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
  EXPECT_EQ(LogCount("ShowDesktopPointer"), 1);
  DuiNotifyDlg* notice = GetNotifyDlg();
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->GetPaintManager().FindControl("LabelContent")->GetText(),
            "游戏下载完成！\r\n是否立即进入游戏");
  const std::vector<std::string> downloads = Params(7);
  ASSERT_FALSE(downloads.empty());
  // Download reports for event 7 begin at rate 0 and end at rate 100.
  EXPECT_NE(downloads.front().find("\"Rate\" : 0"), std::string::npos) << downloads.front();
  EXPECT_NE(downloads.back().find("\"Rate\" : 100"), std::string::npos) << downloads.back();
}

// After the first download a newer version is published: the check before the game start asks
// (operation 3), the update runs in state 5 and ends with its notice; then a repair runs in state 7
// and reports its start at 100.
TEST_F(MainWindowTest, UpdateAndRepairAgainstThePublisher) {
  // A newer module is published after the first download, so the operate click finds an update.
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
           std::string(app.m_strGameVersion.c_str()) == "1.0.6";
  }));
  // The default answer 1 accepts the update offered in this box.
  EXPECT_EQ(boxes, std::vector<std::string>{"检测到有新版本: 0.1.0.6"});
  DuiNotifyDlg* notice = GetNotifyDlg();
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->GetPaintManager().FindControl("LabelContent")->GetText(),
            "新版本: 0.1.0.6\r\n更新完成！");
  const std::vector<std::string> updates = Params(8);
  ASSERT_FALSE(updates.empty());
  EXPECT_NE(updates.front().find("\"Rate\" : 0"), std::string::npos) << updates.front();
  EXPECT_NE(updates.back().find("\"Rate\" : 100"), std::string::npos) << updates.back();

  // The repair confirmation is answered 1, which adds the second box; the repair reports event 16,
  // starting at rate 100.
  Click("ButtonRepair");
  ASSERT_TRUE(
      Until([&] { return main->GetButtonState() == ButtonPlay && main->GetUpdateGameId() == 0; }));
  EXPECT_EQ(boxes.size(), 2u);
  const std::vector<std::string> repairs = Params(16);
  ASSERT_FALSE(repairs.empty());
  EXPECT_NE(repairs.front().find("\"Rate\" : 100"), std::string::npos) << repairs.front();
}

}  // namespace
}  // namespace launcher_window_test
