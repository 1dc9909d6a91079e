// The main window's update control without a window, jobs, report server or settings file: each
// case brings the control to a state, hands it one updater report as the updaters post them
// (records on the heap), and checks the button state it ends in, the usage reports it sent, the
// boxes and notices it asked for and the jobs it started. The reports as the process's report
// client sends them go once to a report server on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "Common/reports/PlaygateActionReport.h"
#include "Common/threads/WindowMessages.h"
#include "PlaygateDui/Code/UpdateGameSettings.h"
#include "PlaygateDui/Code/UpdateReports.h"
#include "PlaygateDui/Code/UpdateStartReports.h"
#include "PlaygateDui/Code/UpdateStartSettings.h"
#include "PlaygateDui/MainWindow/LauncherState.h"
#include "PlaygateDui/MainWindow/UpdateControl.h"
#include "tests/PlaygateDui/MainWindowTest.h"
#include "tests/support/FormFields.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TempDir.h"

namespace {

using launcher_window_test::kReportPath;

// The window as the control sees it: every call recorded, boxes answered from a script.
class RecordingView : public UpdateView {
 public:
  // Each recorded call of the view in order, as a plain name such as "balloon" or as "kind:value"
  // such as "info:text" or "seed:version"; overrides that record nothing leave no trace, so cases
  // can only check the recorded ones.
  std::vector<std::string> calls;
  // Boxes, update and retry questions and notices, each "kind:text".
  std::vector<std::string> asked;
  // Returned by every Box, AskUpdate and AskRetry; the loop sets it from the case just before the
  // report, so boxes asked while the case's first step runs get the default 1.
  int answer = 1;
  // Returned by SplashOpen; CloseSplash sets it back to false, so a second SplashOpen after the
  // close sees no splash.
  bool splash = false;
  // Left false in these tests, so GameExecutableRunning always reports that no game is running.
  bool gameRunning = false;

  // A fixed handle that RecordingJobs compares with each started job's settings.owner, so every
  // job must carry the view's owner.
  HWND UpdateOwner() override { return reinterpret_cast<HWND>(0x5a); }
  void ShowButtonState(int, bool) override {}
  void ShowPaused(bool paused) override { calls.push_back(paused ? "paused" : "resumed"); }
  void SetInfoText(const char* text) override { calls.push_back(std::string("info:") + text); }
  void SetProgressRange(uint64_t, uint64_t) override {}
  void SetProgress(uint64_t) override {}
  void ShowDownload(uint64_t, uint64_t, uint64_t) override {}
  void ShowStalled() override {}
  void ClearDownload() override {}
  void ShowInstalledVersion(const char* version) override {
    calls.push_back(std::string("installed:") + version);
  }
  void ShowPublishedVersion(const char*) override {}
  void ShowExperienceMark(uint64_t, uint64_t) override {}
  void HideExperience() override {}
  void ShowExperienceReady() override {}
  void ShowGameComplete() override {}
  // Boxes, update questions and retry questions share one path: each is recorded with its kind and
  // answered with the scripted answer.
  int Box(const char* text, bool) override { return Ask("box", text); }
  int AskUpdate(const char* content, const char*) override { return Ask("update", content); }
  int AskRetry(const char* text) override { return Ask("retry", text); }
  // The notice kind is dropped and only its text is kept; notices go into the same list as boxes,
  // so their order relative to boxes is checked too.
  void ShowNotice(UpdateNotice, const char* text) override {
    asked.push_back(std::string("notice:") + text);
  }
  void ShowTrayBalloon() override { calls.push_back("balloon"); }
  void ShowDesktopPointer() override { calls.push_back("pointer"); }
  // Called with the version the control takes as installed; cases check "seed:1.0" or "seed:2.0".
  void StartSeeding(const AString& version) override {
    calls.push_back(std::string("seed:") + version.c_str());
  }
  void StopSeeding() override {}
  void StartGameFromPage() override { calls.push_back("play"); }
  bool SplashOpen() override { return splash; }
  void CloseSplash() override {
    splash = false;
    calls.push_back("splash closed");
  }
  void LetSplashFinish() override {}
  void RelaunchAndClose() override { calls.push_back("relaunch"); }
  void StartTimer(UINT_PTR, UINT) override {}
  void StopTimer(UINT_PTR) override {}
  bool GameExecutableRunning() override { return gameRunning; }
  void ClearDownloadMode() override { calls.push_back("download mode cleared"); }

 private:
  int Ask(const char* kind, const char* text) {
    asked.push_back(std::string(kind) + ":" + text);
    return answer;
  }
};

// The jobs as started: "launcher", or "game <operation> <repair>"; ids count from 1.
class RecordingJobs : public UpdateJobs {
 public:
  // Job descriptions in start order; an id is the list's size after the push, so a launcher job
  // then a game job get ids 1 and 2.
  std::vector<std::string> started;
  std::vector<int64_t> stopped;
  // Copied on each game start, so the second test can inspect the settings of the job started
  // last.
  UpdateGameSettings lastGame;

  int64_t StartLauncherUpdate(const UpdateStartSettings& settings) override {
    EXPECT_EQ(settings.owner, reinterpret_cast<HWND>(0x5a));
    started.push_back("launcher");
    return static_cast<int64_t>(started.size());
  }
  int64_t StartGameUpdate(const UpdateGameSettings& settings) override {
    EXPECT_EQ(settings.owner, reinterpret_cast<HWND>(0x5a));
    // The operation is printed as its number and repair as 0 or 1; Game(UpdateUpdate, 1) gives the
    // row "game 2 1" in the table.
    started.push_back("game " + std::to_string(settings.operation) + " " +
                      std::to_string(settings.repair ? 1 : 0));
    lastGame = settings;
    return static_cast<int64_t>(started.size());
  }
  void Stop(int64_t id) override { stopped.push_back(id); }
  void Pause(int64_t) override {}
  void Resume(int64_t) override {}
  void Notify(int64_t, const char*, int) override {}
};

// The usage reports as sent: "kind:rate", or the kind alone.
class RecordingReports : public UpdateReportSink {
 public:
  // Usage reports as they leave the control; the loop clears this after the case's first step, so
  // only the reports the single updater report causes are compared.
  std::vector<std::string> sent;

  void LauncherUpdate(const char*, const char*, int rate) override { Sent("launcher", rate); }
  void GameDownload(const char*, int rate) override { Sent("download", rate); }
  void GameUpdate(const char*, const char*, int rate) override { Sent("update", rate); }
  void GameRepair(const char*, int rate) override { Sent("repair", rate); }
  void DownloadPaused() override { sent.push_back("download paused"); }
  void UpdatePaused() override { sent.push_back("update paused"); }
  void Traffic(int, int, long long, long long, long long) override { sent.push_back("traffic"); }

 private:
  // The parenthesised part is already a std::string, so the const char* kind can be joined to it:
  // Sent("launcher", 100) records "launcher:100".
  void Sent(const char* kind, int rate) { sent.push_back(kind + (":" + std::to_string(rate))); }
};

// A fresh heap AString for each call, so every case hands the control a new record, as the
// updaters do.
LPARAM Text(const char* text) { return reinterpret_cast<LPARAM>(new AString(text)); }

LPARAM LauncherVersion(const char* server, bool updateFollows) {
  // The record's first field always holds the same text as the fileVersion the loop gives the
  // state; only the server text and whether an update follows change.
  return reinterpret_cast<LPARAM>(new LauncherVersionRecord{"1.0.1.0", server, updateFollows});
}

LPARAM GameVersion(int operation, const char* published, const char* installed) {
  auto* record = new GameVersionRecord;
  record->operation = operation;
  record->publishedVersion = published;
  record->installedVersion = installed;
  // A fixed size, since no case here checks it.
  record->size = 4096;
  return reinterpret_cast<LPARAM>(record);
}

// One row of the table: the state to set up, the step that starts a job, the single report with
// its record and the answer to any box, then what must follow.
struct Case {
  const char* name;
  // The state before the report.
  const char* installed;  // the game's version; empty: not installed
  bool splash;
  // Runs before the report and starts the job that the report answers; the jobs it starts count in
  // jobs.
  std::function<void(UpdateControl&)> before;
  // The report, as posted.
  UINT message;
  WPARAM kind;
  // A factory rather than a value, so each case builds its heap record only when its report is
  // sent.
  std::function<LPARAM()> record;
  int answer;
  // What follows.
  int state;
  std::vector<std::string> reports;  // "kind:rate", in order
  // A prefix, because question texts such as the update offer may go on past the part the case
  // checks.
  std::vector<std::string> asked;    // each a prefix of what was asked, in order
  std::vector<std::string> jobs;     // every job started, in order
  // Checked by membership only, so extra calls or a different order do not fail a case.
  std::vector<std::string> calls;    // calls to the view that must be among those made
};

void CheckLauncher(UpdateControl& c) { c.StartUpdateStart(); }
std::function<void(UpdateControl&)> Game(int operation, int repair = 0) {
  // The lambda captures by value because the table keeps it and calls it after Game has returned.
  return [=](UpdateControl& c) { c.StartUpdateGame(operation, repair); };
}

TEST(UpdateControlTest, EachReportLeadsToItsStateReportsBoxesAndJobs) {
  // Every case points its state at row 1 of this table, so the assertion stops the test before any
  // case can use a null row.
  const std::unique_ptr<StartConfigList> rows = launcher_window_test::MakeRow("http://127.0.0.1:9");
  ASSERT_NE(rows->FindById(1), nullptr);
  // One case a block, read as a table.
  // clang-format off
  const Case cases[] = {
      {"launcher current, splash open: the game is updated", "1.0", true, CheckLauncher,
       WM_UPDATESTART_REPORT, kUpdateStartVersion, [] { return LauncherVersion("1.0.1.0", false); },
       1, ButtonChecking, {}, {}, {"launcher", "game 2 0"}, {}},
      {"launcher current, no splash: the game is only checked", "1.0", false, CheckLauncher,
       WM_UPDATESTART_REPORT, kUpdateStartVersion, [] { return LauncherVersion("1.0.1.0", false); },
       1, ButtonChecking, {}, {}, {"launcher", "game 1 0"}, {}},
      {"new launcher follows", "1.0", false, CheckLauncher, WM_UPDATESTART_REPORT,
       kUpdateStartVersion, [] { return LauncherVersion("2.0.0.0", true); }, 1, ButtonUpdating,
       {"launcher:1"}, {}, {"launcher"}, {}},
      {"new launcher in place under the splash: relaunch", "1.0", true, CheckLauncher,
       WM_UPDATESTART_REPORT, kUpdateStartSuccess, [] { return Text("2.0.0.0"); }, 1, ButtonPlay,
       {"launcher:100"}, {}, {"launcher"}, {"splash closed", "relaunch"}},
      {"new launcher in place without splash: a notice asks for the restart", "1.0", false,
       CheckLauncher, WM_UPDATESTART_REPORT, kUpdateStartSuccess, [] { return Text("2.0.0.0"); },
       1, ButtonPlay, {"launcher:100"}, {"notice:启动器更新完成"}, {"launcher"}, {}},
      {"launcher check failed: the game is still checked", "1.0", false, CheckLauncher,
       WM_UPDATESTART_REPORT, kUpdateStartError, [] { return Text("获取启动器版本号失败"); }, 1,
       ButtonChecking, {}, {}, {"launcher", "game 1 0"}, {"info:获取启动器版本号失败"}},
      {"launcher check cancelled", "1.0", false, CheckLauncher, WM_UPDATESTART_REPORT,
       kUpdateStartCancelled, [] { return LPARAM{0}; }, 1, ButtonChecking, {}, {}, {"launcher"},
       {"info:用户取消"}},
      {"game current: ready and seeded", "1.0", false, Game(UpdateCheckOnly),
       WM_UPDATEGAME_REPORT, kUpdateGameVersion,
       [] { return GameVersion(UpdateCheckOnly, "1.0", "1.0"); }, 1, ButtonPlay, {}, {},
       {"game 1 0"}, {"seed:1.0"}},
      {"new game version on a check: update offered", "1.0", false, Game(UpdateCheckOnly),
       WM_UPDATEGAME_REPORT, kUpdateGameVersion,
       [] { return GameVersion(UpdateCheckOnly, "2.0", "1.0"); }, 1, ButtonUpdate, {},
       {"notice:检测到有新版本: 0.2.0"}, {"game 1 0"}, {"balloon"}},
      {"game missing on a check: download offered", "", false, Game(UpdateCheckOnly),
       WM_UPDATEGAME_REPORT, kUpdateGameVersion,
       [] { return GameVersion(UpdateCheckOnly, "2.0", ""); }, 1, ButtonDownload, {},
       {"notice:检测到有新版本: 0.2.0"}, {"game 1 0"}, {}},
      {"update begins", "1.0", false, Game(UpdateUpdate), WM_UPDATEGAME_REPORT,
       kUpdateGameVersion, [] { return GameVersion(UpdateUpdate, "2.0", "1.0"); }, 1,
       ButtonUpdating, {"update:0"}, {}, {"game 2 0"}, {}},
      {"download begins", "", false, Game(UpdateUpdate), WM_UPDATEGAME_REPORT, kUpdateGameVersion,
       [] { return GameVersion(UpdateUpdate, "2.0", ""); }, 1, ButtonDownloading, {"download:0"}, {},
       {"game 2 0"}, {}},
      {"repair begins", "1.0", false, Game(UpdateUpdate, 1), WM_UPDATEGAME_REPORT,
       kUpdateGameVersion, [] { return GameVersion(UpdateUpdate, "2.0", "1.0"); }, 1,
       ButtonRepairing, {"repair:100"}, {}, {"game 2 1"}, {}},
      {"new version before play, accepted: the update starts", "1.0", false,
       Game(UpdateCheckThenPlay), WM_UPDATEGAME_REPORT, kUpdateGameVersion,
       [] { return GameVersion(UpdateCheckThenPlay, "2.0", "1.0"); }, 1, ButtonChecking, {},
       {"update:检测到有新版本: 0.2.0"}, {"game 3 0", "game 2 0"}, {}},
      {"new version before play, put off", "1.0", false, Game(UpdateCheckThenPlay),
       WM_UPDATEGAME_REPORT, kUpdateGameVersion,
       [] { return GameVersion(UpdateCheckThenPlay, "2.0", "1.0"); }, 2, ButtonUpdate, {},
       {"update:检测到有新版本: 0.2.0"}, {"game 3 0"}, {}},
      {"update done", "1.0", false, Game(UpdateUpdate), WM_UPDATEGAME_REPORT, kUpdateGameSuccess,
       [] { return Text("2.0"); }, 1, ButtonPlay, {"update:100"}, {"notice:新版本: 0.2.0"},
       {"game 2 0"}, {"installed:0.2.0", "seed:2.0", "download mode cleared"}},
      {"download done", "", false, Game(UpdateUpdate), WM_UPDATEGAME_REPORT, kUpdateGameSuccess,
       [] { return Text("2.0"); }, 1, ButtonPlay, {"download:100"}, {"notice:游戏下载完成"},
       {"game 2 0"}, {"pointer", "installed:0.2.0"}},
      {"update failed, retried", "1.0", false, Game(UpdateUpdate), WM_UPDATEGAME_REPORT,
       kUpdateGameError, [] { return Text("下载失败"); }, 1, ButtonChecking, {},
       {"retry:下载失败"}, {"game 2 0", "game 2 0"}, {"info:下载失败"}},
      {"update failed, not retried", "1.0", false, Game(UpdateUpdate), WM_UPDATEGAME_REPORT,
       kUpdateGameError, [] { return Text("下载失败"); }, 2, ButtonUpdate, {}, {"retry:下载失败"},
       {"game 2 0"}, {}},
      {"check failed: no retry is offered", "1.0", false, Game(UpdateCheckOnly),
       WM_UPDATEGAME_REPORT, kUpdateGameError, [] { return Text("检测失败"); }, 1, ButtonUpdate,
       {}, {}, {"game 1 0"}, {"info:检测失败"}},
      {"download cancelled", "", false, Game(UpdateUpdate), WM_UPDATEGAME_REPORT,
       kUpdateGameCancelled, [] { return LPARAM{0}; }, 1, ButtonDownload, {}, {}, {"game 2 0"},
       {"info:用户取消下载"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherState state;
    // Set first in every case, so the control's view of whether the game is installed comes only
    // from the case.
    state.gameVersion = c.installed;
    state.configRow = rows->FindById(1);
    state.gamePath = "/nowhere/Trunk";
    state.gameExeName = "MGame";
    state.fileVersion = "1.0.1.0";
    // Automatic update, entering the game after an update and download mode are set to 0 in every
    // case, so only the case's fields differ between rows.
    state.startupSettings.autoUpdate = 0;
    state.startupSettings.enterGameAfterUpdate = 0;
    state.downloadMode = 0;
    // View, jobs and reports are built fresh for each case, so no call, question or job carries
    // over from the row before.
    RecordingView view;
    view.splash = c.splash;
    RecordingJobs jobs;
    RecordingReports reports;
    UpdateControl control(view, jobs, reports, state, nullptr);
    // The job-start step may already have sent reports, asked questions or called the view;
    // reports are cleared next, but asked and calls keep what it did.
    c.before(control);
    reports.sent.clear();
    view.answer = c.answer;
    // The case's message picks which of the two handlers gets the report.
    if (c.message == WM_UPDATESTART_REPORT) control.OnUpdateStartReport(c.kind, c.record());
    else control.OnUpdateGameReport(c.kind, c.record());

    EXPECT_EQ(control.GetButtonState(), c.state);
    EXPECT_EQ(reports.sent, c.reports);
    // Sizes are compared first; the loop then checks only as many entries as both lists hold, so a
    // length mismatch is reported once and never reads past either list.
    EXPECT_EQ(view.asked.size(), c.asked.size());
    for (size_t i = 0; i < std::min(c.asked.size(), view.asked.size()); ++i)
      EXPECT_EQ(view.asked[i].rfind(c.asked[i], 0), 0u) << view.asked[i];
    EXPECT_EQ(jobs.started, c.jobs);
    for (const std::string& call : c.calls)
      EXPECT_NE(std::find(view.calls.begin(), view.calls.end(), call), view.calls.end()) << call;
  }
}

// The game folder is the installation's own, whatever stands in it, only as start-up makes it
// from the row's LocalPath beside a launcher whose folder holds an installation's marks; a
// folder the user named is not, nor one beside a launcher that is no installation.
TEST(UpdateControlTest, TheGameFolderIsTheInstallationsOnlyBesideAnInstalledLauncher) {
  const std::unique_ptr<StartConfigList> rows = launcher_window_test::MakeRow("http://127.0.0.1:9");
  testing_support::TempDir dir;
  // Two sibling folders: only "installed" gets a launcher file, and that file is the one
  // difference between the first and last cases.
  const std::string installed = dir.file("installed");
  const std::string unmarked = dir.file("unmarked");
  std::filesystem::create_directories(installed);
  std::filesystem::create_directories(unmarked);
  // The folder must already exist before this file is written into it, which is why the
  // create_directories calls come first.
  testing_support::WriteFile(installed + "/Playgate.exe", "launcher");
  const struct {
    const char* name;
    std::string exeDir;
    std::string gamePath;
    bool installation;
  } cases[] = {
      {"beside the installed launcher", installed, installed + "/Trunk", true},
      {"a folder the user named", installed, dir.file("Games/Trunk"), false},
      {"another name beside the launcher", installed, installed + "/Other", false},
      {"beside a launcher that is no installation", unmarked, unmarked + "/Trunk", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherState state;
    state.configRow = rows->FindById(1);
    // c_str of strings in the cases array, which outlives each iteration's state.
    state.exeDir = c.exeDir.c_str();
    state.gamePath = c.gamePath.c_str();
    RecordingView view;
    RecordingJobs jobs;
    RecordingReports reports;
    UpdateControl control(view, jobs, reports, state, nullptr);
    control.StartUpdateGame(UpdateUpdate, 0);
    // lastGame is filled only when a game job starts, so the test stops here unless exactly one
    // job started.
    ASSERT_EQ(jobs.started, std::vector<std::string>{"game 2 0"});
    EXPECT_EQ(jobs.lastGame.installationGameFolder, c.installation);
  }
}

// A report as the server took it: "event:rate", or "traffic:" and its five figures.
std::string SentReport(const std::string& body) {
  using testing_support::FormValue;
  // A body without ctype counts as the traffic report; any other is read as an event with an
  // optional rate.
  if (FormValue(body, "ctype").empty()) {
    return "traffic:" + FormValue(body, "down_speed") + " " + FormValue(body, "upload_speed") +
           " " + FormValue(body, "down_byte") + " " + FormValue(body, "upload_byte") + " " +
           FormValue(body, "http_down");
  }
  const std::string params = FormValue(body, "params");
  // Takes the digits after "Rate" in the params text: params holding "Rate" : 42 under ctype 7
  // give "7:42", and an event with no rate, such as 14, gives "14:".
  const std::regex rate("\"Rate\" : (\\d+)");
  std::smatch m;
  return FormValue(body, "ctype") + ":" + (std::regex_search(params, m, rate) ? m[1].str() : "");
}

// The reports as the process's report client sends them: each reaches the report server as its
// event with its rate, the traffic with its speeds and byte counts.
TEST(ActionReportSinkTest, EachReportReachesTheServerAsItsEvent) {
  testing_support::LocalHttpServer server;
  server.ServeBytes(kReportPath, "ok");
  ASSERT_TRUE(server.Start());
  // A single report client for the whole process, so the address and device reader set here are
  // reset at the end for the tests that follow.
  CPlaygateActionReport& client = CPlaygateActionReport::GetInstance();
  client.SetReportAddress(server.Url(kReportPath).c_str());
  // Reports are built from an empty device description instead of whatever the default reader
  // returns.
  client.SetDeviceReader([] { return ReportDevice{}; });
  ActionReportSink sink;
  const struct {
    std::function<void()> send;
    std::string sent;
  } cases[] = {
      {[&] { sink.LauncherUpdate("1.0.1.0", "2.0.0.0", 1); }, "5:1"},
      {[&] { sink.GameDownload("2.0", 42); }, "7:42"},
      {[&] { sink.GameUpdate("1.0", "2.0", 99); }, "8:99"},
      {[&] { sink.GameRepair("2.0", 100); }, "16:100"},
      {[&] { sink.DownloadPaused(); }, "14:"},
      {[&] { sink.UpdatePaused(); }, "15:"},
      {[&] { sink.Traffic(100, 20, 30000, 6000, 8000); }, "traffic:100 20 30000 6000 8000"},
  };
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    c.send();
    // Each report is awaited before the next is sent, because the comparison below is in order and
    // reports that were still pending could reach the server in any order.
    EXPECT_TRUE(client.WaitForReports(10000));
    expected.push_back(c.sent);
  }
  std::vector<std::string> sent;
  // All requests to the server are taken; only the report path is served here.
  for (const auto& request : server.Requests()) sent.push_back(SentReport(request.body));
  EXPECT_EQ(sent, expected);
  // Clearing the reader and the address keeps later users of the client from reaching this server
  // once it has stopped.
  client.SetDeviceReader(nullptr);
  client.SetReportAddress("");
  server.Stop();
}

}  // namespace
