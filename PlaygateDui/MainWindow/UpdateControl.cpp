/*
 * Runs the launcher's self-update job and the game's download, update and repair job for the main
 * window. Clicks and job reports come in here; jobs are started, paused and stopped through
 * UpdateJobs; the button, bar and notices go through UpdateView; action reports go through
 * UpdateReportSink. m_nUpdateStartId and m_nUpdateGameId are non-zero while their job runs, and
 * StartUpdateStart and StartUpdateGame refuse while either is set or after Close. The launcher
 * check comes first, and its version or error report starts the game job through
 * StartGameAfterLauncherCheck. Shared LauncherState gives paths, the configuration row and
 * settings, and receives newGameVersion, gameVersion and downloadMode.
 */
#include "PlaygateDui/MainWindow/UpdateControl.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

#include "Common/files/InstallationFolder.h"
#include "Common/reports/PlaygateActionReport.h"
#include "Common/settings/StartConfig.h"
#include "Common/threads/BaseThread.h"
#include "PlaygateDui/Code/UpdateGameSettings.h"
#include "PlaygateDui/Code/UpdateReports.h"
#include "PlaygateDui/Code/UpdateStartReports.h"
#include "PlaygateDui/Code/UpdateStartSettings.h"
#include "PlaygateDui/MainWindow/LauncherState.h"
#include "PlaygateDui/MainWindow/MainProgressView.h"
#include "Tabrix/core/Log.h"
#include "platform/os/threads/Clock.h"

namespace {

// The cap that ApplyGameRunningSpeedLimit sends while the game executable runs, in the unit of the
// configured speedLimitKBps.
constexpr int kGameRunningLimitKBps = 8192;
// How much of the published version the new-version notice keeps.
constexpr int kNewVersionChars = 10;
constexpr const char* kGameRunning = "游戏正在运行中！";

// The states in which a game job transfers data. SetButtonState clears the pause flag on entering
// them, and OnRepairClick treats them as cancellable.
bool DownloadsInState(int state) {
  return state == ButtonDownloading || state == ButtonUpdating || state == ButtonRepairing;
}

// Clamps at the maximum instead of wrapping. For example, max-1 plus 5 gives max.
uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max()
                                                      : a + b;
}

// Negative record fields become 0, so the unsigned arithmetic below never sees a wrapped huge
// value.
uint64_t NonNegative(int64_t value) { return value > 0 ? static_cast<uint64_t>(value) : 0; }

// "0." before a version, as every version is shown.
AString Shown(const char* version) {
  AString text;
  // For example, "123" gives "0.123".
  text.Format("0.%s", version);
  return text;
}

// Whether the game folder is the one the installation holds: the row's LocalPath, one plain
// name, beside the launcher (as start-up makes the path) in a folder whose marks show an
// installation. A folder the user named elsewhere is not, whatever it holds.
bool IsInstallationGameFolder(const LauncherState& state) {
  const AString localPath = state.Row().GetLocalPath();
  const std::string_view name = localPath.c_str();
  // Names such as "a/b", "..\\x" or "." never match, so only a direct child folder of exeDir
  // qualifies.
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of("/\\") != std::string_view::npos)
    return false;
  AString beside;
  // For example, exeDir "C:/Launcher" with LocalPath "Game" gives "C:/Launcher/Game". strcmp then
  // needs gamePath to match it byte for byte, in case and separators.
  beside.Format("%s/%s", state.exeDir.c_str(), localPath.c_str());
  return std::strcmp(beside.c_str(), state.gamePath.c_str()) == 0 &&
         IsInstallationFolder(state.exeDir.c_str());
}

}  // namespace

// Each ThreadUpdateJobs member passes straight to the thread layer's start, stop, pause, resume or
// notify function for a job id.
int64_t ThreadUpdateJobs::StartLauncherUpdate(const UpdateStartSettings& settings) {
  return StartUpdateStartJob(settings);
}
int64_t ThreadUpdateJobs::StartGameUpdate(const UpdateGameSettings& settings) {
  return StartUpdateGameJob(settings);
}
void ThreadUpdateJobs::Stop(int64_t id) { StopThread(id); }
void ThreadUpdateJobs::Pause(int64_t id) { PauseThread(id); }
void ThreadUpdateJobs::Resume(int64_t id) { ResumeThread(id); }
void ThreadUpdateJobs::Notify(int64_t id, const char* name, int value) {
  NotifyThread(id, name, value);
}

// Each ActionReportSink member forwards to the action-report singleton. GameRepair adds a fixed 0
// as third argument.
void ActionReportSink::LauncherUpdate(const char* oldVersion, const char* newVersion, int rate) {
  CPlaygateActionReport::GetInstance().ReportLauncherUpdate(oldVersion, newVersion, rate);
}
void ActionReportSink::GameDownload(const char* version, int rate) {
  CPlaygateActionReport::GetInstance().ReportGameDownload(version, rate);
}
void ActionReportSink::GameUpdate(const char* oldVersion, const char* newVersion, int rate) {
  CPlaygateActionReport::GetInstance().ReportGameUpdate(oldVersion, newVersion, rate);
}
void ActionReportSink::GameRepair(const char* version, int rate) {
  CPlaygateActionReport::GetInstance().ReportGameRepair(version, rate, 0);
}
void ActionReportSink::DownloadPaused() {
  CPlaygateActionReport::GetInstance().ReportDownloadPaused();
}
void ActionReportSink::UpdatePaused() { CPlaygateActionReport::GetInstance().ReportUpdatePaused(); }
void ActionReportSink::Traffic(int downSpeed, int upSpeed, long long downBytes, long long upBytes,
                               long long httpBytes) {
  CPlaygateActionReport::GetInstance().ReportSpeedAsync(downSpeed, upSpeed, downBytes, upBytes,
                                                        httpBytes);
}

// Only references and a pointer are kept, so the view, jobs, reports and state must outlive this
// object. torrentLibrary is passed unchanged to every game job.
UpdateControl::UpdateControl(UpdateView& view, UpdateJobs& jobs, UpdateReportSink& reports,
                             LauncherState& state, const platform::DLBTLibrary* torrentLibrary)
    : m_view(view),
      m_jobs(jobs),
      m_reports(reports),
      m_state(state),
      m_torrentLibrary(torrentLibrary) {}

void UpdateControl::Close() {
  // Set first so that StartUpdateStart, StartUpdateGame and the cancel path in OnRepairClick all
  // refuse from here on.
  m_bClosing = true;
  m_jobs.Stop(m_nUpdateStartId);
  m_jobs.Stop(m_nUpdateGameId);
  // Unlike the cancel in OnRepairClick, the ids are zeroed at once, without waiting for the
  // cancelled report.
  m_nUpdateStartId = 0;
  m_nUpdateGameId = 0;
}

void UpdateControl::OnNewVersionReply(int button) {
  // Answer 1 of the new-version notice starts the update unless the game runs. Answer 2 postpones,
  // so the end of a later launcher check starts no game job. Other answers change nothing.
  if (button == 1) {
    StartUpdateUnlessGameRuns(UpdateUpdate, 0, kGameRunningUpdate);
  } else if (button == 2) {
    m_bPostpone = true;
  }
}

void UpdateControl::OnIdleSpeedTimer() {
  // Shown as stalled once at least 3 platform::TimeNow units have passed since OnGameProgress last
  // stored a time.
  if (platform::TimeNow() - m_nLastProgressTime >= 3) m_view.ShowStalled();
}

void UpdateControl::ApplyConfiguredSpeedLimit() {
  if (m_nUpdateGameId != 0)
    m_jobs.Notify(m_nUpdateGameId, "speedLimitSize", ConfiguredSpeedLimit());
}

void UpdateControl::SetButtonState(int state) {
  // Relies on ButtonInitial..ButtonStarting being a contiguous range.
  if (state < ButtonInitial || state > ButtonStarting) return;
  m_nButtonState = state;
  // A new transfer always starts unpaused, so the next OnPauseClick pauses.
  if (DownloadsInState(state)) m_bPaused = false;
  m_view.ShowButtonState(state, m_bExperienceReady);
}

void UpdateControl::OnOperateClick() {
  // Download and Update start the real update. Play runs a check-then-play job, which enters the
  // game only from OnGameVersion. Other states do nothing.
  if (m_nButtonState == ButtonDownload || m_nButtonState == ButtonUpdate) {
    StartUpdateUnlessGameRuns(UpdateUpdate, 0, kGameRunningUpdate);
  } else if (m_nButtonState == ButtonPlay) {
    StartUpdateGame(UpdateCheckThenPlay, 0);
  }
}

void UpdateControl::OnPauseClick() {
  // The click toggles. Resuming sends no report; pausing reports a download or an update pause
  // according to the state.
  if (m_bPaused) {
    m_bPaused = false;
    m_view.ShowPaused(false);
    m_jobs.Resume(m_nUpdateGameId);
    return;
  }
  m_bPaused = true;
  m_view.ShowPaused(true);
  m_jobs.Pause(m_nUpdateGameId);
  if (m_nButtonState == ButtonDownloading || m_nButtonState == ButtonRepairing)
    m_reports.DownloadPaused();
  else if (m_nButtonState == ButtonUpdating) m_reports.UpdatePaused();
}

void UpdateControl::OnRepairClick() {
  // Read once, so the question and the report below follow the state at the click.
  const int state = m_nButtonState;
  // In these idle states the button means repair, and a confirmed box starts an update job with
  // repair set.
  if (state == ButtonDownload || state == ButtonUpdate || state == ButtonRepair ||
      state == ButtonPlay) {
    if (m_view.GameExecutableRunning()) {
      m_view.Box("游戏正在运行，请退出游戏后再修复！", false);
      return;
    }
    if (m_view.Box("修复资源，可修复资源至稳定版本\r\n当游戏出现异常时，可以尝试修复\r"
                   "\n该操作耗时较长，"
                   "是否确定修复？",
                   true) == 1)
      StartUpdateGame(UpdateUpdate, 1);
    return;
  }
  // In transfer states the button cancels. Checking and starting states do nothing.
  if (!DownloadsInState(state)) return;
  const char* question = state == ButtonDownloading ? "取消后将清除当前下载进度\r\n是否取消下载"
                         : state == ButtonUpdating ? "取消后将清除当前更新进度\r\n是否取消更新"
                                                   : "取消后将清除当前修复进度\r\n是否取消修复";
  // Any answer but 1, or Close during the box, leaves the job running.
  if (m_view.Box(question, true) != 1 || m_bClosing) return;
  // The id stays until the thread's cancelled report arrives.
  m_jobs.Stop(m_nUpdateGameId);
  // Postponed, so no launcher-check end restarts the game job after the cancel.
  m_bPostpone = true;
  if (state == ButtonUpdating) m_reports.UpdatePaused();
  else m_reports.DownloadPaused();
}

void UpdateControl::ResetProgressCopies() {
  // Zeroes the copies and the traffic baselines, so the first OnTrafficTimer of a new job
  // subtracts nothing left from the last one. m_nExperienceSize and m_bExperienceReady are not
  // reset here.
  m_nPendingSize = 0;
  m_nDownloaded = m_nHttpBytes = m_nUploaded = 0;
  m_nLastPercentage = 0;
  m_nDownloadedBase = m_nHttpBase = m_nUploadedBase = 0;
}

void UpdateControl::StartUpdateStart() {
  // One job at a time: a running launcher or game job, or Close, blocks it.
  if (m_nUpdateStartId != 0 || m_nUpdateGameId != 0 || m_bClosing) return;
  SetButtonState(ButtonChecking);
  ResetProgressCopies();
  // The launcher job gets this process's own folder, path and file version, along with the row's
  // columns.
  UpdateStartLauncher launcher;
  launcher.owner = m_view.UpdateOwner();
  launcher.folder = m_state.exeDir;
  launcher.executable = m_state.exePath;
  launcher.version = m_state.fileVersion;
  m_nUpdateStartId = m_jobs.StartLauncherUpdate(
      BuildUpdateStartSettings(UpdateStartColumns::FromRow(m_state.Row()), launcher));
}

void UpdateControl::StartUpdateGame(int operation, int repair) {
  if (m_nUpdateStartId != 0 || m_nUpdateGameId != 0 || m_bClosing) return;
  // A new game job clears the postponement. Operation and repair are kept for the retry in
  // OnGameUpdateError and for the reports.
  m_bPostpone = false;
  m_nOperation = operation;
  m_bRepair = repair != 0;
  SetButtonState(ButtonChecking);
  m_view.HideExperience();
  ResetProgressCopies();
  UpdateGameUserSettings user;
  user.downloadMode = m_state.downloadMode;
  user.speedLimit = ConfiguredSpeedLimit();
  UpdateGameStart start;
  start.owner = m_view.UpdateOwner();
  start.gameFolder = m_state.gamePath;
  start.operation = operation;
  start.repair = m_bRepair;
  // True only when gamePath is the row's LocalPath beside the launcher, as checked above.
  start.installationGameFolder = IsInstallationGameFolder(m_state);
  start.torrentLibrary = m_torrentLibrary;
  UpdateGameColumns columns = UpdateGameColumns::FromRow(m_state.Row());
  // The user's P2P switch overrides the row's column.
  columns.DownModeUseP2P = m_state.p2pSwitch;
  m_nUpdateGameId = m_jobs.StartGameUpdate(BuildUpdateGameSettings(columns, user, start));
}

void UpdateControl::StartUpdateUnlessGameRuns(int operation, int repair, const char* runningText) {
  // While the game runs at its path, the box shows runningText and no job starts.
  if (GameRunningAtPath()) m_view.Box(runningText, false);
  else StartUpdateGame(operation, repair);
}

int UpdateControl::ConfiguredSpeedLimit() const {
  const DownloadSettings& download = m_state.downloadSettings;
  // -1 means no limit. An enabled limit passes its value on unchanged, even 0 or below.
  return download.speedLimitOn != 0 ? download.speedLimitKBps : -1;
}

void UpdateControl::ApplyGameRunningSpeedLimit() {
  if (m_nUpdateGameId == 0) return;
  const int configured = ConfiguredSpeedLimit();
  int limit = -1;
  // For example, while the game runs, configured 2048 gives 2048, and -1 or 10000 gives 8192. With
  // the game not running, configured 0 gives -1.
  if (m_view.GameExecutableRunning())
    limit =
        configured > 0 && configured < kGameRunningLimitKBps ? configured : kGameRunningLimitKBps;
  else if (configured > 0) limit = configured;
  m_jobs.Notify(m_nUpdateGameId, "speedLimitSize", limit);
}

// An empty gameVersion means the game is not installed, so a failed first download falls back to
// Download, not Update.
bool UpdateControl::GameInstalled() const { return !m_state.gameVersion.empty(); }

int UpdateControl::StateAfterFailedUpdate() const {
  return GameInstalled() ? ButtonUpdate : ButtonDownload;
}

void UpdateControl::ShowDownloadLine(const GameProgressRecord& record) {
  const uint64_t recordTotal = NonNegative(record.total);
  const uint64_t recordDone = std::min(NonNegative(record.done), recordTotal);
  uint64_t total = recordTotal;
  uint64_t done = recordDone;
  // For example, 600 pending plus 200 of experience set gives a total of 800. After the experience
  // set is ready, a record of 150 done of 600 leaves 450, so 350 of 800 is shown. Before that, the
  // record's own done is shown against 800.
  if (m_nExperienceSize > 0) {
    total = SaturatingAdd(m_nPendingSize, m_nExperienceSize);
    if (m_bExperienceReady) {
      // Cannot underflow, because recordDone was clamped to recordTotal.
      const uint64_t left = recordTotal - recordDone;
      done = total > left ? total - left : 0;
    }
  }
  m_view.ShowDownload(NonNegative(record.speed), done, total);
}

void UpdateControl::OnUpdateStartReport(WPARAM kind, LPARAM lParam) {
  // Reports that IsUpdateStartReport rejects are only freed. The others are taken and then
  // dispatched by kind.
  if (!IsUpdateStartReport(kind, lParam)) {
    FreeUpdateStartReport(kind, lParam);
    return;
  }
  const LauncherReport report = TakeUpdateStartReport(kind, lParam);
  switch (report.kind) {
    case kUpdateStartStepText:
      OnUpdateStartText(report.text);
      break;
    case kUpdateStartVersion:
      OnUpdateStartVersion(report.version);
      break;
    case kUpdateStartSuccess:
      OnUpdateStartSuccess(report.text);
      break;
    case kUpdateStartError:
      OnUpdateStartError(report.text);
      break;
    case kUpdateStartCancelled:
      OnUpdateStartCancelled();
      break;
  }
}

void UpdateControl::OnUpdateGameReport(WPARAM kind, LPARAM lParam) {
  // Relies on the report kinds' order. Progress..Error carry data in lParam, so a null lParam for
  // them is freed, not taken. Finished may come with any lParam, and kinds outside
  // Progress..Finished are freed.
  const bool record = kind >= kUpdateGameProgress && kind <= kUpdateGameError;
  if (kind < kUpdateGameProgress || kind > kUpdateGameFinished || (record && lParam == 0)) {
    FreeUpdateGameReport(kind, lParam);
    return;
  }
  const GameReport report = TakeUpdateGameReport(kind, lParam);
  switch (report.kind) {
    case kUpdateGameProgress:
      OnGameProgress(report.progress);
      break;
    case kUpdateGameVersion:
      OnGameVersion(report.version);
      break;
    case kUpdateGameCheckProgress:
      OnGameCheckProgress(report.check);
      break;
    case kUpdateGameSuccess:
      OnGameUpdateSuccess(report.text);
      break;
    case kUpdateGameError:
      OnGameUpdateError(report.text);
      break;
    case kUpdateGameCancelled:
      OnGameUpdateCancelled();
      break;
    case kUpdateGameFinished:
      OnGameExperienceFinished(static_cast<int>(report.finished));
      break;
  }
}

void UpdateControl::OnUpdateStartText(const AString& text) { m_view.SetInfoText(text.c_str()); }

void UpdateControl::OnUpdateStartVersion(const LauncherVersionRecord& record) {
  // The launcher update goes on, and its id stays until the success, error or cancelled report.
  if (record.updateFollows) {
    SetButtonState(ButtonUpdating);
    m_reports.LauncherUpdate(m_state.fileVersion.c_str(), record.serverVersion.c_str(), 1);
    return;
  }
  // Check over with no launcher update. The game job starts unless the user postponed, and the
  // splash may finish either way.
  m_nUpdateStartId = 0;
  if (m_bPostpone) m_view.SetInfoText("");
  else StartGameAfterLauncherCheck();
  m_view.LetSplashFinish();
}

void UpdateControl::OnUpdateStartSuccess(const AString& version) {
  m_nUpdateStartId = 0;
  m_view.SetProgressRange(0, 100);
  m_view.SetProgress(100);
  m_view.SetInfoText("启动器更新完成，请重新启动");
  SetButtonState(ButtonPlay);
  m_reports.LauncherUpdate(m_state.fileVersion.c_str(), version.c_str(), 100);
  // Without the splash open, a notice asks for the restart. With it open, the launcher relaunches
  // itself at once.
  if (!m_view.SplashOpen()) {
    m_view.ShowNotice(UpdateNotice::kLauncherRestart, "启动器更新完成\r\n需要重新启动");
    return;
  }
  m_view.CloseSplash();
  m_view.RelaunchAndClose();
}

void UpdateControl::OnUpdateStartError(const AString& text) {
  m_nUpdateStartId = 0;
  m_view.SetInfoText(text.c_str());
  // A failed launcher check still goes on to the game job, unless postponed.
  if (!m_bPostpone) StartGameAfterLauncherCheck();
  m_view.LetSplashFinish();
}

void UpdateControl::OnUpdateStartCancelled() {
  m_nUpdateStartId = 0;
  // A cancelled launcher job starts no game job.
  m_view.SetInfoText("用户取消");
  m_view.LetSplashFinish();
}

void UpdateControl::StartGameAfterLauncherCheck() {
  int operation = UpdateCheckOnly;
  // The game job downloads only when the game is not running and either the splash is open or
  // autoUpdate is 1. Otherwise it only checks.
  if (!GameRunningAtPath() && (m_view.SplashOpen() || m_state.startupSettings.autoUpdate == 1))
    operation = UpdateUpdate;
  StartUpdateGame(operation, 0);
}

void UpdateControl::OnGameProgress(const GameProgressRecord& record) {
  // A record with text is a status line only; it leaves the counters and the stall time unchanged.
  if (!record.text.empty()) {
    m_view.SetInfoText(record.text.c_str());
    return;
  }
  // Kept for OnTrafficTimer, which reports their growth.
  m_nDownloaded = NonNegative(record.downloaded);
  m_nHttpBytes = NonNegative(record.httpBytes);
  m_nUploaded = NonNegative(record.uploaded);
  m_nLastProgressTime = platform::TimeNow();
  ShowDownloadLine(record);
}

void UpdateControl::OnGameVersion(const GameVersionRecord& record) {
  // m_bGameChecked is set only here and never reset, so firstCheck holds for the first version
  // record this object receives.
  const bool firstCheck = !m_bGameChecked;
  m_bGameChecked = true;
  m_nPendingSize = NonNegative(record.size);
  m_nExperienceSize = NonNegative(record.experienceSize);
  if (m_nExperienceSize != 0) {
    m_view.ShowExperienceMark(m_nExperienceSize, m_nPendingSize);
  }
  const AString& server = record.publishedVersion;
  // Stored for ReportProgressPercentage and the notices.
  m_state.newGameVersion = server;
  m_view.ShowPublishedVersion(Shown(server.c_str()).c_str());
  const bool current = server == record.installedVersion;
  // The job ends here when the version is current, or when it was only a check. An UpdateUpdate
  // job on a new version keeps running, so its id stays.
  if (current || record.operation != UpdateUpdate) m_nUpdateGameId = 0;
  if (current) {
    ShowGameCurrent(record.installedVersion);
    // The setting means "play once the launcher is ready", not "play after every re-check".
    const bool enterGame =
        m_state.startupSettings.enterGameAfterUpdate == 1 && firstCheck && !GameRunningAtPath();
    if (record.operation == UpdateCheckThenPlay || enterGame) m_view.StartGameFromPage();
    return;
  }
  // Seeding stops, as the installed files are not the published version.
  m_view.StopSeeding();
  const int waiting = GameInstalled() ? ButtonUpdate : ButtonDownload;
  if (record.operation == UpdateCheckOnly) {
    m_view.SetInfoText("游戏有新版本");
    SetButtonState(waiting);
    m_view.ShowTrayBalloon();
    AString text = "检测到有新版本: 0.";
    // Only the first kNewVersionChars characters of the version go into the notice.
    text += std::string(server.c_str()).substr(0, kNewVersionChars).c_str();
    text += "\r\n本次更新共 ";
    text += FormatSize(m_nPendingSize);
    text += "\r\n是否立即更新？";
    m_view.ShowNotice(UpdateNotice::kNewVersion, text.c_str());
  } else if (record.operation == UpdateUpdate) {
    m_view.ClearDownload();
    // OnTrafficTimer divides by 300, which matches this period.
    m_view.StartTimer(TIMER_TRAFFIC_REPORT, 300000);
    if (m_bRepair) {
      SetButtonState(ButtonRepairing);
      m_reports.GameRepair(server.c_str(), 100);
    } else if (!GameInstalled()) {
      SetButtonState(ButtonDownloading);
      m_reports.GameDownload(server.c_str(), 0);
    } else {
      SetButtonState(ButtonUpdating);
      m_reports.GameUpdate(m_state.gameVersion.c_str(), server.c_str(), 0);
    }
  } else if (record.operation == UpdateCheckThenPlay) {
    m_view.SetInfoText("游戏有新版本");
    SetButtonState(waiting);
    AString detail = "本次更新共 ";
    detail += FormatSize(m_nPendingSize);
    AString content = "检测到有新版本: ";
    content += Shown(server.c_str());
    // Answer 1 starts the update unless the game runs; answer 2 postpones.
    const int answer = m_view.AskUpdate(content.c_str(), detail.c_str());
    if (answer == 1) {
      StartUpdateUnlessGameRuns(UpdateUpdate, 0, kGameRunning);
    } else if (answer == 2) {
      m_bPostpone = true;
    }
  }
}

void UpdateControl::OnGameCheckProgress(const GameCheckProgressRecord& record) {
  // No span, no fraction: such a record shows nothing.
  if (record.maximum <= record.minimum) return;
  double f = (static_cast<double>(record.value) - static_cast<double>(record.minimum)) /
             (static_cast<double>(record.maximum) - static_cast<double>(record.minimum));
  f = std::clamp(f, 0.0, 1.0);
  if (m_nExperienceSize > 0) {
    const double d = static_cast<double>(m_nExperienceSize) /
                     (static_cast<double>(m_nExperienceSize) + static_cast<double>(m_nPendingSize));
    // For example, 200 of experience set and 600 pending give d = 0.25. A raw f of 0.4 shows as
    // 0.1 before the experience set is ready and as 0.25 + 0.4*0.75 = 0.55 after.
    f = m_bExperienceReady ? d + f * (1 - d) : f * d;
  }
  // A range of 10000 gives ProgressText two decimals of movement.
  m_view.SetProgressRange(0, 10000);
  m_view.SetProgress(static_cast<uint64_t>(f * 10000));
  // With nothing pending, no percentage is reported.
  if (m_nPendingSize == 0) return;
  // Capped at 99; only OnGameUpdateSuccess reports 100.
  const int percentage = std::min(static_cast<int>(f * 100), 99);
  // Only changed whole percentages are reported, so a stream of check records sends at most 99.
  if (percentage == m_nLastPercentage) return;
  m_nLastPercentage = percentage;
  ReportProgressPercentage(percentage);
}

void UpdateControl::ReportProgressPercentage(int p) {
  const char* newest = m_state.newGameVersion.c_str();
  if (m_bRepair) {
    Log(0, "游戏修复中RP：版本=%s, 进度=%d", newest, p);
    m_reports.GameRepair(newest, p);
  } else if (!GameInstalled()) {
    Log(0, "游戏下载中RP：版本=%s, 进度=%d", newest, p);
    m_reports.GameDownload(newest, p);
  } else {
    Log(0, "游戏更新中RP：原版本=%s, 版本=%s, 进度=%d", m_state.gameVersion.c_str(), newest, p);
    m_reports.GameUpdate(m_state.gameVersion.c_str(), newest, p);
  }
}

void UpdateControl::OnGameUpdateSuccess(const AString& version) {
  m_nUpdateGameId = 0;
  m_view.ClearDownloadMode();
  m_state.downloadMode = 0;
  m_view.StopTimer(TIMER_TRAFFIC_REPORT);
  m_view.StopTimer(TIMER_GAME_SPEED_LIMIT);
  // An update of the installed game ends in the game when the setting asks for it; the
  // first-check guard of OnGameVersion stays, so a later re-check starts nothing.
  const bool enterGame = m_state.startupSettings.enterGameAfterUpdate == 1 && !m_bRepair &&
                         GameInstalled() && !m_view.GameExecutableRunning();
  if (m_bRepair) {
    m_reports.GameRepair(version.c_str(), 100);
  } else if (!GameInstalled()) {
    m_reports.GameDownload(version.c_str(), 100);
    if (!m_view.GameExecutableRunning()) {
      m_view.ShowNotice(UpdateNotice::kDownloadFinished, "游戏下载完成！\r\n是否立即进入游戏");
      m_view.ShowDesktopPointer();
    }
  } else {
    m_reports.GameUpdate(m_state.gameVersion.c_str(), version.c_str(), 100);
    AString text = "新版本: ";
    text += Shown(version.c_str());
    text += "\r\n更新完成！";
    m_view.ShowNotice(UpdateNotice::kUpdateFinished, text.c_str());
  }
  // Replaced only after the reports, so GameUpdate still gets the old version.
  m_state.gameVersion = version;
  m_view.ShowInstalledVersion(Shown(version.c_str()).c_str());
  ShowGameCurrent(version);
  if (enterGame) m_view.StartGameFromPage();
}

// The installed game is the newest: ready to play, and its files are seeded.
void UpdateControl::ShowGameCurrent(const AString& installedVersion) {
  m_view.SetProgressRange(0, 100);
  m_view.SetProgress(100);
  m_view.SetInfoText("游戏已经是最新");
  SetButtonState(ButtonPlay);
  m_view.StartSeeding(installedVersion);
  m_view.ShowGameComplete();
}

void UpdateControl::OnGameUpdateError(const AString& text) {
  m_nUpdateGameId = 0;
  m_view.SetInfoText(text.c_str());
  m_view.StopTimer(TIMER_TRAFFIC_REPORT);
  m_view.StopTimer(TIMER_GAME_SPEED_LIMIT);
  SetButtonState(StateAfterFailedUpdate());
  // Copied before the box, so the retry repeats the failed job's kind and repair flag.
  const int operation = m_nOperation;
  const bool repair = m_bRepair;
  // Check-only jobs end on the error text with no retry box.
  if (operation != UpdateUpdate && operation != UpdateCheckThenPlay) return;
  // Flags that the retry box is open while AskRetry runs.
  m_bRetryBoxOpen = true;
  const int answer = m_view.AskRetry(text.c_str());
  m_bRetryBoxOpen = false;
  if (answer == 1) StartUpdateUnlessGameRuns(operation, repair ? 1 : 0, kGameRunning);
}

void UpdateControl::OnGameUpdateCancelled() {
  m_nUpdateGameId = 0;
  m_view.StopTimer(TIMER_TRAFFIC_REPORT);
  m_view.StopTimer(TIMER_GAME_SPEED_LIMIT);
  // The text follows the cancelled job's kind, with repair before the installed check.
  m_view.SetInfoText(m_bRepair         ? "用户取消修复"
                     : GameInstalled() ? "用户取消更新"
                                       : "用户取消下载");
  SetButtonState(StateAfterFailedUpdate());
}

void UpdateControl::OnGameExperienceFinished(int how) {
  m_bExperienceReady = true;
  m_view.ShowExperienceReady();
  // A how of 1 adds the notice; any other value marks the set ready silently.
  if (how == 1) m_view.ShowNotice(UpdateNotice::kExperienceReady, "可以开始游戏了");
  ApplyGameRunningSpeedLimit();
  // From here the game-running cap is rechecked on TIMER_GAME_SPEED_LIMIT every 10000, since the
  // game may start or stop.
  m_view.StartTimer(TIMER_GAME_SPEED_LIMIT, 10000);
}

// A counter below its baseline (a new run started from 0) counts as nothing.
void UpdateControl::OnTrafficTimer() {
  const auto above = [](uint64_t counter, uint64_t base) {
    return counter > base ? counter - base : 0;
  };
  const uint64_t down = above(m_nDownloaded, m_nDownloadedBase);
  const uint64_t up = above(m_nUploaded, m_nUploadedBase);
  const uint64_t http = above(m_nHttpBytes, m_nHttpBase);
  // Speeds are growth divided by 300. For example, 3000000 bytes downloaded since the last report
  // gives 10000 and 3000000.
  m_reports.Traffic(static_cast<int>(down / 300), static_cast<int>(up / 300),
                    static_cast<long long>(down), static_cast<long long>(up),
                    static_cast<long long>(http));
  // Baselines move up to the current counters, so each report covers only its own period.
  m_nDownloadedBase = m_nDownloaded;
  m_nUploadedBase = m_nUploaded;
  m_nHttpBase = m_nHttpBytes;
}
