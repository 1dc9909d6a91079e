// What the main window does with the update threads' reports: texts, progress, button states,
// notices and boxes, usage reports, the hand-over from the launcher check to the game check, and
// the end of the splash. Each report is copied and freed before it is acted on, since a box may run
// a nested loop.
#include <algorithm>
#include <string>

#include "Common/OptSetFile.h"
#include "Common/PlaygateActionReport.h"
#include "Common/WindowMessages.h"
#include "DuiKit/DuiMessageDlg.h"
#include "PlaygateDui/Code/UpdateGameSettings.h"
#include "PlaygateDui/Code/UpdateReports.h"
#include "PlaygateDui/Code/UpdateStartReports.h"
#include "PlaygateDui/DuiMainDlg.h"
#include "PlaygateDui/DuiNotifyDlg.h"
#include "PlaygateDui/DesktopPointer.h"
#include "PlaygateDui/DuiSplashDlg.h"
#include "PlaygateDui/IdleSeeding.h"
#include "PlaygateDui/LauncherState.h"
#include "PlaygateDui/TrayIcon.h"
#include "Tabrix/core/Log.h"
#include "platform/os/Clock.h"
#include "platform/skin/UIButton.h"
#include "platform/skin/UILabel.h"

namespace {

// The experience tip is placed this many pixels left of the experience mark, so a mark at x = 400
// puts the tip at 278.
constexpr int kExperienceTipWidth = 122;
// Only this many bytes of the server version text go into the new-version notice, so
// "1.2.345.6789abc" is shown as "0.1.2.345.67".
constexpr int kNewVersionChars = 10;
constexpr const char* kUpdateImages[2] = {"common_btn_update_normal.png",
                                          "common_btn_update_hover.png"};
constexpr const char* kDelayImages[2] = {"common_btn_update_delay_normal.png",
                                         "common_btn_update_delay_hover.png"};
constexpr const char* kEnterGameImages[2] = {"common_btn_enter_game_normal.png",
                                             "common_btn_enter_game_hover.png"};
// Both update starts in this file pass this text to StartUpdateUnlessGameRuns as its third
// argument.
constexpr const char* kGameRunning = "游戏正在运行中！";

// "0." before a version, as every version is shown.
AString Shown(const char* version) {
  AString text;
  text.Format("0.%s", version);
  return text;
}

}  // namespace

// Routes a launcher-check report to its handler. A pair that fails IsUpdateStartReport is only
// freed. A kind outside the five cases is taken and then ignored.
void DuiMainDlg::OnUpdateStartReport(WPARAM kind, LPARAM lParam) {
  if (!IsUpdateStartReport(kind, lParam)) {
    FreeUpdateStartReport(kind, lParam);
    return;
  }
  // After this call the report lives only in this copy, and lParam must not be read again.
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

// Kinds from kUpdateGameProgress to kUpdateGameError must carry a non-zero lParam. Kinds above
// kUpdateGameError, up to kUpdateGameFinished, pass with any lParam. Anything outside the whole
// range is freed unread.
void DuiMainDlg::OnUpdateGameReport(WPARAM kind, LPARAM lParam) {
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
      // OnGameExperienceFinished shows its notice only for the value 1.
      OnGameExperienceFinished(static_cast<int>(report.finished));
      break;
  }
}

void DuiMainDlg::OnUpdateStartText(const AString& text) { SetInfoText(text.c_str()); }

// When an update follows, the check is not over: the id is kept, the splash stays, and a launcher
// update is reported at 1. Otherwise the check ends here.
void DuiMainDlg::OnUpdateStartVersion(const LauncherVersionRecord& record) {
  if (record.updateFollows) {
    SetButtonState(ButtonUpdating);
    CPlaygateActionReport::GetInstance().ReportLauncherUpdate(m_state.fileVersion.c_str(),
                                                              record.serverVersion.c_str(), 1);
    return;
  }
  // A zero id means no launcher check is running. Each ending handler clears it before acting.
  m_nUpdateStartId = 0;
  // A postponed update leaves the info line empty and starts no game check.
  if (m_bPostpone)
    SetInfoText("");
  else
    StartGameAfterLauncherCheck();
  LetSplashFinish();
}

// The launcher has been replaced. Without a splash, a notice asks for a restart, and its reply
// comes back as ReplyLauncherRestart. With a splash, the splash is closed and the launcher
// relaunches at once.
void DuiMainDlg::OnUpdateStartSuccess(const AString& version) {
  m_nUpdateStartId = 0;
  SetProgressRange(0, 100);
  SetProgress(100);
  SetInfoText("启动器更新完成，请重新启动");
  SetButtonState(ButtonPlay);
  CPlaygateActionReport::GetInstance().ReportLauncherUpdate(m_state.fileVersion.c_str(),
                                                            version.c_str(), 100);
  if (m_hSplash == nullptr) {
    ShowNotice("启动器更新完成\r\n需要重新启动", "common_btn_restart_normal.png",
               "common_btn_restart_hover.png", nullptr, nullptr, false, ReplyLauncherRestart);
    return;
  }
  ::PostMessage(m_hSplash, WM_CLOSE, kSplashDestroy, 0);
  // Cleared right after the close is posted, so nothing later posts to the closing splash.
  m_hSplash = nullptr;
  RelaunchAndClose();
}

// A failed launcher check still starts the game check unless it was postponed, so the game is not
// blocked by the launcher.
void DuiMainDlg::OnUpdateStartError(const AString& text) {
  m_nUpdateStartId = 0;
  SetInfoText(text.c_str());
  if (!m_bPostpone) StartGameAfterLauncherCheck();
  LetSplashFinish();
}

// A cancel starts no game check; it only lets the splash finish.
void DuiMainDlg::OnUpdateStartCancelled() {
  m_nUpdateStartId = 0;
  SetInfoText("用户取消");
  LetSplashFinish();
}

// A full update runs only when the game is not running at its path and either the splash is up or
// the auto-update setting is 1. For example, with no splash and autoUpdate 0, the operation stays
// UpdateCheckOnly.
void DuiMainDlg::StartGameAfterLauncherCheck() {
  int operation = UpdateCheckOnly;
  if (!GameRunningAtPath() && (m_hSplash != nullptr || m_state.startupSettings.autoUpdate == 1))
    operation = UpdateUpdate;
  StartUpdateGame(operation, 0);
}

// Both posts go to the same queue, so the splash gets its status text before it is told to finish.
// The heap text is handed to the splash with the message.
void DuiMainDlg::LetSplashFinish() {
  if (m_hSplash == nullptr) return;
  // A refused post has its text freed by the window layer.
  ::PostMessage(m_hSplash, WM_SPLASH_REPORT, kSplashStatusText,
                reinterpret_cast<LPARAM>(new AString("正在打开Morvane启动器...")));
  ::PostMessage(m_hSplash, WM_SPLASH_REPORT, kSplashFinish, 0);
}

// Fills the shared notice window. Slot 0 always gets the first image pair. Slot 1 gets the second
// pair only when normal2 is non-null; otherwise it is set like slot 2, with 0 and empty texts. The
// reply goes to this window as WM_DIALOG_REPLY carrying replyId. Without a notice window nothing
// happens.
void DuiMainDlg::ShowNotice(const char* text, const char* normal1, const char* hover1,
                            const char* normal2, const char* hover2, bool closeButton,
                            WPARAM replyId) {
  DuiNotifyDlg* notice = GetNotifyDlg();
  if (notice == nullptr) return;
  notice->SetContent(text);
  notice->SetButton(0, 4, "", normal1, hover1);
  if (normal2 != nullptr)
    notice->SetButton(1, 4, "", normal2, hover2);
  else
    notice->SetButton(1, 0, "", "", "");
  notice->SetButton(2, 0, "", "", "");
  notice->SetCloseButtonVisible(closeButton);
  notice->SetReply(m_hWnd, WM_DIALOG_REPLY, replyId);
  // Layout runs after every slot is set, so it sees the final set of buttons.
  notice->LayoutButtons();
  notice->ShowWindow(true, true);
}

// A record with text only changes the info line and leaves the counters alone. Negative counters
// are clamped to 0 before the unsigned cast, so -5 stores 0 and not a huge value.
void DuiMainDlg::OnGameProgress(const GameProgressRecord& record) {
  if (!record.text.empty()) {
    SetInfoText(record.text.c_str());
    return;
  }
  m_nDownloaded = static_cast<uint64_t>(std::max<int64_t>(record.downloaded, 0));
  m_nHttpBytes = static_cast<uint64_t>(std::max<int64_t>(record.httpBytes, 0));
  m_nUploaded = static_cast<uint64_t>(std::max<int64_t>(record.uploaded, 0));
  m_nLastProgressTime = platform::TimeNow();
  ShowDownloadLine(record);
}

void DuiMainDlg::OnGameVersion(const GameVersionRecord& record) {
  // Read before the flag is set, so only the first version report can start the game through the
  // enter-after-update setting.
  const bool firstCheck = !m_bGameChecked;
  m_bGameChecked = true;
  m_nPendingSize = static_cast<uint64_t>(std::max<int64_t>(record.size, 0));
  m_nExperienceSize = static_cast<uint64_t>(std::max<int64_t>(record.experienceSize, 0));
  // The mark is placed where the experience part ends on the bar. The experience and perfect
  // buttons stay disabled until OnGameExperienceFinished or ShowGameCurrent enables them.
  if (m_nExperienceSize != 0) {
    const int x = MainProgressView::ExperienceMarkLeft(m_nExperienceSize, m_nPendingSize);
    const int y = m_pButtonExperience->GetFixedXY().cy;
    m_pButtonExperience->SetFixedXY(SIZE{x, y});
    m_pExperienceTip->SetFixedXY(SIZE{x - kExperienceTipWidth, y});
    m_pButtonExperience->SetEnabled(false);
    m_pButtonPerfect->SetEnabled(false);
    m_pButtonExperienceOperate->SetVisible(false);
    m_pLayoutExperience->SetVisible(true);
  }
  const AString& server = record.publishedVersion;
  m_state.newGameVersion = server;
  m_pLabelGameNewVersion->SetText(Shown(server.c_str()).c_str());
  // Exact text equality decides whether the installed game counts as current.
  const bool current = server == record.installedVersion;
  // The game-update id is cleared when nothing runs on: the game is current, or the operation only
  // checks. An UpdateUpdate with a new version keeps the id while the download goes on.
  if (current || record.operation != UpdateUpdate) m_nUpdateGameId = 0;
  if (current) {
    ShowGameCurrent(record.installedVersion);
    // The setting means "play once the launcher is ready", not "play after every re-check".
    const bool enterGame =
        m_state.startupSettings.enterGameAfterUpdate == 1 && firstCheck && !GameRunningAtPath();
    // UpdateCheckThenPlay always starts the current game. Other operations start it only through
    // the setting.
    if (record.operation == UpdateCheckThenPlay || enterGame) StartGameFromPage();
    return;
  }
  // Seeding is started only for a current installed game in ShowGameCurrent, so it stops once a
  // newer version is published.
  m_seeding->StopSeeding();
  const int waiting = GameInstalled() ? ButtonUpdate : ButtonDownload;
  if (record.operation == UpdateCheckOnly) {
    SetInfoText("游戏有新版本");
    SetButtonState(waiting);
    m_tray->ShowTrayBalloon();
    AString text = "检测到有新版本: 0.";
    // The cut goes through std::string, so kNewVersionChars counts bytes here.
    text += std::string(server.c_str()).substr(0, kNewVersionChars).c_str();
    text += "\r\n本次更新共 ";
    text += FormatSize(m_nPendingSize);
    text += "\r\n是否立即更新？";
    ShowNotice(text.c_str(), kUpdateImages[0], kUpdateImages[1], kDelayImages[0], kDelayImages[1],
               true, ReplyNewVersion);
  } else if (record.operation == UpdateUpdate) {
    m_progress.ClearDownload();
    // Traffic is reported every 300000 ms (five minutes) during the download. Success, error and
    // cancel all kill this timer.
    SetTimer(m_hWnd, TIMER_TRAFFIC_REPORT, 300000, nullptr);
    CPlaygateActionReport& report = CPlaygateActionReport::GetInstance();
    if (m_bRepair) {
      SetButtonState(ButtonRepairing);
      report.ReportGameRepair(server.c_str(), 100, 0);
    } else if (!GameInstalled()) {
      SetButtonState(ButtonDownloading);
      report.ReportGameDownload(server.c_str(), 0);
    } else {
      SetButtonState(ButtonUpdating);
      report.ReportGameUpdate(m_state.gameVersion.c_str(), server.c_str(), 0);
    }
  } else if (record.operation == UpdateCheckThenPlay) {
    SetInfoText("游戏有新版本");
    SetButtonState(waiting);
    AString detail = "本次更新共 ";
    detail += FormatSize(m_nPendingSize);
    AString content = "检测到有新版本: ";
    content += Shown(server.c_str());
    DuiMessageDlg box(content.c_str(), detail.c_str());
    box.SetButton(0, 4, "", kUpdateImages[0], kUpdateImages[1]);
    box.SetButton(1, 4, "", kDelayImages[0], kDelayImages[1]);
    // The box runs a nested loop. Answer 1 is the update button. Answer 2 postpones the update,
    // which makes later launcher results skip the game check. Any other answer changes nothing.
    const int answer = ShowModalCentered(m_hWnd, box);
    if (answer == 1) {
      StartUpdateUnlessGameRuns(UpdateUpdate, 0, kGameRunning);
    } else if (answer == 2) {
      m_bPostpone = true;
    }
  }
}

void DuiMainDlg::OnGameCheckProgress(const GameCheckProgressRecord& record) {
  // No span, no fraction: such a record shows nothing.
  if (record.maximum <= record.minimum) return;
  double f = (static_cast<double>(record.value) - static_cast<double>(record.minimum)) /
             (static_cast<double>(record.maximum) - static_cast<double>(record.minimum));
  f = std::clamp(f, 0.0, 1.0);
  // With an experience part, the bar splits at d = experience / (experience + pending). Before the
  // experience is ready, f fills [0, d]; after, it fills [d, 1]. With 300 and 700, d is 0.3, and f
  // = 0.5 shows 0.15 before and 0.65 after.
  if (m_nExperienceSize > 0) {
    const double d = static_cast<double>(m_nExperienceSize) /
                     (static_cast<double>(m_nExperienceSize) + static_cast<double>(m_nPendingSize));
    f = m_bExperienceReady ? d + f * (1 - d) : f * d;
  }
  // A 0–10000 range gives fine steps, so f = 0.65 sets 6500.
  SetProgressRange(0, 10000);
  SetProgress(static_cast<uint64_t>(f * 10000));
  // With nothing pending, only the bar moves and no usage report is sent.
  if (m_nPendingSize == 0) return;
  // The percentage is capped at 99, so 100 is only reported by OnGameUpdateSuccess. It is reported
  // only when it changes, so f = 0.995 and then 0.998 report 99 once.
  const int percentage = std::min(static_cast<int>(f * 100), 99);
  if (percentage == m_nLastPercentage) return;
  m_nLastPercentage = percentage;
  ReportProgressPercentage(percentage);
}

// Makes the same three-way choice as OnGameVersion: repair, then download when no game is
// installed, else update from the old version to the new one. Each case is also logged.
void DuiMainDlg::ReportProgressPercentage(int p) {
  CPlaygateActionReport& report = CPlaygateActionReport::GetInstance();
  const char* newest = m_state.newGameVersion.c_str();
  if (m_bRepair) {
    Log(0, "游戏修复中RP：版本=%s, 进度=%d", newest, p);
    report.ReportGameRepair(newest, p, 0);
  } else if (!GameInstalled()) {
    Log(0, "游戏下载中RP：版本=%s, 进度=%d", newest, p);
    report.ReportGameDownload(newest, p);
  } else {
    Log(0, "游戏更新中RP：原版本=%s, 版本=%s, 进度=%d", m_state.gameVersion.c_str(), newest, p);
    report.ReportGameUpdate(m_state.gameVersion.c_str(), newest, p);
  }
}

void DuiMainDlg::OnGameUpdateSuccess(const AString& version) {
  m_nUpdateGameId = 0;
  // The download mode goes back to 0, both in the option file and in the window's state.
  OptSetFile::GetInstance()->SetDlModeType(0);
  m_state.downloadMode = 0;
  KillTimer(m_hWnd, TIMER_TRAFFIC_REPORT);
  KillTimer(m_hWnd, TIMER_GAME_SPEED_LIMIT);
  // An update of the installed game ends in the game when the setting asks for it; the
  // first-check guard of OnGameVersion stays, so a later re-check starts nothing.
  const bool enterGame = m_state.startupSettings.enterGameAfterUpdate == 1 && !m_bRepair &&
                         GameInstalled() && !GameExecutableRunning();
  CPlaygateActionReport& report = CPlaygateActionReport::GetInstance();
  if (m_bRepair) {
    report.ReportGameRepair(version.c_str(), 100, 0);
  } else if (!GameInstalled()) {
    report.ReportGameDownload(version.c_str(), 100);
    if (!GameExecutableRunning()) {
      ShowNotice("游戏下载完成！\r\n是否立即进入游戏", kEnterGameImages[0], kEnterGameImages[1],
                 nullptr, nullptr, false, ReplyDownloadFinished);
      m_desktopPointer->ShowDesktopPointer();
    }
  } else {
    report.ReportGameUpdate(m_state.gameVersion.c_str(), version.c_str(), 100);
    AString text = "新版本: ";
    text += Shown(version.c_str());
    text += "\r\n更新完成！";
    ShowNotice(text.c_str(), "common_btn_see_normal.png", "common_btn_see_hover.png", nullptr,
               nullptr, true, ReplyUpdateFinished);
  }
  // Stored after the reports, so the update report above still names the version it replaced as
  // the old one.
  m_state.gameVersion = version;
  m_pLabelGameCurVersion->SetText(Shown(version.c_str()).c_str());
  ShowGameCurrent(version);
  // Started last, after ShowGameCurrent has set the Play state.
  if (enterGame) StartGameFromPage();
}

// The installed game is the newest: ready to play, and its files are seeded.
void DuiMainDlg::ShowGameCurrent(const AString& installedVersion) {
  SetProgressRange(0, 100);
  SetProgress(100);
  SetInfoText("游戏已经是最新");
  SetButtonState(ButtonPlay);
  m_seeding->StartSeeding(installedVersion);
  // The full game is present, so the perfect button is enabled and the experience-operate button
  // is hidden.
  m_pButtonPerfect->SetEnabled(true);
  m_pButtonExperienceOperate->SetVisible(false);
}

void DuiMainDlg::OnGameUpdateError(const AString& text) {
  m_nUpdateGameId = 0;
  SetInfoText(text.c_str());
  KillTimer(m_hWnd, TIMER_TRAFFIC_REPORT);
  KillTimer(m_hWnd, TIMER_GAME_SPEED_LIMIT);
  SetButtonState(StateAfterFailedUpdate());
  // Copied before the modal box, because its nested loop may run other handlers that change
  // m_nOperation or m_bRepair.
  const int operation = m_nOperation;
  const bool repair = m_bRepair;
  // Only UpdateUpdate and UpdateCheckThenPlay get a retry box. A failed check only shows its text.
  if (operation != UpdateUpdate && operation != UpdateCheckThenPlay) return;
  DuiMessageDlg box(text.c_str(), "");
  box.SetButton(0, 4, "", "common_btn_retry_normal.png", "common_btn_retry_hover.png");
  box.SetButton(1, 2, "", "", "");
  // Set around the modal call, so it is true exactly while the retry box runs.
  m_bRetryBoxOpen = true;
  const int answer = ShowModalCentered(m_hWnd, box);
  m_bRetryBoxOpen = false;
  // The retry repeats the same operation and repair flag that failed.
  if (answer == 1) StartUpdateUnlessGameRuns(operation, repair ? 1 : 0, kGameRunning);
}

void DuiMainDlg::OnGameUpdateCancelled() {
  m_nUpdateGameId = 0;
  KillTimer(m_hWnd, TIMER_TRAFFIC_REPORT);
  KillTimer(m_hWnd, TIMER_GAME_SPEED_LIMIT);
  // Repair wins first, then download when no game is installed, else update.
  SetInfoText(m_bRepair ? "用户取消修复" : GameInstalled() ? "用户取消更新" : "用户取消下载");
  SetButtonState(StateAfterFailedUpdate());
}

void DuiMainDlg::OnGameExperienceFinished(int how) {
  m_bExperienceReady = true;
  m_pButtonExperience->SetEnabled(true);
  m_pExperienceTip->SetVisible(true);
  m_pButtonExperienceOperate->SetVisible(true);
  // Any other value only enables the experience controls.
  if (how == 1)
    ShowNotice("可以开始游戏了", kEnterGameImages[0], kEnterGameImages[1], nullptr, nullptr, true,
               ReplyExperienceReady);
  ApplyGameRunningSpeedLimit();
  // The speed limit is applied at once and then every 10000 ms. Success, error and cancel all kill
  // this timer.
  SetTimer(m_hWnd, TIMER_GAME_SPEED_LIMIT, 10000, nullptr);
}
