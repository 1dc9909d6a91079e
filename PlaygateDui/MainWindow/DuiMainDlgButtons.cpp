// The main window's lower half: the main button's look, every click, and the forwarding of the
// button and update actions to the update control.
#include "Common/settings/OptSetFile.h"
#include "Common/threads/WindowMessages.h"
#include "PlaygateDui/Code/UpdateGameSettings.h"
#include "PlaygateDui/Dialogs/DuiNotifyDlg.h"
#include "PlaygateDui/Game/IsGameRunning.h"
#include "PlaygateDui/MainWindow/CustomWebEventHandler.h"
#include "PlaygateDui/MainWindow/DuiMainDlg.h"
#include "PlaygateDui/MainWindow/LauncherState.h"
#include "PlaygateDui/Services/MusicPlayer.h"
#include "platform/skin/UIButton.h"
#include "platform/skin/UILabel.h"
#include "platform/skin/WebBrowser.h"

namespace {

// Places for the repair button, as left, top, right and bottom. PlaceIn turns kPlaceA into
// position (125, 56) with width 185 - 125 = 60 and height 76 - 56 = 20; kPlaceB is the same size
// at (80, 56).
constexpr RECT kPlaceA = {125, 56, 185, 76};
constexpr RECT kPlaceB = {80, 56, 140, 76};

// One row of the main button's look. ShowButtonLook indexes kLooks by the state itself, so the ten
// rows must stay in ButtonState's order.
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

// The three states with a transfer running. Only these show the pause button and run the
// idle-speed timer.
bool DownloadsInState(int state) {
  return state == ButtonDownloading || state == ButtonUpdating || state == ButtonRepairing;
}

// Turns a rectangle into the fixed position and size that the skin controls take.
void PlaceIn(CControlUI* control, const RECT& place) {
  control->SetFixedXY(SIZE{place.left, place.top});
  control->SetFixedWidth(place.right - place.left);
  control->SetFixedHeight(place.bottom - place.top);
}

void SetImages(CButtonUI* button, const char* normal, const char* hot) {
  button->SetNormalImage(normal);
  button->SetHotImage(hot);
}

// Does nothing when there is no notice window. Clicks that start or change the game call this
// first, so an old notice does not stay over the new action.
void HideNotice() {
  if (DuiNotifyDlg* notice = GetNotifyDlg()) notice->ShowWindow(false, false);
}

}  // namespace

// The update control keeps the state. The look follows through UpdateHost::ShowButtonState, which
// calls ShowButtonLook.
void DuiMainDlg::SetButtonState(int state) { m_update->SetButtonState(state); }

// The experience operate button is hidden first and shown again only in a busy state with
// experienceReady. With the fourth row, the operate button is disabled, the repair button shows
// its cancel text at place B, the question label stays hidden and the busy animation restarts from
// frame 0. The pause button and the idle-speed timer come only if the state is one of
// DownloadsInState's.
void DuiMainDlg::ShowButtonLook(int state, bool experienceReady) {
  const StateLook& look = kLooks[state];
  m_pButtonExperienceOperate->SetVisible(false);
  m_pButtonOperate->SetEnabled(look.operateEnabled);
  SetImages(m_pButtonOperate, look.normal, look.hot);
  m_pButtonRepair->SetText(look.repairText != nullptr ? look.repairText : "");
  m_pButtonRepair->SetVisible(look.repairText != nullptr);
  PlaceIn(m_pButtonRepair, look.placeA ? kPlaceA : kPlaceB);
  // The question label goes with the repair button only when that button sits at place A.
  m_pLabelQuestion->SetVisible(look.repairText != nullptr && look.placeA);
  const bool downloading = DownloadsInState(state);
  m_pButtonPause->SetVisible(downloading);
  if (downloading) {
    // A state that starts downloading always shows the pause image rather than resume, whatever
    // the last transfer showed.
    ShowPaused(false);
  }
  if (look.busy) {
    m_nFrame = 0;
    SetTimer(m_hWnd, TIMER_BUSY_ANIMATION, 1000, nullptr);
    if (experienceReady) m_pButtonExperienceOperate->SetVisible(true);
  } else {
    KillTimer(m_hWnd, TIMER_BUSY_ANIMATION);
  }
  if (downloading) SetTimer(m_hWnd, TIMER_IDLE_SPEED, 1000, nullptr);
  else KillTimer(m_hWnd, TIMER_IDLE_SPEED);
}

void DuiMainDlg::SetProgressRange(uint64_t low, uint64_t high) { m_progress.SetRange(low, high); }

// The second argument is ignored; only the value reaches the progress view.
void DuiMainDlg::SetProgress(uint64_t value, uint64_t) { m_progress.SetValue(value); }

void DuiMainDlg::SetInfoText(const char* text) { m_progress.SetInfoText(text); }

void DuiMainDlg::Notify(TNotifyUI& msg) {
  // Once the first close phase has set m_bClosing, clicks start nothing more, but the base class
  // still sees every notification.
  if (msg.sType == "click" && msg.pSender != nullptr && !m_bClosing) OnClick(msg.pSender);
  DuiBaseDlg::Notify(msg);
}

void DuiMainDlg::OnClick(CControlUI* sender) {
  const std::string& name = sender->GetName();
  if (name == "ButtonMin") {
    ::ShowWindow(m_hWnd, SW_MINIMIZE);
  } else if (name == "ButtonClose") {
    // With closeToTray at 0 the window closes with code 1. Otherwise it is only hidden or
    // minimised.
    if (m_state.startupSettings.closeToTray == 0) Close(1);
    else HideOrMinimize();
  } else if (name == "ButtonMenu") {
    static const char* const kItems[] = {"    设置...", "    反馈..."};
    // The replies return to this window as ReplyMainMenu and are handled by OnMainMenu.
    ShowMenuAtCursor(kItems, 2, ReplyMainMenu, 2);
  } else if (name == "ButtonMusic") {
    OnMusicClick();
  } else if (name == "ButtonExperience" || name == "ButtonExperienceOperate") {
    HideNotice();
    StartGameFromPage();
  } else if (name == "ButtonPerfect") {
    HideNotice();
    // Runs the game update as a check followed by play, without repair.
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
  // Any non-zero value counts as on and becomes 0. The new value is applied at once and then saved
  // to the settings file.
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

// With no browser the answer is empty, and that empty token still goes to StartGame.
void DuiMainDlg::StartGameFromPage() {
  const std::string answer =
      m_pWebBrowser != nullptr
          ? InvokePageFunction(m_pWebBrowser->GetHtmlWindow(), "GetPlaygateParam", {})
          : std::string();
  // With "async" the page starts the game itself through its script function.
  if (answer == "async") return;
  StartGame(answer);
}

bool DuiMainDlg::GameExecutableRunning() const {
  AString path;
  // For example, gamePath "D:/Game" with gameExeName "client" gives "D:/Game/client.exe".
  path.Format("%s/%s.exe", m_state.gamePath.c_str(), m_state.gameExeName.c_str());
  return IsGameRunning(nullptr, path.c_str());
}

void DuiMainDlg::ShowPaused(bool paused) {
  if (paused) SetImages(m_pButtonPause, "main_btn_resume_normal.png", "main_btn_resume_hover.png");
  else SetImages(m_pButtonPause, "main_btn_pause_normal.png", "main_btn_pause_hover.png");
}

// These forwarders leave every decision to UpdateControl, which calls back through UpdateHost to
// change the look.
void DuiMainDlg::OnOperateClick() { m_update->OnOperateClick(); }

void DuiMainDlg::OnPauseClick() { m_update->OnPauseClick(); }

void DuiMainDlg::OnRepairClick() { m_update->OnRepairClick(); }

void DuiMainDlg::StartUpdateStart() { m_update->StartUpdateStart(); }

void DuiMainDlg::StartUpdateGame(int operation, int repair) {
  m_update->StartUpdateGame(operation, repair);
}

void DuiMainDlg::ApplyGameRunningSpeedLimit() { m_update->ApplyGameRunningSpeedLimit(); }
