#pragma once
// What one game update is given, and the one place it is built from: the configuration
// row's columns, the user's settings files and the start of the run. The main window, the
// game-update driver and the tests all build their runs here.
#include <cstdint>
#include <string>

#include "Tabrix/core/AutoString.h"
#include "platform/os/system/WinTypes.h"

class OptSetFile;
class StartConfigRow;
namespace platform {
class DLBTLibrary;
}

enum UpdateOperation { UpdateCheckOnly = 1, UpdateUpdate = 2, UpdateCheckThenPlay = 3 };
enum DownloadTransport { TransportHttp = 1, TransportP2p = 2 };

struct UpdateGameSettings {
  HWND owner = nullptr;
  AString primaryRoot;      // ResourceUrl
  AString backupRoot;       // GameVerRootUrl
  AString versionFolder;    // VersionPath
  AString torrentFolder;    // TorrentsPath
  AString gameFileFolder;   // GamePath
  AString versionFileName;  // VersionNo
  AString gameFolder;
  AString serverModuleList;  // VersionList
  AString localModuleList;   // VersionList
  AString serverFileList;    // VersionFile
  AString localFileList = "Version.pb";
  bool repair = false;
  int32_t p2pAllowed = 0;    // DownModeUseP2P
  int32_t downloadMode = 0;  // "dlmode.ini" type
  int32_t speedLimit = -1;   // KB/s, -1 for none
  int32_t operation = UpdateUpdate;
  // The game folder is the one an installation of ours holds (its LocalPath beside the
  // launcher): whatever stands in it is the game's, though no version was committed there.
  bool installationGameFolder = false;
  // The BitTorrent module with its kernel started (StartTorrentKernel); without one no
  // downloader can be made and the BitTorrent transport falls back to HTTP.
  const platform::DLBTLibrary* torrentLibrary = nullptr;
};

// The configuration row's columns an update reads, named as the row names them.
struct UpdateGameColumns {
  AString ResourceUrl;
  AString GameVerRootUrl;
  AString VersionPath;
  AString TorrentsPath;
  AString GamePath;
  AString VersionNo;
  AString VersionList;
  AString VersionFile;
  int32_t DownModeUseP2P = 0;

  static UpdateGameColumns FromRow(const StartConfigRow& row);
};

// What the user's settings files add to a run.
struct UpdateGameUserSettings {
  int32_t downloadMode = 0;  // the "dlmode.ini" type
  int32_t speedLimit = -1;   // the configured KB/s when the limit is switched on, else -1

  static UpdateGameUserSettings Read(OptSetFile& settingsFile);
};

// The start of one run: who hears of it, where the game lives and what is asked.
struct UpdateGameStart {
  HWND owner = nullptr;
  AString gameFolder;
  int32_t operation = UpdateUpdate;
  bool repair = false;
  bool installationGameFolder = false;  // as in UpdateGameSettings
  const platform::DLBTLibrary* torrentLibrary = nullptr;
};

UpdateGameSettings BuildUpdateGameSettings(const UpdateGameColumns& columns,
                                           const UpdateGameUserSettings& user,
                                           const UpdateGameStart& start);

// Starts a game update on a thread of its own; its id, 0 when it did not start. A
// finishedMessage other than 0 is posted to the owner once the run has ended, after all its
// reports, for drivers that wait for the end.
int64_t StartUpdateGameJob(const UpdateGameSettings& settings, UINT finishedMessage = 0);
// The log text of the failure that ended the run of that id (empty when none did, or for an id
// that is no game update); read it once the error report has arrived or the run has finished.
std::string UpdateGameLastFailure(int64_t id);
// Test seam: called on the updater's thread as a run passes each named step ("check",
// "verify", "download", "placed", "committed", "cleanup"); none is set in the programs.
void SetUpdateGamePhaseHook(void (*hook)(const char* phase));
