#pragma once
// The launcher's application object: start-up (paths, repair of the BitTorrent module, logs,
// configuration row and settings, single instance, kernel, main window) and exit. Its fields
// are complete once InitConfigInfo answers true; the launcher's windows read them as
// process-wide values.
#include <memory>

#include "Common/OptSetFile.h"
#include "Common/StartConfig.h"
#include "PlaygateDui/GameDisplaySettings.h"
#include "Tabrix/core/AutoString.h"
#include "platform/app/WinApp.h"
#include "platform/os/Handle.h"
#include "platform/torrent/DLBTLibrary.h"

class CPlaygateDuiApp : public CWinApp {
 public:
  CPlaygateDuiApp();
  ~CPlaygateDuiApp() override;

  // Runs start-up and the main window's loop; always false in the end, so the process then
  // ends through ExitInstance.
  BOOL InitInstance() override;
  int ExitInstance() override;

  void InitPaths();
  void ReadFileVersion();
  void OpenLogs();
  bool InitConfigInfo();
  // True when this launcher must stop: the launcher of the same game runs and has been asked
  // to come forward, or still holds the semaphore after the wait, or the semaphore cannot be
  // had at all (its folder is not private to the user). False: this launcher holds it for the
  // rest of the process.
  bool CheckSingleInstance(const char* name);
  void StartP2pKernel();
  void LoadSkinZip();

  // The kernel's module; loaded only when the kernel was started.
  platform::DLBTLibrary& GetBtLibrary() { return m_btLibrary; }
  // The module with its kernel running, for the game updates (UpdateGameStart); null when
  // the kernel did not start.
  const platform::DLBTLibrary* GetTorrentLibrary() const {
    return m_bKernelStarted ? &m_btLibrary : nullptr;
  }
  const StartConfigRow* GetConfigRow() const { return m_pConfigRow; }

  // The game's display values, read and repaired in the registry before each game start and
  // again once the game's window is found (any thread); answers the copy it kept.
  GameDisplayValues ApplyGameDisplaySettings() {
    return m_gameDisplaySettings.ApplyGameDisplaySettings();
  }
  void WriteGameDisplayRegistry(int& width, int& height, int& defaultWidth, int& defaultHeight,
                                int& maximised, int& fullScreen) {
    m_gameDisplaySettings.WriteGameDisplayRegistry(width, height, defaultWidth, defaultHeight,
                                                   maximised, fullScreen);
  }

  AString m_strPropName;  // "%d_%s_%s": version type, row Version, row GamePath
  int m_nPropValue = 0;   // version type + 9000

  AString m_strExePath;  // '/' separators
  AString m_strExeDir;
  AString m_strExeName;
  AString m_strFileVersion;  // "%d.%d.%d.%d", empty without a version block
  AString m_strGamePath;
  AString m_strGameExeName;  // without ".exe"

  int m_nVerType = -1;
  int m_nRowIndex = 0;

  StartupSettings m_startupSettings;
  DownloadSettings m_downloadSettings;

  AString m_strVerNo;
  AString m_strGameVersion;     // "VersionNum.bin"; empty: the game is not installed
  AString m_strNewGameVersion;  // set by the main window from the updater's report

  int m_nP2pSwitch = 0;
  int m_nDownloadMode = -1;

  // All zero until the first game start.
  GameDisplaySettings m_gameDisplaySettings;

 private:
  // Steps 14 and 15: the main window and its loop.
  void RunMainWindow();
  bool LoadConfigTable();
  bool WriteSettingsTemplate();
  void CopySettingsTemplate(const AString& templatePath);
  void SelectGameFolder(OptSetFile* settings);
  enum class InstanceLock { kTaken, kHeldByAnother, kFailed };
  InstanceLock TakeInstanceLock(const AString& lockName);

  std::unique_ptr<StartConfigList> m_pConfigList;
  const StartConfigRow* m_pConfigRow = nullptr;
  HANDLE m_hSemaphore = nullptr;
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
