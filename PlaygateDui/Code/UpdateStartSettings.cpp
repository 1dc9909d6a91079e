/*
 * Copies the self-update columns out of a configuration row and joins them with the running
 * launcher's window, folder, executable and version into the URLs and paths of one self-update.
 */
#include "PlaygateDui/Code/UpdateStartSettings.h"

#include "Common/settings/StartConfig.h"

UpdateStartColumns UpdateStartColumns::FromRow(const StartConfigRow& row) {
  UpdateStartColumns columns;
  columns.ResourceUrl = row.GetResourceUrl();
  columns.InitiatorPath = row.GetInitiatorPath();
  columns.MusicVerPath = row.GetMusicVerPath();
  columns.MusicFile = row.GetMusicFile();
  columns.FileVersionNum = row.GetFileVersionNum();
  columns.PacketVerPath = row.GetPacketVerPath();
  columns.PacketPath = row.GetPacketPath();
  return columns;
}

// Fixed at compile time: every settings object built below carries this same key text.
const char* BuiltPublisherKey() { return MORVANE_PUBLISHER_KEY; }

UpdateStartSettings BuildUpdateStartSettings(const UpdateStartColumns& columns,
                                             const UpdateStartLauncher& launcher) {
  // Each server file is ResourceUrl/InitiatorPath/name, joined as given: "a", "b" and "c" give
  // "a/b/c"; no separator is trimmed, so a column ending in '/' yields a doubled one.
  const auto initiatorUrl = [&columns](const AString& name) {
    AString url;
    url.Format("%s/%s/%s", columns.ResourceUrl.c_str(), columns.InitiatorPath.c_str(),
               name.c_str());
    return url;
  };
  UpdateStartSettings s;
  s.owner = launcher.owner;
  s.musicMd5Url = initiatorUrl(columns.MusicVerPath);
  s.musicUrl = initiatorUrl(columns.MusicFile);
  // The local music path is fixed below the launcher's folder; the row's MusicFile only names what
  // is fetched.
  s.localMusicFile.Format("%s/Resources/MusicTemp.mp3", launcher.folder.c_str());
  s.launcherVersionUrl = initiatorUrl(columns.FileVersionNum);
  s.launcherMd5Url = initiatorUrl(columns.PacketVerPath);
  s.launcherPackageUrl = initiatorUrl(columns.PacketPath);
  s.ownExecutable = launcher.executable;
  s.ownVersion = launcher.version;
  s.publisherKey = BuiltPublisherKey();
  return s;
}
