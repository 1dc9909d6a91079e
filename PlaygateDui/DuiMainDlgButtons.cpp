// The main window's lower half: the button state machine, the progress display and its number
// formats, every click, and the start and steering of the two update threads.
#include <algorithm>
#include <limits>

#include "Common/BaseThread.h"
#include "Common/OptSetFile.h"
#include "Common/PlaygateActionReport.h"
#include "Common/StartConfig.h"
#include "Common/WindowMessages.h"
#include "DuiKit/DuiMessageDlg.h"
#include "DuiKit/ProgressLight.h"
#include "PlaygateDui/Code/UpdateGameSettings.h"
#include "PlaygateDui/Code/UpdateReports.h"
#include "PlaygateDui/Code/UpdateStartSettings.h"
#include "PlaygateDui/CustomWebEventHandler.h"
#include "PlaygateDui/DuiMainDlg.h"
#include "PlaygateDui/DuiMenuDlg.h"
#include "PlaygateDui/DuiNotifyDlg.h"
#include "PlaygateDui/IsGameRunning.h"
#include "PlaygateDui/MusicPlayer.h"
#include "PlaygateDui/LauncherState.h"
#include "PlaygateDui/TrayIcon.h"
#include "platform/skin/UIButton.h"
#include "platform/skin/UILabel.h"
#include "platform/skin/WebBrowser.h"

namespace {

// While the game runs, downloads are capped at 8192 KBps.
constexpr int kGameRunningLimitKBps = 8192;
// Two places for the repair button. The question label shows only with place A and a repair text;
// place B is used otherwise.
constexpr RECT kPlaceA = {125, 56, 185, 76};
constexpr RECT kPlaceB = {80, 56, 140, 76};

// One look for each button state. kLooks is indexed directly by the state value, so its rows must
// follow the ButtonState numbering. busy runs the busy animation and may show the experience
// button.
struct StateLook {
  bool operateEnabled;
  const char* normal;
  const char* hot;
  const char* repairText;  // null: hidden with an empty text
  bool placeA;
  bool busy;
};

// By ButtonState.
constexpr StateLook kLooks[] = {
    {true, "main_btn_start_normal.png", "main_btn_start_hover.png", nullptr, false, false},
    {false, "main_btn_checking_disable0.png", "main_btn_checking_disable0.png", nullptr, false,
     true},
    {true, "main_btn_download_normal.png", "main_btn_download_hover.png", "点我修复", true, false},
    {false, "main_btn_downloading_disable0.png", "main_btn_downloading_disable0.png", "取消下载",
     false, true},
    {true, "main_btn_update_normal.png", "main_btn_update_hover.png", "点我修复", true, false},
    {false, "main_btn_updating_disable0.png", "main_btn_updating_disable0.png", "取消更新", false,
     true},
    {true, "main_btn_update_normal.png", "main_btn_update_hover.png", "点我修复", true, false},
    {false, "main_btn_repairing_disable0.png", "main_btn_repairing_disable0.png", "取消修复", false,
     true},
    {true, "main_btn_start_normal.png", "main_btn_start_hover.png", "点我修复", true, false},
    {false, "main_btn_start_normal.png", "main_btn_start_hover.png", nullptr, true, false},
};

// These are the states with a running transfer: they show the pause button and run the idle speed
// timer.
bool DownloadsInState(int state) {
  return state == ButtonDownloading || state == ButtonUpdating || state == ButtonRepairing;
}

// The sum sticks at the maximum instead of wrapping; for example, max - 5 plus 10 gives max.
uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max()
                                                      : a + b;
}

// Negative counts in a record read as 0.
uint64_t NonNegative(int64_t value) { return value > 0 ? static_cast<uint64_t>(value) : 0; }

void PlaceIn(CControlUI* control, const RECT& place) {
  control->SetFixedXY(SIZE{place.left, place.top});
  control->SetFixedWidth(place.right - place.left);
  control->SetFixedHeight(place.bottom - place.top);
}

void SetImages(CButtonUI* button, const char* normal, const char* hot) {
  button->SetNormalImage(normal);
  button->SetHotImage(hot);
}

void HideNotice() {
  if (DuiNotifyDlg* notice = GetNotifyDlg()) notice->ShowWindow(false, false);
}

}  // namespace

void DuiMainDlg::SetButtonState(int state) {
  // An out-of-range state is ignored and the current look stays.
  if (state < ButtonInitial || state > ButtonStarting) return;
  m_nButtonState = state;
  const StateLook& look = kLooks[state];
  // The experience button is hidden first and shown again only for busy states once the experience
  // is ready.
  m_pButtonExperienceOperate->SetVisible(false);
  m_pButtonOperate->SetEnabled(look.operateEnabled);
  SetImages(m_pButtonOperate, look.normal, look.hot);
  m_pButtonRepair->SetText(look.repairText != nullptr ? look.repairText : "");
  m_pButtonRepair->SetVisible(look.repairText != nullptr);
  PlaceIn(m_pButtonRepair, look.placeA ? kPlaceA : kPlaceB);
  m_pLabelQuestion->SetVisible(look.repairText != nullptr && look.placeA);
  const bool downloading = DownloadsInState(state);
  m_pButtonPause->SetVisible(downloading);
  // Each time a download state is entered, the pause button is reset to its unpaused image.
  if (downloading) {
    SetImages(m_pButtonPause, "main_btn_pause_normal.png", "main_btn_pause_hover.png");
    m_bPaused = false;
  }
  if (look.busy) {
    m_nFrame = 0;
    // The busy animation restarts from frame 0 on every busy state.
    SetTimer(m_hWnd, TIMER_BUSY_ANIMATION, 1000, nullptr);
    if (m_bExperienceReady) m_pButtonExperienceOperate->SetVisible(true);
  } else {
    KillTimer(m_hWnd, TIMER_BUSY_ANIMATION);
  }
  if (downloading)
    SetTimer(m_hWnd, TIMER_IDLE_SPEED, 1000, nullptr);
  else
    KillTimer(m_hWnd, TIMER_IDLE_SPEED);
}

void DuiMainDlg::SetProgressRange(uint64_t low, uint64_t high) { m_progress.SetRange(low, high); }

void DuiMainDlg::SetProgress(uint64_t value, uint64_t) { m_progress.SetValue(value); }

void DuiMainDlg::SetInfoText(const char* text) { m_progress.SetInfoText(text); }

void DuiMainDlg::ShowDownloadLine(const GameProgressRecord& record) {
  const uint64_t recordTotal = NonNegative(record.total);
  // done is clamped to the record's total so that the subtraction below cannot underflow.
  const uint64_t recordDone = std::min(NonNegative(record.done), recordTotal);
  uint64_t total = recordTotal;
  uint64_t done = recordDone;
  // With an experience size, the line shows pending plus experience as the total. Once the
  // experience is ready, done counts down from what the record still lacks. Example: 300 + 200
  // gives 500; a record of 100 done out of 300 leaves 200, so done shows 300. If what is left
  // exceeds the total, done shows 0.
  if (m_nExperienceSize > 0) {
    total = SaturatingAdd(m_nPendingSize, m_nExperienceSize);
    if (m_bExperienceReady) {
      const uint64_t left = recordTotal - recordDone;
      done = total > left ? total - left : 0;
    }
  }
  m_progress.ShowDownload(NonNegative(record.speed), done, total);
}

void DuiMainDlg::Notify(TNotifyUI& msg) {
  // Clicks are dropped while closing, but the base class still receives every notification.
  if (msg.sType == "click" && msg.pSender != nullptr && !m_bClosing) OnClick(msg.pSender);
  DuiBaseDlg::Notify(msg);
}

void DuiMainDlg::OnClick(CControlUI* sender) {
  const std::string& name = sender->GetName();
  if (name == "ButtonMin") {
    ::ShowWindow(m_hWnd, SW_MINIMIZE);
  } else if (name == "ButtonClose") {
    // With closeToTray at 0 the window closes with code 1; otherwise it hides or minimises.
    if (m_state.startupSettings.closeToTray == 0)
      Close(1);
    else
      HideOrMinimize();
  } else if (name == "ButtonMenu") {
    static const char* const kItems[] = {"    设置...", "    反馈..."};
    // The menu's two items are answered through ReplyMainMenu.
    ShowMenuAtCursor(kItems, 2, ReplyMainMenu, 2);
  } else if (name == "ButtonMusic") {
    OnMusicClick();
  } else if (name == "ButtonExperience" || name == "ButtonExperienceOperate") {
    HideNotice();
    StartGameFromPage();
  } else if (name == "ButtonPerfect") {
    HideNotice();
    StartUpdateGame(UpdateCheckThenPlay, 0);
  } else if (name == "ButtonOperate") {
    HideNotice();
    OnOperateClick();
  } else if (name == "ButtonPause") {
    OnPauseClick();
  } else if (name == "ButtonRepair") {
    OnRepairClick();
  }
}

void DuiMainDlg::OnMusicClick() {
  StartupSettings& settings = m_state.startupSettings;
  // The setting is applied first and then saved, so the file holds the value now in effect.
  settings.musicOn = settings.musicOn != 0 ? 0 : 1;
  ApplyMusicSetting();
  OptSetFile::GetInstance()->SetStartupSettings(settings);
}

void DuiMainDlg::ApplyMusicSetting() {
  m_pLayoutMusicTip->SetVisible(false);
  ShowMusicSetting();
  m_music->PlayMusic(m_state.startupSettings.musicOn != 0);
}

void DuiMainDlg::ShowMusicSetting() {
  if (m_state.startupSettings.musicOn != 0)
    SetImages(m_pButtonMusic, "main_btn_muisc_normal.png", "main_btn_muisc_hover.png");
  else
    SetImages(m_pButtonMusic, "main_btn_music_close_normal.png", "main_btn_music_close_hover.png");
}

void DuiMainDlg::StartGameFromPage() {
  const std::string answer =
      m_pWebBrowser != nullptr
          ? InvokePageFunction(m_pWebBrowser->GetHtmlWindow(), "GetPlaygateParam", {})
          : std::string();
  // With "async" the page starts the game itself through its script function.
  if (answer == "async") return;
  StartGame(answer);
}

void DuiMainDlg::OnOperateClick() {
  // Download and Update run an update unless the game is running, Play checks and then plays, and
  // every other state ignores the click.
  if (m_nButtonState == ButtonDownload || m_nButtonState == ButtonUpdate) {
    StartUpdateUnlessGameRuns(UpdateUpdate, 0, kGameRunningUpdate);
  } else if (m_nButtonState == ButtonPlay) {
    StartUpdateGame(UpdateCheckThenPlay, 0);
  }
}

void DuiMainDlg::OnPauseClick() {
  // The button toggles the thread between paused and resumed. Only a pause is reported, and a
  // repair's pause counts as a download pause.
  if (m_bPaused) {
    SetImages(m_pButtonPause, "main_btn_pause_normal.png", "main_btn_pause_hover.png");
    m_bPaused = false;
    ResumeThread(m_nUpdateGameId);
    return;
  }
  SetImages(m_pButtonPause, "main_btn_resume_normal.png", "main_btn_resume_hover.png");
  m_bPaused = true;
  PauseThread(m_nUpdateGameId);
  CPlaygateActionReport& report = CPlaygateActionReport::GetInstance();
  if (m_nButtonState == ButtonDownloading || m_nButtonState == ButtonRepairing)
    report.ReportDownloadPaused();
  else if (m_nButtonState == ButtonUpdating)
    report.ReportUpdatePaused();
}

void DuiMainDlg::OnRepairClick() {
  const int state = m_nButtonState;
  // Idle states offer a repair, which needs the game closed and a confirmation (answer 1).
  // Transfer states offer to cancel instead.
  if (state == ButtonDownload || state == ButtonUpdate || state == ButtonRepair ||
      state == ButtonPlay) {
    if (GameExecutableRunning()) {
      Box("游戏正在运行，请退出游戏后再修复！", false);
      return;
    }
    if (Box("修复资源，可修复资源至稳定版本\r\n当游戏出现异常时，可以尝试修复\r"
            "\n该操作耗时较长，"
            "是否确定修复？",
            true) == 1)
      StartUpdateGame(UpdateUpdate, 1);
    return;
  }
  if (!DownloadsInState(state)) return;
  const char* question = state == ButtonDownloading ? "取消后将清除当前下载进度\r\n是否取消下载"
                         : state == ButtonUpdating ? "取消后将清除当前更新进度\r\n是否取消更新"
                                                   : "取消后将清除当前修复进度\r\n是否取消修复";
  // m_bClosing is checked again after the modal box, because closing may begin while it is open.
  if (Box(question, true) != 1 || m_bClosing) return;
  // The id stays until the thread's cancelled report arrives.
  StopThread(m_nUpdateGameId);
  m_bPostpone = true;
  CPlaygateActionReport& report = CPlaygateActionReport::GetInstance();
  if (state == ButtonUpdating)
    report.ReportUpdatePaused();
  else
    report.ReportDownloadPaused();
}

// Every copy is zeroed before a job starts, so a new job never begins from the previous one's
// totals.
void DuiMainDlg::ResetProgressCopies() {
  m_nPendingSize = 0;
  m_nDownloaded = m_nHttpBytes = m_nUploaded = 0;
  m_nLastPercentage = 0;
  m_nDownloadedBase = m_nHttpBase = m_nUploadedBase = 0;
}

void DuiMainDlg::StartUpdateStart() {
  // A nonzero id for either thread means a job is running, and the call is then ignored.
  if (m_nUpdateStartId != 0 || m_nUpdateGameId != 0 || m_bClosing) return;
  SetButtonState(ButtonChecking);
  ResetProgressCopies();
  UpdateStartLauncher launcher;
  launcher.owner = m_hWnd;
  launcher.folder = m_state.exeDir;
  launcher.executable = m_state.exePath;
  launcher.version = m_state.fileVersion;
  launcher.publisherKey = m_publisherKey;
  m_nUpdateStartId =
      StartUpdateStartJob(BuildUpdateStartSettings(UpdateStartColumns::FromRow(m_row), launcher));
}

void DuiMainDlg::StartUpdateGame(int operation, int repair) {
  if (m_nUpdateStartId != 0 || m_nUpdateGameId != 0 || m_bClosing) return;
  m_bPostpone = false;
  m_nOperation = operation;
  // A nonzero repair turns on repair mode for the job.
  m_bRepair = repair != 0;
  SetButtonState(ButtonChecking);
  m_pLayoutExperience->SetVisible(false);
  ResetProgressCopies();
  UpdateGameUserSettings user;
  user.downloadMode = m_state.downloadMode;
  user.speedLimit = ConfiguredSpeedLimit();
  UpdateGameStart start;
  start.owner = m_hWnd;
  start.gameFolder = m_state.gamePath;
  start.operation = operation;
  start.repair = m_bRepair;
  start.torrentLibrary = m_torrentLibrary;
  UpdateGameColumns columns = UpdateGameColumns::FromRow(m_row);
  // The row's P2P column is overridden by the launcher's current switch.
  columns.DownModeUseP2P = m_state.p2pSwitch;
  m_nUpdateGameId = StartUpdateGameJob(BuildUpdateGameSettings(columns, user, start));
}

void DuiMainDlg::StartUpdateUnlessGameRuns(int operation, int repair, const char* runningText) {
  if (GameRunningAtPath())
    Box(runningText, false);
  else
    StartUpdateGame(operation, repair);
}

int DuiMainDlg::ConfiguredSpeedLimit() const {
  const DownloadSettings& download = m_state.downloadSettings;
  // -1 means no limit; otherwise the stored KBps is used.
  return download.speedLimitOn != 0 ? download.speedLimitKBps : -1;
}

// While the game runs, the limit is the configured value when it lies between 0 and 8192, else
// 8192. For example, 5000 stays 5000 and 10000 becomes 8192. Without the game running, a positive
// configured value is used, and -1 otherwise.
void DuiMainDlg::ApplyGameRunningSpeedLimit() {
  if (m_nUpdateGameId == 0) return;
  const int configured = ConfiguredSpeedLimit();
  int limit = -1;
  if (GameExecutableRunning())
    limit =
        configured > 0 && configured < kGameRunningLimitKBps ? configured : kGameRunningLimitKBps;
  else if (configured > 0)
    limit = configured;
  NotifyThread(m_nUpdateGameId, "speedLimitSize", limit);
}

// A non-empty recorded version counts as installed.
bool DuiMainDlg::GameInstalled() const { return !m_state.gameVersion.empty(); }

bool DuiMainDlg::GameExecutableRunning() const {
  AString path;
  // The path checked is "<gamePath>/<gameExeName>.exe".
  path.Format("%s/%s.exe", m_state.gamePath.c_str(), m_state.gameExeName.c_str());
  return IsGameRunning(nullptr, path.c_str());
}

// After a failed update, an installed game offers Update again and a missing one offers Download.
int DuiMainDlg::StateAfterFailedUpdate() const {
  return GameInstalled() ? ButtonUpdate : ButtonDownload;
}
