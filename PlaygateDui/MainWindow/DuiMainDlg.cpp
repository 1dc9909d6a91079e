/*
 * Runs the launcher's main window: it wires the game start, the update control, music, seeding,
 * the tray and the start page to the window, routes its private messages and timers to them, and
 * shows the window once the splash reports that start-up is done. A second launcher's hand-over
 * arrives through the window property and its listener as WM_ACTIVATE_RUNNING. Closing goes in two
 * phases. BeginClose hides the window, stops the timers and services, and sets a one-second timer
 * whose Close(kCloseFinal) reports the close and lets the base class destroy the window. Messages
 * arriving in between only have their heap parameters freed.
 */
#include "PlaygateDui/MainWindow/DuiMainDlg.h"

#include <cstdint>

#include "Common/reports/PlaygateActionReport.h"
#include "Common/settings/StartConfig.h"
#include "Common/threads/WindowMessages.h"
#include "PlaygateDui/Code/UpdateGameSettings.h"
#include "PlaygateDui/Code/UpdateReports.h"
#include "PlaygateDui/Code/UpdateStartReports.h"
#include "PlaygateDui/Dialogs/DuiFeedbackDlg.h"
#include "PlaygateDui/Dialogs/DuiMenuDlg.h"
#include "PlaygateDui/Dialogs/DuiSetupDlg.h"
#include "PlaygateDui/Dialogs/DuiSplashDlg.h"
#include "PlaygateDui/Dialogs/DuiTipDlg.h"
#include "PlaygateDui/Dialogs/LauncherMessageBox.h"
#include "PlaygateDui/Game/GameStarter.h"
#include "PlaygateDui/Game/IsGameRunning.h"
#include "PlaygateDui/MainWindow/CustomWebEventHandler.h"
#include "PlaygateDui/MainWindow/DesktopPointer.h"
#include "PlaygateDui/MainWindow/LauncherState.h"
#include "PlaygateDui/PlaygateDui.h"
#include "PlaygateDui/PlaygateResources.h"
#include "PlaygateDui/Services/IdleSeeding.h"
#include "PlaygateDui/Services/MusicPlayer.h"
#include "PlaygateDui/Services/TrayIcon.h"
#include "Tabrix/core/Log.h"
#include "platform/os/process/Instance.h"
#include "platform/os/process/Process.h"
#include "platform/os/threads/Clock.h"
#include "platform/skin/UIButton.h"
#include "platform/skin/UILabel.h"
#include "platform/skin/WebBrowser.h"
#include "platform/window/ShellNotify.h"
#include "platform/window/TerminationSignal.h"

namespace {

constexpr const char* kSource = "PlaygateDui/DuiMainDlg";
// What a second launcher's hand-over asks of the running one.
constexpr LPARAM kActivateLParam = 12;
// Close code of the second phase: only with it does OnClose let the base class destroy the window.
constexpr UINT kCloseFinal = 3;
// Posted at creation: the loop's first message hides the window the modal run showed.
constexpr UINT kHideForLoop = WM_USER + 0x70;
// Event numbers handed to the action report when the window shows after the splash and when it
// finally closes.
constexpr int kMainWindowShownEvent = 43;
constexpr int kCloseReportEvent = 13;
constexpr const char* kExitQuestion =
    "当前有下载任务正在进行\r\n退出后，将暂停任务并保留进度\r\n是否确定退出？";
constexpr const char* kRelaunchFailed = "启动器重启失败，请手动重新启动";

// Half-open test: a point on the right or bottom edge lies outside, so two touching controls never
// both claim it.
bool Over(const CControlUI* control, POINT pt) {
  const RECT& at = control->GetPos();
  return pt.x >= at.left && pt.x < at.right && pt.y >= at.top && pt.y < at.bottom;
}

// Default splash maker; the splash reports to the main window with WM_SPLASH_REPORT. A null answer
// makes OpenSplash show the main window at once.
CWindowWnd* CreateSplash(HWND mainWindow) {
  auto* splash = new DuiSplashDlg;
  // A refused window takes the object with it.
  if (splash->Create(nullptr, "Morvane", WS_POPUP, 0) == nullptr) return nullptr;
  splash->SetReply(mainWindow, WM_SPLASH_REPORT);
  return splash;
}

// Replaceable through the static setters below; a null argument restores the default, so the
// setters never leave these null.
DuiMainDlg::SplashFactory g_splashFactory = &CreateSplash;
DuiMainDlg::Relauncher g_relauncher = &RelaunchSelf;
// Empty by default; they are read only when StartLoadWatch creates a watch.
CpuWatch::TimesReader g_loadReader;
CpuWatch::Sleeper g_loadSleeper;

}  // namespace

// The main window as its game start sees it.
class DuiMainDlg::GameHost : public GameStartHost {
 public:
  // Keeps a reference to the window that owns it through m_gameHost, so it never outlives that
  // window.
  explicit GameHost(DuiMainDlg& window) : window_(window) {}
  HWND GetGameStartWindow() override { return window_.m_hWnd; }
  int GetButtonState() override { return window_.m_update->GetButtonState(); }
  void SetButtonState(int state) override { window_.SetButtonState(state); }
  bool IsExperienceReady() override { return window_.m_update->IsExperienceReady(); }
  bool IsHideAfterGameStart() override {
    return window_.m_state.startupSettings.hideAfterGameLaunch != 0;
  }
  AString GetInstalledGameVersion() override { return window_.m_state.gameVersion; }
  void ShowGameStartBox(const char* content) override { window_.Box(content, false); }
  // The empty text hides the tip before the window hides or minimises for the game.
  void HideForGame() override {
    window_.ShowTip("", POINT{0, 0});
    window_.HideOrMinimize();
  }
  // Twelve seconds after a game start, TIMER_STOP_MUSIC fires and OnTimer stops the music.
  void StartMusicStopTimer() override {
    SetTimer(window_.m_hWnd, TIMER_STOP_MUSIC, 12000, nullptr);
  }

 private:
  DuiMainDlg& window_;
};

// m_gameStarter is given *m_gameHost and m_update is given *m_updateHost, so each host must
// already be built when those members are constructed.
DuiMainDlg::DuiMainDlg(LauncherState& state, platform::DLBTLibrary& btLibrary,
                       const platform::DLBTLibrary* torrentLibrary)
    : m_state(state),
      m_gameHost(std::make_unique<GameHost>(*this)),
      m_gameStarter(std::make_unique<GameStarter>(
          *m_gameHost, state.Row(), state.gameDisplaySettings, state.gamePath.c_str(),
          state.gameExeName.c_str(), state.fileVersion.c_str())),
      m_updateHost(MakeUpdateHost()),
      m_update(
          std::make_unique<UpdateControl>(*m_updateHost, m_jobs, m_reports, state, torrentLibrary)),
      m_music(std::make_unique<MusicPlayer>(state.exeDir.c_str())),
      m_seeding(std::make_unique<IdleSeeding>(btLibrary, state.p2pSwitch, state.gamePath.c_str())),
      m_desktopPointer(std::make_unique<DesktopPointer>()) {
  // A status text posted to a splash that went before reading it is freed by the window layer.
  platform::window::SetParamDeleter(WM_SPLASH_REPORT, FreeSplashReport);
}

DuiMainDlg::~DuiMainDlg() {
  // Both post to the window: they go before it does.
  m_listener.reset();
  m_signals.reset();
  // A quit message ends the modal loop with the window alive; the base class then destroys it
  // without OnDestroy, and nothing of the window (the watch's thread above all) may outlive it.
  ReleaseServices();
}

void DuiMainDlg::SetSplashFactory(SplashFactory factory) {
  g_splashFactory = factory != nullptr ? factory : &CreateSplash;
}

void DuiMainDlg::SetRelauncher(Relauncher relauncher) {
  g_relauncher = relauncher != nullptr ? relauncher : &RelaunchSelf;
}

// Only StartLoadWatch reads these, so a call matters for watches created after it.
void DuiMainDlg::SetLoadWatchSource(CpuWatch::TimesReader reader, CpuWatch::Sleeper sleeper) {
  g_loadReader = std::move(reader);
  g_loadSleeper = std::move(sleeper);
}

void DuiMainDlg::StartGame(std::string_view token) { m_gameStarter->StartGame(token); }

// A second call while a watch exists does nothing; StopLoadWatch clears the pointer, so a later
// call makes a new watch.
void DuiMainDlg::StartLoadWatch() {
  if (m_pCpuWatch != nullptr) return;
  m_pCpuWatch = CpuWatch::Create(g_loadReader, g_loadSleeper);
  m_pCpuWatch->Start();
}

void DuiMainDlg::StopLoadWatch() {
  if (m_pCpuWatch == nullptr) return;
  m_pCpuWatch->Stop();
  m_pCpuWatch = nullptr;
}

// A -1 answer refuses the window: when the base creation fails or a required control is missing,
// nothing after that runs.
LRESULT DuiMainDlg::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  if (DuiBaseDlg::OnCreate(uMsg, wParam, lParam, bHandled) != 0) return -1;
  SetIcon(playgate_resources::kWindowIconId);
  CenterWindow();
  if (!FindControls()) return -1;
  ShowMusicSetting();
  SetUpStartPage();
  AString current;
  // Example: gameVersion "123" shows as "0.123"; with no version the label gets the empty text.
  if (!m_state.gameVersion.empty()) current.Format("0.%s", m_state.gameVersion.c_str());
  m_pLabelGameCurVersion->SetText(current.c_str());
  m_pLabelVersion->SetText(m_state.fileVersion.c_str());
  // TaskbarCreated arrives when the taskbar restarts, and HandleCustomMessage then adds the tray
  // icon again. RegisterWindowMessageA answers 0 on failure, a value the handler rules out.
  m_uTaskbarCreated = RegisterWindowMessageA("TaskbarCreated");
  m_uTrayHostGone = RegisterWindowMessageA(platform::window::kTrayHostGoneMessage);
  // With p2pSwitch off, neither the load watch nor the five-second upload-limit timer runs, so
  // OnTimer never reaches the seeding's upload-limit handler.
  if (m_state.p2pSwitch != 0) {
    StartLoadWatch();
    SetTimer(m_hWnd, TIMER_UPLOAD_LIMIT, 5000, nullptr);
  }
  m_tray = std::make_unique<TrayIcon>(m_hWnd);
  m_tray->AddTrayIcon();
  OpenSplash();
  SetButtonState(ButtonInitial);
  StartUpdateStart();
  // Every 300000 ms (five minutes) the launcher's own update check runs again, unless a retry box
  // is open (see OnTimer).
  SetTimer(m_hWnd, TIMER_RECHECK_LAUNCHER, 300000, nullptr);
  CPlaygateActionReport::GetInstance().ReportMainWindowShown();
  return 0;
}

bool DuiMainDlg::FindControls() {
  // The && chain stops at the first group with a missing control, so later pointers stay unset and
  // OnCreate refuses the window.
  const bool found = FindEach<CButtonUI>({
                         {&m_pButtonMusic, "ButtonMusic"},
                         {&m_pButtonMenu, "ButtonMenu"},
                         {&m_pButtonMin, "ButtonMin"},
                         {&m_pButtonClose, "ButtonClose"},
                         {&m_pButtonOperate, "ButtonOperate"},
                         {&m_pButtonPause, "ButtonPause"},
                         {&m_pButtonRepair, "ButtonRepair"},
                         {&m_pButtonExperience, "ButtonExperience"},
                         {&m_pButtonPerfect, "ButtonPerfect"},
                         {&m_pButtonExperienceOperate, "ButtonExperienceOperate"},
                     }) &&
                     FindEach<CLabelUI>({
                         {&m_pLabelGameNewVersion, "LabelGameNewVersionValue"},
                         {&m_pLabelGameCurVersion, "LabelGameCurVersionValue"},
                         {&m_pLabelVersion, "LabelVersion"},
                         {&m_pLabelQuestion, "LabelQuestion"},
                     }) &&
                     FindEach<CControlUI>({
                         {&m_pLayoutMusicTip, "LayoutMusicTip"},
                         {&m_pLayoutExperience, "LayoutExperience"},
                         {&m_pExperienceTip, "ControlExperienceTip"},
                     }) &&
                     m_progress.FindControls([this](auto*& control, const char* name) {
                       return FindControl(control, name);
                     });
  // The start page is optional: without its control the launcher runs without it.
  m_pWebBrowser = dynamic_cast<CWebBrowserUI*>(m_pm.FindControl("WebBrowser"));
  return found;
}

template <class T>
bool DuiMainDlg::FindEach(std::initializer_list<std::pair<T**, const char*>> controls) {
  // Stops at the first name not found; earlier pointers may already be set while later ones are
  // not.
  for (const auto& [control, name] : controls)
    if (!FindControl(*control, name)) return false;
  return true;
}

// The control first loads about:blank, then the real address. That address carries the device
// query and the current time as _tm, so each start's address differs.
void DuiMainDlg::SetUpStartPage() {
  if (m_pWebBrowser == nullptr) return;
  const AString pageUrl = m_state.Row().GetPlaygateWebUrl();
  m_webHandler = std::make_unique<CCustomWebEventHandler>(m_pWebBrowser);
  m_webHandler->SetStartUrl(pageUrl.c_str());
  m_pWebBrowser->SetWebBrowserEventHandler(m_webHandler.get());
  m_pWebBrowser->SetSilent(true);
  // Registered before any navigation, so the start page finds its native functions from its first
  // load.
  RegisterStartPageFunctions(m_pWebBrowser, pageUrl.c_str());
  m_pWebBrowser->Navigate("about:blank");
  const AString query = CPlaygateActionReport::GetInstance().BuildDeviceQuery();
  AString url;
  url.Format("%s?%s&_tm=%lld", pageUrl.c_str(), query.c_str(),
             static_cast<long long>(platform::TimeNow()));
  m_pWebBrowser->Navigate(url.c_str());
}

// With a splash up, the main window stays hidden until the splash reports kSplashComplete through
// WM_SPLASH_REPORT and OnSplashClosed shows it.
void DuiMainDlg::OpenSplash() {
  CWindowWnd* splash = g_splashFactory != nullptr ? g_splashFactory(m_hWnd) : nullptr;
  if (splash == nullptr || splash->GetHWND() == nullptr) {
    // Without a splash nothing would ever show the window.
    ShowMainWindow();
    return;
  }
  m_hSplash = splash->GetHWND();
  CenterOnWindow(m_hSplash, m_hWnd);
  splash->ShowWindow(true, true);
  ::SetFocus(m_hSplash);
  // The loop hides the main window first; the splash shows it when start-up is done.
  PostMessage(kHideForLoop);
}

// Needs a created window: the property, the hand-over listener and the signal poster all use
// m_hWnd.
void DuiMainDlg::SetMainProperty(const char* name, int value) {
  m_propName = name;
  m_nPropValue = value;
  RestoreMainProperty();
  // Ctrl-C and a service stop close like the user's quit: close code 1.
  m_signals = std::make_unique<platform::window::TerminationSignalPoster>(m_hWnd, WM_CLOSE, 1);
  // The name holds the row's texts as the table keeps them (UTF-8); the log is ANSI.
  Log(0, "Playgate ready: pid[%lu] property[%s]=[%d]",
      static_cast<unsigned long>(GetCurrentProcessId()),
      AString::getANSI(m_propName.c_str()).c_str(), m_nPropValue);
}

void DuiMainDlg::RestoreMainProperty() {
  if (m_propName.empty()) return;
  // The integer itself is stored as the handle value, so a launcher reading the property gets the
  // number back, with no memory behind it.
  SetPropA(m_hWnd, m_propName.c_str(),
           reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(m_nPropValue)));
  const HWND hwnd = m_hWnd;
  // The callback only posts WM_ACTIVATE_RUNNING with lParam 12. It captures the handle rather than
  // this, and OnActivateRunning checks that lParam before bringing the window forward.
  m_listener = std::make_unique<platform::ActivationListener>(m_propName, m_nPropValue, [hwnd] {
    ::PostMessage(hwnd, WM_ACTIVATE_RUNNING, 1, kActivateLParam);
  });
  if (!m_listener->listening())
    WarnLine(kSource, __LINE__, "DuiMainDlg::SetMainProperty",
             "other launchers cannot reach this one");
}

// Without the property no other launcher may hand over to this one: the listener goes with it.
void DuiMainDlg::RemoveMainProperty() {
  if (m_propName.empty()) return;
  RemovePropA(m_hWnd, m_propName.c_str());
  m_listener.reset();
}

void DuiMainDlg::ShowMainWindow() {
  // A minimised window needs SW_RESTORE; a hidden one is shown and activated instead.
  if (IsIconic(m_hWnd)) ::ShowWindow(m_hWnd, SW_RESTORE);
  else ShowWindow(true, true);
  SetForegroundWindow(m_hWnd);
}

void DuiMainDlg::HideOrMinimize() {
  // The window is hidden only while the tray icon shows, since the tray is then the way back.
  if (m_tray && m_tray->IsShown()) ShowWindow(false, false);
  else ::ShowWindow(m_hWnd, SW_MINIMIZE);  // no tray to come back from: keep it on the taskbar
}

// Hidden in a tray that went, the window could never be reached again: it goes to the task bar,
// minimised, as it does where no tray shows its icon. Hidden under its splash it stays so.
void DuiMainDlg::OnTrayHostGone() {
  if (IsWindowVisible(m_hWnd) || m_hSplash != nullptr) return;
  ::ShowWindow(m_hWnd, SW_MINIMIZE);
}

void DuiMainDlg::ShowTip(const char* text, POINT client) {
  DuiTipDlg* tip = GetTipDlg();
  if (tip == nullptr) return;
  // Null or empty text hides the tip; otherwise the client point is turned into screen coordinates
  // for the tip.
  if (text == nullptr || text[0] == '\0') {
    tip->ShowWindow(false, false);
    return;
  }
  ClientToScreen(m_hWnd, &client);
  tip->ShowTip(text, client);
}

LRESULT DuiMainDlg::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // This switch only sorts. Private messages fall through to the common handling below. The
  // overlay and hide-for-loop messages are answered at once, even while closing. Anything else
  // goes to the registered-message checks and then to the base class.
  switch (uMsg) {
    case WM_DIALOG_REPLY:
    case WM_TRAY_ICON:
    case WM_UPDATESTART_REPORT:
    case WM_UPDATEGAME_REPORT:
    case WM_JS_START_GAME:
    case WM_SPLASH_REPORT:
    case WM_ACTIVATE_RUNNING:
      break;
    case WM_GAME_OVERLAY:
      OnGameOverlay(wParam, lParam);
      bHandled = TRUE;
      return 0;
    case kHideForLoop:
      // The window came up visible after its creation had shown the splash: the splash keeps the
      // screen and the focus until it is done.
      if (m_hSplash != nullptr) {
        ShowWindow(false, false);
        ::SetFocus(m_hSplash);
      }
      bHandled = TRUE;
      return 0;
    default:
      // Registered ids are compared only when nonzero, so a failed registration never matches
      // message 0.
      if (uMsg == m_uTaskbarCreated && m_uTaskbarCreated != 0 && !m_bClosing && m_tray)
        m_tray->AddTrayIcon();
      if (uMsg == m_uTrayHostGone && m_uTrayHostGone != 0 && !m_bClosing) OnTrayHostGone();
      return DuiBaseDlg::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
  }
  bHandled = TRUE;
  // While closing, no handler runs, but heap parameters carried by the messages are still freed,
  // so nothing posted before BeginClose leaks.
  if (m_bClosing) {
    FreePrivateMessage(uMsg, wParam, lParam);
    return 0;
  }
  switch (uMsg) {
    case WM_DIALOG_REPLY:
      OnDialogReply(wParam, lParam);
      break;
    case WM_TRAY_ICON:
      OnTrayIcon(lParam);
      break;
    case WM_UPDATESTART_REPORT:
      OnUpdateStartReport(wParam, lParam);
      break;
    case WM_UPDATEGAME_REPORT:
      OnUpdateGameReport(wParam, lParam);
      break;
    case WM_JS_START_GAME:
      OnJsStartGame(lParam);
      break;
    case WM_SPLASH_REPORT:
      // Only the kSplashClosed report is acted on; its lParam carries the splash's close code.
      if (wParam == kSplashClosed) OnSplashClosed(static_cast<int>(lParam));
      break;
    case WM_ACTIVATE_RUNNING:
      OnActivateRunning(lParam);
      break;
  }
  return 0;
}

// Frees exactly what the handler would have taken over: the update reports through their own free
// functions and the start token string by delete, where a null token is a no-op.
void DuiMainDlg::FreePrivateMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_UPDATESTART_REPORT) FreeUpdateStartReport(wParam, lParam);
  if (uMsg == WM_UPDATEGAME_REPORT) FreeUpdateGameReport(wParam, lParam);
  if (uMsg == WM_JS_START_GAME) delete reinterpret_cast<std::string*>(lParam);
}

void DuiMainDlg::OnGameOverlay(WPARAM command, LPARAM lParam) {
  // Takes ownership of the posted RECT at once, so it is freed on every path, including while
  // closing and for the hide command.
  const std::unique_ptr<RECT> rect(reinterpret_cast<RECT*>(lParam));
  if (command == GameOverlayShow && rect != nullptr && !m_bClosing) {
    m_gameCover.Show(m_hWnd, *rect);
  } else {
    m_gameCover.Hide();
  }
}

// ReplyLauncherRestart relaunches whatever button was pressed; the finished-update,
// finished-download and experience replies act only on button 1.
void DuiMainDlg::OnDialogReply(WPARAM replyId, LPARAM button) {
  switch (replyId) {
    case ReplyMainMenu:
      OnMainMenu(static_cast<int>(button));
      break;
    case ReplyTrayMenu:
      OnTrayMenu(static_cast<int>(button));
      break;
    case ReplyUpdateFinished:
      if (button == 1) ShowMainWindow();
      break;
    case ReplyDownloadFinished:
      if (button == 1) StartUpdateGame(UpdateCheckThenPlay, 0);
      break;
    case ReplyNewVersion:
      m_update->OnNewVersionReply(static_cast<int>(button));
      break;
    case ReplyLauncherRestart:
      RelaunchAndClose();
      break;
    case ReplyExperienceReady:
      if (button == 1) m_pm.SendNotify(m_pButtonExperience, "click");
      break;
    default:
      break;
  }
}

void DuiMainDlg::OnMainMenu(int item) {
  if (item == 1) RunSettings();
  if (item == 2) RunFeedback();
}

void DuiMainDlg::OnTrayMenu(int item) {
  if (item == 1) ShowMainWindow();
  if (item == 2) RunSettings();
  if (item == 3) ExitLauncher();
}

void DuiMainDlg::ExitLauncher() {
  // Exit asks first only while a game update job runs (nonzero id). Any answer but 1 from the box
  // keeps the launcher open.
  if (m_update->GetUpdateGameId() != 0 && Box(kExitQuestion, true) != 1) return;
  Close(1);
}

void DuiMainDlg::RunSettings() {
  // The tray menu still answers while the settings run: the open window comes forward instead
  // of a second one over it.
  if (m_hSettings != nullptr) {
    SetForegroundWindow(m_hSettings);
    return;
  }
  // Kept to compare after the dialog closes: the music is applied again only when its setting
  // changed.
  const bool musicWasOn = m_state.startupSettings.musicOn != 0;
  DuiSetupDlg setup(DuiSetupDlg::TargetOf(m_state));
  if (setup.Create(m_hWnd, "设置", WS_POPUP, 0) == nullptr) return;
  CenterOnWindow(setup.GetHWND(), m_hWnd);
  // Set only for the modal run. ShowModal returns when the dialog closes, and clearing the handle
  // lets the next RunSettings open a new dialog.
  m_hSettings = setup.GetHWND();
  const UINT answer = setup.ShowModal();
  m_hSettings = nullptr;
  // Only an answer of 1 applies the speed limit and the music setting.
  if (answer != 1) return;
  m_update->ApplyConfiguredSpeedLimit();
  // Restoring the defaults switches the music on again: the button and the music follow.
  if ((m_state.startupSettings.musicOn != 0) != musicWasOn) ApplyMusicSetting();
}

void DuiMainDlg::RunFeedback() {
  const StartConfigRow& row = m_state.Row();
  // A stack dialog: ShowModal keeps it alive until it closes.
  DuiFeedbackDlg feedback(row.GetPlatID(), row.GetCustomerSericeUrl().c_str());
  if (feedback.Create(m_hWnd, "反馈", WS_POPUP, 0) == nullptr) return;
  CenterOnWindow(feedback.GetHWND(), m_hWnd);
  feedback.ShowModal();
}

void DuiMainDlg::ShowMenuAtCursor(const char* const* items, int count, WPARAM replyId, int mode) {
  // The window does not keep the menu. Its choice comes back as WM_DIALOG_REPLY with replyId as
  // wParam and the item as lParam, which OnMainMenu or OnTrayMenu read.
  auto* menu = new DuiMenuDlg;
  // A refused window takes the object with it.
  if (menu->Create(nullptr, "菜单", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST) == nullptr) return;
  for (int i = 0; i < count; ++i) menu->AddItem(items[i]);
  menu->SetReply(m_hWnd, WM_DIALOG_REPLY, replyId);
  POINT cursor{0, 0};
  GetCursorPos(&cursor);
  menu->ShowAt(cursor, mode);
}

void DuiMainDlg::OnTrayIcon(LPARAM mouseMessage) {
  if (mouseMessage == WM_LBUTTONDBLCLK) {
    ShowMainWindow();
  } else if (mouseMessage == WM_RBUTTONUP) {
    static const char* const kItems[] = {"打开主界面", "设置...", "退出"};
    // OnTrayMenu maps the reply's items 1, 2 and 3 to showing the window, the settings and exit.
    ShowMenuAtCursor(kItems, 3, ReplyTrayMenu, 0);
  }
}

// Any close code but kSplashComplete closes the launcher with code 1, as the user's quit does.
void DuiMainDlg::OnSplashClosed(int code) {
  if (code != static_cast<int>(kSplashComplete)) {
    Close(1);
    return;
  }
  // A posted WM_CLOSE with kSplashDestroy tells the splash to destroy itself. The handle is
  // forgotten at once, so the hide-for-loop and tray-gone checks no longer see a splash.
  if (m_hSplash != nullptr) ::PostMessage(m_hSplash, WM_CLOSE, kSplashDestroy, 0);
  m_hSplash = nullptr;
  ShowWindow(true, true);
  CPlaygateActionReport::GetInstance().ReportAction("", kMainWindowShownEvent);
  // With music off, the music tip shows instead; with it on, the music starts only when no game
  // window is found.
  if (m_state.startupSettings.musicOn == 0) m_pLayoutMusicTip->SetVisible(true);
  else if (!IsGameRunning(nullptr, nullptr)) m_music->PlayMusic(true);
}

void DuiMainDlg::OnActivateRunning(LPARAM lParam) {
  Log(0, "Activation: message[%u] wParam[1] lParam[%lld]", WM_ACTIVATE_RUNNING,
      static_cast<long long>(lParam));
  // Only the hand-over's own lParam of 12 brings the window forward; any other value is only
  // logged.
  if (lParam != kActivateLParam) return;
  m_desktopPointer->Close();
  ShowMainWindow();
}

void DuiMainDlg::OnJsStartGame(LPARAM lParam) {
  // Ownership of the heap token passes here. A null lParam means no token, and an empty view is
  // passed on.
  const std::unique_ptr<std::string> token(reinterpret_cast<std::string*>(lParam));
  StartGame(token != nullptr ? *token : std::string_view());
}

// This one stops answering first, or the new launcher would hand over to a launcher that is
// going away; and lets go of the semaphore, or the new one would wait for this process's end,
// however long its shutdown takes, and give up.
void DuiMainDlg::RelaunchAndClose() {
  RemoveMainProperty();
  if (m_state.instanceLock != nullptr) m_state.instanceLock->ReleaseInstanceLock();
  // g_relauncher answers whether the new launcher was started. On failure the lock and the
  // property come back before the error box, so this launcher stays reachable.
  if (!g_relauncher(m_state.exePath.c_str())) {
    // Closing now would leave the user without any launcher.
    if (m_state.instanceLock != nullptr) m_state.instanceLock->RetakeInstanceLock();
    RestoreMainProperty();
    ErrorLine(kSource, __LINE__, "DuiMainDlg::RelaunchAndClose", "RelaunchSelf failed: %s",
              m_state.exePath.c_str());
    ShowMainWindow();
    Box(kRelaunchFailed, false);
    return;
  }
  Log(0, "Launcher relaunched");
  Close(1);
}

LRESULT DuiMainDlg::OnTimer(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // While closing, every timer but the final-close one is killed as it fires, so a timer set by a
  // late handler cannot repeat.
  if (m_bClosing && wParam != TIMER_FINAL_CLOSE) {
    KillTimer(m_hWnd, wParam);
    return 0;
  }
  switch (wParam) {
    case TIMER_IDLE_SPEED:
      m_update->OnIdleSpeedTimer();
      break;
    case TIMER_BUSY_ANIMATION:
      OnBusyAnimationTimer();
      break;
    case TIMER_UPLOAD_LIMIT:
      m_seeding->OnUploadLimitTimer();
      break;
    case TIMER_RECHECK_LAUNCHER:
      // The check is skipped, not delayed, while a retry box is open; the next five-minute tick
      // tries again.
      if (!m_update->IsRetryBoxOpen()) StartUpdateStart();
      break;
    case TIMER_STOP_MUSIC:
      // One-shot: the timer is killed before the music stops.
      KillTimer(m_hWnd, TIMER_STOP_MUSIC);
      m_music->PlayMusic(false);
      break;
    case TIMER_FINAL_CLOSE:
      KillTimer(m_hWnd, TIMER_FINAL_CLOSE);
      Close(kCloseFinal);
      break;
    case TIMER_TRAFFIC_REPORT:
      m_update->OnTrafficTimer();
      break;
    case TIMER_GAME_SPEED_LIMIT:
      ApplyGameRunningSpeedLimit();
      break;
    default:
      return DuiBaseDlg::OnTimer(uMsg, wParam, lParam, bHandled);
  }
  bHandled = TRUE;
  return 0;
}

void DuiMainDlg::OnBusyAnimationTimer() {
  // Four frames, 0 to 3: after 3 comes 0, giving for example main_btn_checking_disable0.png.
  m_nFrame = (m_nFrame + 1) % 4;
  const char* pattern = nullptr;
  switch (m_update->GetButtonState()) {
    case ButtonChecking:
      pattern = "main_btn_checking_disable%d.png";
      break;
    case ButtonDownloading:
      pattern = "main_btn_downloading_disable%d.png";
      break;
    case ButtonUpdating:
      pattern = "main_btn_updating_disable%d.png";
      break;
    case ButtonRepairing:
      pattern = "main_btn_repairing_disable%d.png";
      break;
    // Only the four busy states animate; in any other state the frame still advances but the
    // images stay as they are.
    default:
      return;
  }
  AString image;
  image.Format(pattern, m_nFrame);
  m_pButtonOperate->SetNormalImage(image.c_str());
  m_pButtonOperate->SetHotImage(image.c_str());
}

LRESULT DuiMainDlg::OnMouseMove(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
  bHandled = FALSE;
  // bHandled stays FALSE, so the base class still sees every move; tips show only while the
  // experience layout is visible.
  if (!m_pLayoutExperience->IsVisible()) return 0;
  const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  const char* text = "";
  CControlUI* over = nullptr;
  // The experience button has three texts: one when it is disabled, one when it is enabled but the
  // perfect button is not, and one when both are enabled.
  if (Over(m_pButtonExperience, pt)) {
    over = m_pButtonExperience;
    text = m_pButtonExperience->IsEnabled()
               ? (m_pButtonPerfect->IsEnabled()
                      ? "最极致的Morvane已经为你准备好了，快来体验吧"
                      : "可以开始游戏了，来体验壮阔的Morvan大陆吧\n如果需要极致"
                        "的游戏体验，请不要关闭"
                        "启动器\n启动器将继续下载剩下的资源，也可暂停下载")
               : "下载到这，就可以闯荡Morvan大陆了";
  } else if (Over(m_pButtonPerfect, pt)) {
    over = m_pButtonPerfect;
    text = m_pButtonPerfect->IsEnabled() ? "最极致的Morvane已经为你准备好了，快来体验吧"
                                         : "下载全部资源，享受极致体验";
  }
  if (over == nullptr) {
    ShowTip("", pt);
    return 0;
  }
  const RECT at = over->GetPos();
  // The tip is anchored at the middle of the control's top edge, still in client coordinates. For
  // example, left 100, right 200 and top 50 give (150, 50); ShowTip turns that into screen
  // coordinates.
  ShowTip(text, POINT{(at.left + at.right) / 2, at.top});
  return 0;
}

LRESULT DuiMainDlg::OnClose(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
  // Close code 3 is phase two: it reports the close and lets the base class destroy the window.
  // Any other close starts phase one once, and later ones are swallowed.
  if (wParam == kCloseFinal) {
    FinishClose();
    bHandled = FALSE;  // the base close destroys the window
    return 0;
  }
  bHandled = TRUE;
  if (!m_bClosing) BeginClose();
  return 0;
}

void DuiMainDlg::BeginClose() {
  Log(0, "Main window closing");
  m_bClosing = true;
  // Nothing started between the phases may outlive them.
  for (UINT_PTR timer :
       {TIMER_IDLE_SPEED, TIMER_BUSY_ANIMATION, TIMER_UPLOAD_LIMIT, TIMER_RECHECK_LAUNCHER,
        TIMER_STOP_MUSIC, TIMER_TRAFFIC_REPORT, TIMER_GAME_SPEED_LIMIT})
    KillTimer(m_hWnd, timer);
  ShowWindow(false, false);
  if (m_hSplash != nullptr) ::PostMessage(m_hSplash, WM_CLOSE, kSplashDestroy, 0);
  m_hSplash = nullptr;
  // The update control closes before the services go. Phase two follows one second later on
  // TIMER_FINAL_CLOSE, the one timer OnTimer keeps while closing.
  m_update->Close();
  ReleaseServices();
  SetTimer(m_hWnd, TIMER_FINAL_CLOSE, 1000, nullptr);
}

void DuiMainDlg::FinishClose() {
  CPlaygateActionReport::GetInstance().ReportActionCode(kCloseReportEvent);
}

// BeginClose, OnDestroy and the destructor all call this, so it can run up to three times for one
// window; StopLoadWatch and the pointer's Close do nothing after the first time.
void DuiMainDlg::ReleaseServices() {
  if (m_tray) m_tray->RemoveTrayIcon();
  m_desktopPointer->Close();
  m_gameCover.Hide();
  m_music->Close();
  StopLoadWatch();
  RemoveMainProperty();
  m_seeding->StopSeeding();
}

LRESULT DuiMainDlg::OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // Whatever phase one left, nothing of the window outlives it.
  ReleaseServices();
  // The signal poster goes with the window, so no WM_CLOSE can be posted to a destroyed handle;
  // the tray object follows its icon, which ReleaseServices removed.
  m_signals.reset();
  m_tray.reset();
  return DuiBaseDlg::OnDestroy(uMsg, wParam, lParam, bHandled);
}

// Button style 1 is always shown; style 2 only with withCancel. ExitLauncher reads an answer of 1
// as yes.
int DuiMainDlg::Box(const char* text, bool withCancel) {
  return LauncherMessageBox(m_hWnd, text, "", 1, withCancel ? 2 : 0, 0);
}
