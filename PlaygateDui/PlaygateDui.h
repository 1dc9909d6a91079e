#pragma once
// The launcher's application object: start-up (paths, repair of the BitTorrent module, logs,
// configuration row and settings, single instance, kernel, main window) and exit. It owns the
// launcher's shared state (LauncherState), complete once InitConfigInfo answers true, and
// hands it to its windows.
#include <memory>

#include "Common/settings/OptSetFile.h"
#include "Common/settings/StartConfig.h"
#include "PlaygateDui/Game/GameDisplaySettings.h"
#include "PlaygateDui/MainWindow/LauncherState.h"
#include "Tabrix/core/AutoString.h"
#include "platform/app/WinApp.h"
#include "platform/os/threads/Handle.h"
#include "platform/torrent/DLBTLibrary.h"

namespace platform::fs {
class FolderHandle;
}  // namespace platform::fs

class CPlaygateDuiApp : public CWinApp, public InstanceLockOwner {
 public:
  CPlaygateDuiApp();
  ~CPlaygateDuiApp() override;

  // Runs start-up and the main window's loop; always false in the end, so the process then
  // ends through ExitInstance.
  BOOL InitInstance() override;
  int ExitInstance() override;
  const char* GetDescription() const override {
    return "The Morvane launcher: keeps the game current (HTTP or BitTorrent) and starts it.";
  }

  void InitPaths();
  void ReadFileVersion();
  void OpenLogs();
  bool InitConfigInfo();
  // True when this launcher must stop: the launcher of the same game runs and has been asked
  // to come forward, or still holds the semaphore after the wait, or the semaphore cannot be
  // had at all (its folder is not private to the user). False: this launcher holds it until
  // it ends or relaunches itself.
  bool CheckSingleInstance(const char* name);
  // A launcher ending for a relaunch lets go of the semaphore before its successor starts, so
  // the successor never waits for this process to end; a failed relaunch takes it back.
  void ReleaseInstanceLock() override;
  void RetakeInstanceLock() override;
  void StartP2pKernel();
  void LoadSkinZip();

  // The kernel's module; loaded only when the kernel was started.
  platform::DLBTLibrary& GetBtLibrary() { return m_btLibrary; }
  // The module with its kernel running, for the game updates (UpdateGameStart); null when
  // the kernel did not start.
  const platform::DLBTLibrary* GetTorrentLibrary() const {
    return m_bKernelStarted ? &m_btLibrary : nullptr;
  }
  const StartConfigRow* GetConfigRow() const { return m_state.configRow; }

  // The game's display values, read and repaired in the registry before each game start and
  // again once the game's window is found (any thread); answers the copy it kept.
  GameDisplayValues ApplyGameDisplaySettings() {
    return m_state.gameDisplaySettings.ApplyGameDisplaySettings();
  }
  void WriteGameDisplayRegistry(int& width, int& height, int& defaultWidth, int& defaultHeight,
                                int& maximised, int& fullScreen) {
    m_state.gameDisplaySettings.WriteGameDisplayRegistry(width, height, defaultWidth, defaultHeight,
                                                         maximised, fullScreen);
  }

  // The launcher's shared state; it lives as long as the application object.
  LauncherState& State() { return m_state; }
  const LauncherState& State() const { return m_state; }

 private:
  // Steps 14 and 15: the main window and its loop.
  void RunMainWindow();
  bool LoadConfigTable();
  // The template, in the settings folder held open there.
  bool WriteSettingsTemplate(platform::fs::FolderHandle* folder);
  void CopySettingsTemplate(const AString& templatePath);
  void SelectGameFolder(OptSetFile* settings);
  enum class InstanceLock { kTaken, kHeldByAnother, kFailed };
  InstanceLock TakeInstanceLock(const AString& lockName);

  std::unique_ptr<StartConfigList> m_pConfigList;
  LauncherState m_state;
  HANDLE m_hSemaphore = nullptr;
  AString m_strLockName;  // the semaphore's name once this launcher holds it
  platform::DLBTLibrary m_btLibrary;
  bool m_bKernelStarted = false;
};

// The module file beside the launcher is rewritten from the carried copy when their MD5s
// differ. True only when the written file now equals the carried copy and a new launcher
// was started; this one must then stop. Runs before the logs exist.
bool RefreshBtDll(CPlaygateDuiApp* app);

// Starts the program at the path without arguments.
bool RelaunchSelf(const char* path);

// The semaphore of one game: the launchers' name joined with the main-window property name
// (UTF-8, as the table keeps it), so the launchers of other rows run beside each other.
AString SingleInstanceName(const char* name, const char* propName);
