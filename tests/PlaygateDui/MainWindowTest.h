#pragma once
// The launcher's main window under test on the headless display with the virtual clock: a
// configuration row, a report server on 127.0.0.1 whose launcher check waits until a test lets
// it go on, a splash and a relauncher that only record, message boxes read and answered as they
// open, the game's folder, record and display values in the test's folder, and the headless tray.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Common/reports/PlaygateActionReport.h"
#include "Common/settings/OptSetFile.h"
#include "Common/settings/StartConfig.h"
#include "Common/threads/WindowMessages.h"
#include "DuiKit/DuiMessageDlg.h"
#include "PlaygateDui/Code/UpdateReports.h"
#include "PlaygateDui/Dialogs/DuiNotifyDlg.h"
#include "PlaygateDui/MainWindow/DuiMainDlg.h"
#include "PlaygateDui/PlaygateDui.h"
#include "PlaygateDui/Services/MusicPlayer.h"
#include "PlaygateDui/Services/TrayIcon.h"
#include "Tabrix/table/BaseTable.h"
#include "Tabrix/table/CSVTableLoader.h"
#include "platform/skin/UIButton.h"
#include "platform/window/DesktopIcon.h"
#include "platform/window/HeadlessBackend.h"
#include "platform/window/ShellNotify.h"
#include "tests/PlaygateDui/Code/EngineTestSupport.h"
#include "tests/PlaygateDui/LauncherWindowTest.h"
#include "tests/PlaygateDui/ModalScript.h"
#include "tests/support/CaptureLog.h"
#include "tests/support/Eventually.h"
#include "tests/support/FormFields.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/SineWav.h"
#include "tests/support/TempDir.h"

namespace launcher_window_test {

inline constexpr const char* kOwnVersion = "1.0.1.0";
inline constexpr const char* kReportPath = "/log.htm";
inline constexpr const char* kPropName = "1_One_G/One";
inline constexpr UINT kMainStyle = 0x96C80000;

// The splash as the main window sees it: a window that takes its reports and its close.
class FakeSplash : public CWindowWnd {
 public:
  std::vector<WPARAM> reports;
  std::optional<WPARAM> closed;

 protected:
  const char* GetWindowClassName() const override { return "FakeSplash"; }
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
    if (uMsg == WM_SPLASH_REPORT) {
      reports.push_back(wParam);
      if (wParam == 1) delete reinterpret_cast<AString*>(lParam);
      return 0;
    }
    if (uMsg == WM_CLOSE) {
      closed = wParam;
      DestroyWindow(m_hWnd);
      return 0;
    }
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
  }
};

inline FakeSplash* g_splash = nullptr;
inline std::vector<std::string> g_relaunched;
inline bool g_relaunchWorks = true;

inline CWindowWnd* MakeSplash(HWND) {
  g_splash = new FakeSplash;
  g_splash->Create(nullptr, "Morvane", WS_POPUP, 0);
  return g_splash;
}

inline bool RecordRelaunch(const char* path) {
  g_relaunched.push_back(path);
  return g_relaunchWorks;
}

// A configuration row with the columns the window reads: the resource root, the customer
// service page and the start page.
inline std::unique_ptr<StartConfigList> MakeRow(const std::string& resourceUrl,
                                                const std::string& serviceUrl = "",
                                                const std::string& webUrl = "") {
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
  const std::string row = "1,One," + resourceUrl +
                          "/res,,0,l,game,Version.pb,MGame,Trunk,,version.txt,,ver,Playgate.pkg,,0,"
                          "1,0,3,tts,VersionList.pb,,77,,," +
                          serviceUrl +
                          ",,,,,0,launcher.md5,music.md5,music.mp3,,version.txt,,0,,," + webUrl;
  const std::string csv = types + "\n" + names + "\n" + row + "\n";
  Auto<tBaseTable> table = LoadCsvTable(csv.data(), csv.size());
  EXPECT_TRUE(table.valid());
  return std::make_unique<StartConfigList>(table);
}

// What every main-window fixture has: the test's folder (holding the game's display values and
// the test game's record), the report server, the settings file, the configuration row and the
// application's folders and names.
class MainWindowParts {
 protected:
  // Starts the engine and the server (with the routes served so far) and points the reports,
  // the settings and the application at them. A fixture checks HasFatalFailure after it.
  void StartMainWindowParts() {
    ASSERT_TRUE(engine_test::StartEngine());
    server.ServeBytes(kReportPath, "ok");
    ASSERT_TRUE(server.Start());
    CPlaygateActionReport::GetInstance().SetReportAddress(server.Url(kReportPath).c_str());
    OptSetFile* settings = OptSetFile::GetInstance();
    settings->SetBaseFolder(dir.path().c_str());
    settings->CreateResourcesDir();
    UseRows(MakeRow(server.Url("")));
    ASSERT_NE(app.State().configRow, nullptr);
    app.State().exeDir = dir.path().c_str();
    app.State().exePath = (dir.path() + "/Playgate").c_str();
    app.State().fileVersion = kOwnVersion;
    app.State().gamePath = (dir.path() + "/Trunk").c_str();
    app.State().gameExeName = "MGame";
    app.State().gameDisplaySettings.SetExeFolder(dir.path().c_str());
    std::filesystem::create_directories(dir.file("record"));
  }
  // Once the window is gone: waits for its reports and stops what StartMainWindowParts started.
  void StopMainWindowParts() {
    EXPECT_TRUE(CPlaygateActionReport::GetInstance().WaitForReports(120000));
    CPlaygateActionReport::GetInstance().SetReportAddress("");
    server.Stop();
    engine_test::StopEngine();
    OptSetFile::ReleaseInstance();
  }
  // Destroys the main window, lets its last messages run, then stops the parts.
  void StopMainWindow(std::unique_ptr<DuiMainDlg>& main) {
    if (main && IsWindow(main->GetHWND())) DestroyWindow(main->GetHWND());
    testing_support::PumpPending();
    main.reset();
    StopMainWindowParts();
  }
  // The table whose row 1 the application's state and its windows take.
  void UseRows(std::unique_ptr<StartConfigList> table) {
    rows = std::move(table);
    app.State().configRow = rows->FindById(1);
  }

  testing_support::TempDir dir;
  // The game's display values and the test game's record stay in the test's folder.
  testing_support::ScopedEnv registry{"XDG_CONFIG_HOME", dir.file("config").c_str()};
  testing_support::ScopedEnv gameRecord{"TEST_GAME_RECORD", dir.file("record").c_str()};
  testing_support::LocalHttpServer server;
  CPlaygateDuiApp app;
  std::unique_ptr<StartConfigList> rows;
};

class MainWindowTest : public LauncherWindowTest, protected MainWindowParts {
 protected:
  void SetUp() override {
    LauncherWindowTest::SetUp();
    StartMainWindowParts();
    if (HasFatalFailure()) return;
    app.State().startupSettings.autoUpdate = 0;
    app.State().startupSettings.closeToTray = 0;
    app.State().downloadMode = 0;
    platform::window::ClearHeadlessTrayCalls();
    // The launcher check waits for its version until a test lets it go on.
    server.ServeBytes("/res/l/version.txt", kOwnVersion);
    server.Hold("/res/l/version.txt");
    g_splash = nullptr;
    g_relaunched.clear();
    g_relaunchWorks = true;
    DuiMainDlg::SetSplashFactory(&MakeSplash);
    DuiMainDlg::SetRelauncher(&RecordRelaunch);
    platform::skin::SetModalRunHook([this](CWindowWnd& w) { AnswerBox(w); });
  }
  void TearDown() override {
    if (main && IsWindow(main->GetHWND())) DestroyWindow(main->GetHWND());
    server.Release("/res/l/version.txt");
    ForgetSplash();
    main.reset();
    DuiMainDlg::SetSplashFactory(nullptr);
    DuiMainDlg::SetRelauncher(nullptr);
    platform::window::SetDesktopIconFinder({});
    platform::window::ClearHeadlessTrayCalls();
    StopMainWindowParts();
    LauncherWindowTest::TearDown();
  }

  HWND Open() {
    main = std::make_unique<DuiMainDlg>(app.State(), app.GetBtLibrary(), app.GetTorrentLibrary());
    const HWND hwnd = main->Create(nullptr, "Morvane", kMainStyle, 0x100);
    if (hwnd != nullptr) main->SetMainProperty(kPropName, 9001);
    // Once the launcher check asks for its version, its step texts are in the queue.
    EXPECT_TRUE(Until([this] { return server.RequestCount("/res/l/version.txt") > 0; }));
    return hwnd;
  }
  HWND hwnd() const { return main->GetHWND(); }
  static void ForgetSplash() {
    if (g_splash != nullptr && IsWindow(g_splash->GetHWND())) DestroyWindow(g_splash->GetHWND());
    testing_support::PumpPending();
    delete g_splash;
    g_splash = nullptr;
  }

  static void Advance(uint64_t ms) {
    platform::window::HeadlessBackend::Instance().advanceClock(ms);
    testing_support::PumpPending();
  }
  // Pumps the window's queue until the condition holds (bounded).
  template <class Condition>
  bool Until(Condition condition) {
    return testing_support::Eventually([&] {
      testing_support::PumpPending();
      return condition();
    });
  }

  template <class T = CControlUI>
  T* Find(const char* name) {
    return dynamic_cast<T*>(main->GetPaintManager().FindControl(name));
  }
  void Click(const char* name) { main->GetPaintManager().SendNotify(Find(name), "click"); }
  std::string Text(const char* name) { return Find(name)->GetText(); }

  void PostGame(WPARAM kind, void* record) {
    PostMessage(hwnd(), WM_UPDATEGAME_REPORT, kind, reinterpret_cast<LPARAM>(record));
    testing_support::PumpPending();
  }
  static GameVersionRecord* Version(int operation, const char* server, const char* installed,
                                    int64_t size = 2048, int64_t experience = 0) {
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
    EXPECT_TRUE(CPlaygateActionReport::GetInstance().WaitForReports(120000));
    std::vector<int> codes;
    for (const auto& request : server.Requests()) {
      if (request.path != kReportPath) continue;
      const std::string code = testing_support::FormValue(request.body, "ctype");
      if (!code.empty() && code != "49" && code != "50") codes.push_back(std::stoi(code));
    }
    std::sort(codes.begin(), codes.end());
    return codes;
  }
  std::vector<std::string> Params(int event) {
    EXPECT_TRUE(CPlaygateActionReport::GetInstance().WaitForReports(120000));
    std::vector<std::string> params;
    for (const auto& request : server.Requests())
      if (request.path == kReportPath &&
          testing_support::FormValue(request.body, "ctype") == std::to_string(event))
        params.push_back(testing_support::FormValue(request.body, "params"));
    return params;
  }
  // Whether a report of `event` holds the text. Reports go out on threads of their own, so
  // the server may take them in any order.
  bool Reported(int event, const std::string& text) {
    const std::vector<std::string> params = Params(event);
    return std::any_of(params.begin(), params.end(),
                       [&](const std::string& p) { return p.find(text) != std::string::npos; });
  }
  // The progress reports of `event` include "Rate" 0 and 100.
  void ExpectRatesFrom0To100(int event) {
    EXPECT_TRUE(Reported(event, "\"Rate\" : 0")) << event;
    EXPECT_TRUE(Reported(event, "\"Rate\" : 100")) << event;
  }
  // The open notice's text; empty without a notice.
  static std::string NoticeText() {
    DuiNotifyDlg* notice = GetNotifyDlg();
    return notice != nullptr ? notice->GetPaintManager().FindControl("LabelContent")->GetText()
                             : std::string();
  }
  // The open notice's shown buttons by their images, and "close" for its close button.
  static std::vector<std::string> NoticeButtons() {
    std::vector<std::string> shown;
    DuiNotifyDlg* notice = GetNotifyDlg();
    if (notice == nullptr) return shown;
    for (const char* name : {"Button1", "Button2", "Button3", "ButtonClose"}) {
      auto* button = dynamic_cast<CButtonUI*>(notice->GetPaintManager().FindControl(name));
      if (button == nullptr || !button->IsVisible()) continue;
      shown.push_back(std::string(name) == "ButtonClose" ? "close" : button->GetNormalImage());
    }
    return shown;
  }
  enum class Logs { kNormal, kErrors, kBoth };
  // How many lines of the normal log, the error log or both hold the text.
  int LogCount(const std::string& text, Logs which = Logs::kNormal) const {
    int n = 0;
    const auto count = [&](const std::vector<std::string>& lines) {
      for (const std::string& line : lines)
        if (line.find(text) != std::string::npos) ++n;
    };
    if (which != Logs::kErrors) count(logs.normal());
    if (which != Logs::kNormal) count(logs.errors());
    return n;
  }
  // What the window asked of the tray, in order.
  std::vector<DWORD> TrayMessages() {
    std::vector<DWORD> messages;
    for (const platform::window::TrayCall& call : platform::window::HeadlessTrayCalls())
      if (call.owner == hwnd()) messages.push_back(call.message);
    return messages;
  }
  // The test game as a download leaves it in the game folder.
  void InstallGame() {
    std::filesystem::create_directories(dir.path() + "/Trunk");
    std::filesystem::copy_file(MORVANE_TEST_GAME, dir.path() + "/Trunk/MGame.exe");
  }
  // The music the self-updater keeps beside the launcher.
  void FetchMusic() {
    testing_support::WriteFile(dir.path() + "/Resources/MusicTemp.mp3", testing_support::SineWav());
  }
  bool MusicPlaying() const { return main->GetMusic().IsPlaying(); }
  // The tray host went away with the launcher's icon.
  void TrayHostGone() {
    NOTIFYICONDATAA gone{};
    gone.cbSize = sizeof(gone);
    gone.hWnd = hwnd();
    gone.uID = TrayIcon::kIconId;
    ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &gone));
  }
  void FinishSplash() {
    PostMessage(hwnd(), WM_SPLASH_REPORT, 3, 2);
    testing_support::PumpPending();
  }

  void AnswerBox(CWindowWnd& w) {
    auto* box = dynamic_cast<DuiMessageDlg*>(&w);
    if (box == nullptr) {
      DestroyWindow(w.GetHWND());
      return;
    }
    platform::window::RenderWindow(w.GetHWND());
    CPaintManagerUI& pm = box->GetPaintManager();
    boxes.push_back(pm.FindControl("LabelContent")->GetText());
    const HWND hwnd = w.GetHWND();
    if (boxAnswer == 0) testing_support::PressKey(hwnd, VK_ESCAPE);
    else
      testing_support::ClickAt(
          hwnd, CentreOf(pm.FindControl(("Button" + std::to_string(boxAnswer)).c_str())));
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
  }

  testing_support::CapturedLogs logs;
  std::unique_ptr<DuiMainDlg> main;
  std::vector<std::string> boxes;
  UINT boxAnswer = 1;
};

}  // namespace launcher_window_test
