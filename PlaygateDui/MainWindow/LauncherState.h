#pragma once
// The launcher's process-wide state: what start-up found (paths, versions, the configuration
// row in use, the user's settings and switches) and what the windows change as they run. The
// application object owns the one instance and hands it to its windows; it is complete once
// start-up's configuration step has answered true.
#include "Common/settings/OptSetFile.h"
#include "PlaygateDui/Game/GameDisplaySettings.h"
#include "Tabrix/core/AutoString.h"

class StartConfigRow;

// The process's single-instance lock: a launcher relaunching itself lets go of it first, and
// takes it back when the relaunch fails.
class InstanceLockOwner {
 public:
  virtual void ReleaseInstanceLock() = 0;
  virtual void RetakeInstanceLock() = 0;

 protected:
  ~InstanceLockOwner() = default;
};

struct LauncherState {
  AString propName;   // "%d_%s_%s": version type, row Version, row GamePath
  int propValue = 0;  // version type + 9000

  AString exePath;  // '/' separators
  AString exeDir;
  AString exeName;
  AString fileVersion;  // "%d.%d.%d.%d", empty without a version block
  AString gamePath;
  AString gameExeName;  // without ".exe"

  int verType = -1;
  int rowIndex = 0;
  // The selected row of the configuration table; null until it is chosen.
  const StartConfigRow* configRow = nullptr;
  // The row in use, for the windows, which open only once it is chosen.
  const StartConfigRow& Row() const { return *configRow; }

  StartupSettings startupSettings;
  DownloadSettings downloadSettings;

  AString verNo;
  AString gameVersion;     // "VersionNum.bin"; empty: the game is not installed
  AString newGameVersion;  // the published version, from the updater's last version report

  int p2pSwitch = 0;
  int downloadMode = -1;

  // The application object; null where windows run without one.
  InstanceLockOwner* instanceLock = nullptr;

  // All zero until the first game start.
  GameDisplaySettings gameDisplaySettings;
};
