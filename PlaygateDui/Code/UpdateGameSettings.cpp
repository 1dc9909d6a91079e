/*
 * Builds the updater's settings in three steps. FromRow copies the start-config row's server
 * roots, folders, version names and P2P switch into a plain struct, Read takes the download mode
 * and speed limit from the user's option file, and BuildUpdateGameSettings merges both with the
 * per-run start values. The server and local module lists come from one column, while the local
 * file list is always Version.pb.
 */
#include "PlaygateDui/Code/UpdateGameSettings.h"

#include "Common/settings/OptSetFile.h"
#include "Common/settings/StartConfig.h"

UpdateGameColumns UpdateGameColumns::FromRow(const StartConfigRow& row) {
  UpdateGameColumns columns;
  columns.ResourceUrl = row.GetResourceUrl();
  columns.GameVerRootUrl = row.GetGameVerRootUrl();
  columns.VersionPath = row.GetVersionPath();
  columns.TorrentsPath = row.GetTorrentsPath();
  columns.GamePath = row.GetGamePath();
  columns.VersionNo = row.GetVersionNo();
  columns.VersionList = row.GetVersionList();
  columns.VersionFile = row.GetVersionFile();
  columns.DownModeUseP2P = row.GetDownModeUseP2P();
  return columns;
}

UpdateGameUserSettings UpdateGameUserSettings::Read(OptSetFile& settingsFile) {
  UpdateGameUserSettings user;
  user.downloadMode = settingsFile.GetDlModeType();
  DownloadSettings download;
  settingsFile.GetDownloadSettings(download);
  // A switched-off limit is stored as -1, which applySpeedLimit passes to the library for both
  // shares; switched on at 500 KB/s it is stored as 500.
  user.speedLimit = download.speedLimitOn != 0 ? download.speedLimitKBps : -1;
  return user;
}

UpdateGameSettings BuildUpdateGameSettings(const UpdateGameColumns& columns,
                                           const UpdateGameUserSettings& user,
                                           const UpdateGameStart& start) {
  UpdateGameSettings s;
  s.owner = start.owner;
  s.primaryRoot = columns.ResourceUrl;
  s.backupRoot = columns.GameVerRootUrl;
  s.versionFolder = columns.VersionPath;
  s.torrentFolder = columns.TorrentsPath;
  s.gameFileFolder = columns.GamePath;
  s.versionFileName = columns.VersionNo;
  s.gameFolder = start.gameFolder;
  s.serverModuleList = columns.VersionList;
  s.localModuleList = columns.VersionList;
  s.serverFileList = columns.VersionFile;
  s.localFileList = "Version.pb";
  s.repair = start.repair;
  s.p2pAllowed = columns.DownModeUseP2P;
  s.downloadMode = user.downloadMode;
  s.speedLimit = user.speedLimit;
  s.operation = start.operation;
  s.installationGameFolder = start.installationGameFolder;
  s.torrentLibrary = start.torrentLibrary;
  return s;
}
