#pragma once
// The main window's update control: the main button's state, the two update jobs (the
// launcher's own check and the game's update) with their operation, repair, pause and
// postponement, what each updater report decides, and the usage reports those decisions send.
// It reaches the window only through UpdateView, the jobs only through UpdateJobs and the report
// server only through UpdateReportSink, so it runs without any of them.
#include <cstdint>

#include "PlaygateDui/MainWindow/ButtonState.h"
#include "Tabrix/core/AutoString.h"
#include "platform/os/system/WinTypes.h"

struct GameCheckProgressRecord;
struct GameProgressRecord;
struct GameVersionRecord;
struct LauncherState;
struct LauncherVersionRecord;
struct UpdateGameSettings;
struct UpdateStartSettings;
namespace platform {
class DLBTLibrary;
}

enum MainWindowTimer : UINT_PTR {
  TIMER_IDLE_SPEED = 1,
  TIMER_BUSY_ANIMATION = 2,
  TIMER_UPLOAD_LIMIT = 3,
  TIMER_RECHECK_LAUNCHER = 4,
  TIMER_STOP_MUSIC = 6,
  TIMER_FINAL_CLOSE = 7,
  TIMER_TRAFFIC_REPORT = 8,
  TIMER_GAME_SPEED_LIMIT = 9,
};

// The dialogs' reply ids (wParam of WM_DIALOG_REPLY).
enum ReplyId : WPARAM {
  ReplyMainMenu = 1,
  ReplyTrayMenu = 2,
  ReplyUpdateFinished = 3,
  ReplyDownloadFinished = 4,
  ReplyNewVersion = 5,
  ReplyLauncherRestart = 6,
  ReplyExperienceReady = 7,
};

// The notices the control opens over the main window, each with its own buttons and reply id;
// the window gives them the skin's images.
enum class UpdateNotice {
  kLauncherRestart,   // the new launcher is in place: restart (ReplyLauncherRestart)
  kNewVersion,        // a check found a newer game: update now or later (ReplyNewVersion)
  kDownloadFinished,  // the first download ended: enter the game (ReplyDownloadFinished)
  kUpdateFinished,    // an update ended: see what is new (ReplyUpdateFinished)
  kExperienceReady,   // the experience set is ready: enter the game (ReplyExperienceReady)
};

// What the update control shows and asks through the main window.
class UpdateView {
 public:
  virtual ~UpdateView() = default;

  // The window the jobs report to.
  virtual HWND UpdateOwner() = 0;
  // The main button's look for the state; the experience shortcut shows while busy once the
  // experience set is ready.
  virtual void ShowButtonState(int state, bool experienceReady) = 0;
  virtual void ShowPaused(bool paused) = 0;
  virtual void SetInfoText(const char* text) = 0;
  virtual void SetProgressRange(uint64_t low, uint64_t high) = 0;
  virtual void SetProgress(uint64_t value) = 0;
  virtual void ShowDownload(uint64_t speed, uint64_t done, uint64_t total) = 0;
  virtual void ShowStalled() = 0;
  virtual void ClearDownload() = 0;
  virtual void ShowInstalledVersion(const char* version) = 0;
  virtual void ShowPublishedVersion(const char* version) = 0;
  // The experience mark over the bar, its buttons disabled until the set is ready.
  virtual void ShowExperienceMark(uint64_t experienceSize, uint64_t pendingSize) = 0;
  virtual void HideExperience() = 0;
  virtual void ShowExperienceReady() = 0;
  // The whole game is ready: the perfect button is enabled, the busy shortcut goes.
  virtual void ShowGameComplete() = 0;
  // A message box; 1 for the first button.
  virtual int Box(const char* text, bool withCancel) = 0;
  // The new-version box with update and later buttons; 1 update, 2 later.
  virtual int AskUpdate(const char* content, const char* detail) = 0;
  // The failure box with its retry button; 1 retry.
  virtual int AskRetry(const char* text) = 0;
  virtual void ShowNotice(UpdateNotice kind, const char* text) = 0;
  virtual void ShowTrayBalloon() = 0;
  virtual void ShowDesktopPointer() = 0;
  virtual void StartSeeding(const AString& version) = 0;
  virtual void StopSeeding() = 0;
  virtual void StartGameFromPage() = 0;
  virtual bool SplashOpen() = 0;
  virtual void CloseSplash() = 0;
  virtual void LetSplashFinish() = 0;
  virtual void RelaunchAndClose() = 0;
  virtual void StartTimer(UINT_PTR id, UINT ms) = 0;
  virtual void StopTimer(UINT_PTR id) = 0;
  // Whether the game's own executable runs (looked up by its path in the game folder).
  virtual bool GameExecutableRunning() = 0;
  // A finished update puts the settings file's download mode (the "dlmode.ini" type) back to 0.
  virtual void ClearDownloadMode() = 0;
};

// The update jobs: started, steered and stopped by id (0: none).
class UpdateJobs {
 public:
  virtual ~UpdateJobs() = default;
  virtual int64_t StartLauncherUpdate(const UpdateStartSettings& settings) = 0;
  virtual int64_t StartGameUpdate(const UpdateGameSettings& settings) = 0;
  virtual void Stop(int64_t id) = 0;
  virtual void Pause(int64_t id) = 0;
  virtual void Resume(int64_t id) = 0;
  virtual void Notify(int64_t id, const char* name, int value) = 0;
};

// The jobs as threads of the registry.
class ThreadUpdateJobs : public UpdateJobs {
 public:
  int64_t StartLauncherUpdate(const UpdateStartSettings& settings) override;
  int64_t StartGameUpdate(const UpdateGameSettings& settings) override;
  void Stop(int64_t id) override;
  void Pause(int64_t id) override;
  void Resume(int64_t id) override;
  void Notify(int64_t id, const char* name, int value) override;
};

// The usage reports the control's decisions send; rates in percent.
class UpdateReportSink {
 public:
  virtual ~UpdateReportSink() = default;
  virtual void LauncherUpdate(const char* oldVersion, const char* newVersion, int rate) = 0;
  virtual void GameDownload(const char* version, int rate) = 0;
  virtual void GameUpdate(const char* oldVersion, const char* newVersion, int rate) = 0;
  virtual void GameRepair(const char* version, int rate) = 0;
  virtual void DownloadPaused() = 0;
  virtual void UpdatePaused() = 0;
  // The traffic since the last such report: two speeds (bytes per second) and three byte counts.
  virtual void Traffic(int downSpeed, int upSpeed, long long downBytes, long long upBytes,
                       long long httpBytes) = 0;
};

// The reports as the process's report client sends them.
class ActionReportSink : public UpdateReportSink {
 public:
  void LauncherUpdate(const char* oldVersion, const char* newVersion, int rate) override;
  void GameDownload(const char* version, int rate) override;
  void GameUpdate(const char* oldVersion, const char* newVersion, int rate) override;
  void GameRepair(const char* version, int rate) override;
  void DownloadPaused() override;
  void UpdatePaused() override;
  void Traffic(int downSpeed, int upSpeed, long long downBytes, long long upBytes,
               long long httpBytes) override;
};

class UpdateControl {
 public:
  // The state, whose configuration row is chosen, the sink and the module outlive the control.
  UpdateControl(UpdateView& view, UpdateJobs& jobs, UpdateReportSink& reports, LauncherState& state,
                const platform::DLBTLibrary* torrentLibrary);

  int GetButtonState() const { return m_nButtonState; }
  int64_t GetUpdateStartId() const { return m_nUpdateStartId; }
  int64_t GetUpdateGameId() const { return m_nUpdateGameId; }
  bool IsPostponed() const { return m_bPostpone; }
  bool IsPaused() const { return m_bPaused; }
  bool IsExperienceReady() const { return m_bExperienceReady; }
  bool IsRetryBoxOpen() const { return m_bRetryBoxOpen; }

  void SetButtonState(int state);
  void StartUpdateStart();
  void StartUpdateGame(int operation, int repair);
  // The update, or a box with the text while the game runs.
  static constexpr const char* kGameRunningUpdate = "游戏正在运行，请退出游戏后再更新！";
  void StartUpdateUnlessGameRuns(int operation, int repair, const char* runningText);
  void ApplyGameRunningSpeedLimit();
  // The settings changed: a running update takes the configured limit.
  void ApplyConfiguredSpeedLimit();

  void OnOperateClick();
  void OnPauseClick();
  void OnRepairClick();
  void OnNewVersionReply(int button);
  void OnIdleSpeedTimer();
  void OnTrafficTimer();

  // Each takes and frees the report's record.
  void OnUpdateStartReport(WPARAM kind, LPARAM lParam);
  void OnUpdateGameReport(WPARAM kind, LPARAM lParam);

  // The window closes: both jobs stop and nothing new starts.
  void Close();

 private:
  void OnUpdateStartText(const AString& text);
  void OnUpdateStartVersion(const LauncherVersionRecord& record);
  void OnUpdateStartSuccess(const AString& version);
  void OnUpdateStartError(const AString& text);
  void OnUpdateStartCancelled();
  void OnGameProgress(const GameProgressRecord& record);
  void OnGameVersion(const GameVersionRecord& record);
  void OnGameCheckProgress(const GameCheckProgressRecord& record);
  void OnGameUpdateSuccess(const AString& version);
  void OnGameUpdateError(const AString& text);
  void OnGameUpdateCancelled();
  void OnGameExperienceFinished(int how);
  void ShowGameCurrent(const AString& installedVersion);
  void StartGameAfterLauncherCheck();
  void ReportProgressPercentage(int percentage);
  void ShowDownloadLine(const GameProgressRecord& record);
  void ResetProgressCopies();
  int StateAfterFailedUpdate() const;
  bool GameInstalled() const;
  bool GameRunningAtPath() { return GameInstalled() && m_view.GameExecutableRunning(); }
  int ConfiguredSpeedLimit() const;

  UpdateView& m_view;
  UpdateJobs& m_jobs;
  UpdateReportSink& m_reports;
  LauncherState& m_state;
  const platform::DLBTLibrary* m_torrentLibrary;

  int m_nButtonState = ButtonInitial;
  int64_t m_nUpdateStartId = 0;
  int64_t m_nUpdateGameId = 0;
  int m_nOperation = 0;
  bool m_bRepair = false;
  bool m_bPaused = false;
  bool m_bPostpone = false;
  bool m_bRetryBoxOpen = false;
  bool m_bExperienceReady = false;
  // Set when the window closes: from then on nothing new starts.
  bool m_bClosing = false;
  // The enter-game-after-update setting starts the game on the process's first game check
  // and at the end of an update, never on a later re-check.
  bool m_bGameChecked = false;
  uint64_t m_nPendingSize = 0;
  uint64_t m_nExperienceSize = 0;
  uint64_t m_nDownloaded = 0;
  uint64_t m_nHttpBytes = 0;
  uint64_t m_nUploaded = 0;
  int64_t m_nLastProgressTime = 0;
  int m_nLastPercentage = 0;
  uint64_t m_nDownloadedBase = 0;
  uint64_t m_nHttpBase = 0;
  uint64_t m_nUploadedBase = 0;
};
