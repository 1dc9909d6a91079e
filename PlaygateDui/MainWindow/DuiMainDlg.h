#pragma once
// The launcher's main window: the main button's look, the splash, notices, menus and tips, the
// tray, music and seeding, and the two-phase close. The progress display is its MainProgressView;
// the button's state machine, the two update jobs and what their reports decide belong to its
// UpdateControl, which reaches the window through UpdateHost. Everything runs on the UI thread;
// the update jobs reach it only by posted reports, which are freed once read.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "DuiKit/DuiBaseDlg.h"
#include "PlaygateDui/Game/GameCoverDlg.h"
#include "PlaygateDui/MainWindow/MainProgressView.h"
#include "PlaygateDui/MainWindow/UpdateControl.h"
#include "PlaygateDui/Services/CpuWatch.h"
#include "Tabrix/core/AutoString.h"

class CButtonUI;
class CContainerUI;
class CLabelUI;
class CWebBrowserUI;
class CCustomWebEventHandler;
class CWindowWnd;
class DesktopPointer;
class GameStarter;
class IdleSeeding;
class MusicPlayer;
class TrayIcon;
struct LauncherState;
namespace platform {
class ActivationListener;
class DLBTLibrary;
namespace window {
class TerminationSignalPoster;
}
}  // namespace platform

class DuiMainDlg : public DuiBaseDlg {
 public:
  // Makes the splash over the main window, its reports going to that window; the created window, or
  // null when there is none.
  using SplashFactory = CWindowWnd* (*)(HWND mainWindow);
  // Starts the program at the path; true when it started.
  using Relauncher = bool (*)(const char* path);

  // The shared state, whose configuration row is chosen, and the BitTorrent module outlive the
  // window; the torrent library is the module with its kernel running, or null.
  DuiMainDlg(LauncherState& state, platform::DLBTLibrary& btLibrary,
             const platform::DLBTLibrary* torrentLibrary);
  ~DuiMainDlg() override;

  static void SetSplashFactory(SplashFactory factory);
  static void SetRelauncher(Relauncher relauncher);
  // The processor times and the wait of the load watch windows start from now on; empty: the
  // system's.
  static void SetLoadWatchSource(CpuWatch::TimesReader reader, CpuWatch::Sleeper sleeper);

  // The property other launchers find this one by; it also answers their hand-over, and
  // SIGINT/SIGTERM close the window as its exit would.
  void SetMainProperty(const char* name, int value);

  void ShowMainWindow();
  // Hidden while a tray shows its icon to come back from; otherwise minimised, so the task
  // bar brings it back.
  void HideOrMinimize();
  void ShowTip(const char* text, POINT client);

  void SetButtonState(int state);
  void SetProgressRange(uint64_t low, uint64_t high);
  void SetProgress(uint64_t value, uint64_t unused = 0);
  void SetInfoText(const char* text);
  void StartUpdateStart();
  void StartUpdateGame(int operation, int repair);
  void ApplyGameRunningSpeedLimit();

  // Read by the tests and the start page.
  int GetButtonState() const { return m_update->GetButtonState(); }
  int64_t GetUpdateStartId() const { return m_update->GetUpdateStartId(); }
  int64_t GetUpdateGameId() const { return m_update->GetUpdateGameId(); }
  bool IsPostponed() const { return m_update->IsPostponed(); }
  bool IsPaused() const { return m_update->IsPaused(); }
  bool IsClosing() const { return m_bClosing; }
  HWND GetSplashWindow() const { return m_hSplash; }
  const MusicPlayer& GetMusic() const { return *m_music; }
  const DesktopPointer& GetDesktopPointer() const { return *m_desktopPointer; }

 protected:
  std::string GetSkinFile() override { return "main.xml"; }
  LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnTimer(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void Notify(TNotifyUI& msg) override;
  // Escape, Return (with Alt too) and Alt+F4 do nothing: the window closes by its buttons.
  KeyPolicy GetKeyPolicy() const override {
    return {KeyAction::kSwallow, KeyAction::kSwallow, KeyAction::kSwallow};
  }

  // Creation and messages.
  bool FindControls();
  template <class T>
  bool FindEach(std::initializer_list<std::pair<T**, const char*>> controls);
  void SetUpStartPage();
  void OpenSplash();
  void OnDialogReply(WPARAM replyId, LPARAM button);
  void OnMainMenu(int item);
  void OnTrayMenu(int item);
  void OnTrayIcon(LPARAM mouseMessage);
  void OnSplashClosed(int code);
  void OnActivateRunning(LPARAM lParam);
  void OnJsStartGame(LPARAM lParam);
  // Shows, moves or hides the logo over a starting game; the delivered rectangle is ours.
  void OnGameOverlay(WPARAM command, LPARAM lParam);
  void OnTrayHostGone();
  // A private message after the first close phase: only its parameter is freed.
  static void FreePrivateMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
  void RunSettings();
  void RunFeedback();
  void ShowMenuAtCursor(const char* const* items, int count, WPARAM replyId, int mode);
  void RemoveMainProperty();
  void RestoreMainProperty();
  void RelaunchAndClose();
  void ExitLauncher();
  void BeginClose();
  // Stops what the window started that must not outlive it: tray icon, desktop pointer, game
  // cover, music, load watch, main property and seeding. Safe to run again.
  void ReleaseServices();
  void FinishClose();
  void OnBusyAnimationTimer();

  // Buttons; the update control decides.
  void OnClick(CControlUI* sender);
  void OnOperateClick();
  void OnPauseClick();
  void OnRepairClick();
  void OnMusicClick();
  // The music button's images follow the music setting.
  void ShowMusicSetting();
  // The music setting as it now stands: the tip goes, the button and the music follow it.
  void ApplyMusicSetting();
  void StartGameFromPage();
  // The main button's look for the state (images, repair text and place, pause, busy timers).
  void ShowButtonLook(int state, bool experienceReady);
  void ShowPaused(bool paused);
  // Whether the game's own executable runs (looked up by its path in the game folder).
  bool GameExecutableRunning() const;
  int Box(const char* text, bool withCancel);

  // Updater reports.
  void OnUpdateStartReport(WPARAM kind, LPARAM lParam);
  void OnUpdateGameReport(WPARAM kind, LPARAM lParam);
  void LetSplashFinish();
  // The notice of the kind, with its buttons and reply, over the text.
  void ShowNotice(UpdateNotice kind, const char* text);

  // Game start, music, tray, seeding, desktop pointer and load watch.
  class GameHost;
  class UpdateHost;
  std::unique_ptr<UpdateView> MakeUpdateHost();
  void StartGame(std::string_view token);
  void StartLoadWatch();
  void StopLoadWatch();

  LauncherState& m_state;

  int m_nFrame = 0;
  // Set by the first close phase: from then on nothing new starts.
  bool m_bClosing = false;
  HWND m_hSplash = nullptr;
  // The settings window while it runs.
  HWND m_hSettings = nullptr;
  UINT m_uTaskbarCreated = 0;
  UINT m_uTrayHostGone = 0;
  std::string m_propName;
  int m_nPropValue = 0;
  std::unique_ptr<platform::ActivationListener> m_listener;
  std::unique_ptr<platform::window::TerminationSignalPoster> m_signals;
  std::unique_ptr<CCustomWebEventHandler> m_webHandler;
  std::unique_ptr<GameHost> m_gameHost;
  std::unique_ptr<GameStarter> m_gameStarter;
  std::unique_ptr<UpdateView> m_updateHost;
  ThreadUpdateJobs m_jobs;
  ActionReportSink m_reports;
  std::unique_ptr<UpdateControl> m_update;
  std::unique_ptr<MusicPlayer> m_music;
  std::unique_ptr<TrayIcon> m_tray;
  std::unique_ptr<IdleSeeding> m_seeding;
  std::unique_ptr<DesktopPointer> m_desktopPointer;
  // Once stopped, the watch belongs to its thread, which frees it.
  CpuWatch* m_pCpuWatch = nullptr;
  // Owned by this window: it goes with it.
  GameCoverDlg m_gameCover;
  MainProgressView m_progress;

  CButtonUI* m_pButtonMusic = nullptr;
  CButtonUI* m_pButtonMenu = nullptr;
  CButtonUI* m_pButtonMin = nullptr;
  CButtonUI* m_pButtonClose = nullptr;
  CButtonUI* m_pButtonOperate = nullptr;
  CButtonUI* m_pButtonPause = nullptr;
  CButtonUI* m_pButtonRepair = nullptr;
  CButtonUI* m_pButtonExperience = nullptr;
  CButtonUI* m_pButtonPerfect = nullptr;
  CButtonUI* m_pButtonExperienceOperate = nullptr;
  CLabelUI* m_pLabelGameNewVersion = nullptr;
  CLabelUI* m_pLabelGameCurVersion = nullptr;
  CLabelUI* m_pLabelVersion = nullptr;
  CLabelUI* m_pLabelQuestion = nullptr;
  CWebBrowserUI* m_pWebBrowser = nullptr;
  CControlUI* m_pLayoutMusicTip = nullptr;
  CControlUI* m_pLayoutExperience = nullptr;
  CControlUI* m_pExperienceTip = nullptr;
};
