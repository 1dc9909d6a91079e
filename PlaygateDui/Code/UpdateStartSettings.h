#pragma once
// What one self-update of the launcher is given, and the one place it is built from: the
// configuration row's columns and the running launcher. The main window and the tests build
// their runs here.
#include <cstdint>
#include <string>

#include "Tabrix/core/AutoString.h"
#include "platform/os/system/WinTypes.h"

class StartConfigRow;

struct UpdateStartSettings {
  HWND owner = nullptr;  // receiver of WM_UPDATESTART_REPORT; none posts nothing
  AString musicMd5Url;
  AString musicUrl;
  AString localMusicFile;
  AString launcherVersionUrl;
  AString launcherMd5Url;
  AString launcherPackageUrl;
  AString ownExecutable;     // '/' separators
  AString ownVersion;        // "%d.%d.%d.%d"
  std::string publisherKey;  // 64 lower-case hex digits of the publisher's Ed25519 key
};

// The configuration row's columns a self-update reads, named as the row names them.
struct UpdateStartColumns {
  AString ResourceUrl;
  AString InitiatorPath;
  AString MusicVerPath;
  AString MusicFile;
  AString FileVersionNum;
  AString PacketVerPath;
  AString PacketPath;

  static UpdateStartColumns FromRow(const StartConfigRow& row);
};

// The running launcher: who hears of the run, where it lives and what it is.
struct UpdateStartLauncher {
  HWND owner = nullptr;
  AString folder;      // the launcher's folder; the music lives below it
  AString executable;  // full path
  AString version;
};

// The publisher key this launcher was built with (the build setting MORVANE_PUBLISHER_KEY);
// empty when the build has none, and then the launcher never replaces itself.
const char* BuiltPublisherKey();

// The run takes the build's key (BuiltPublisherKey()) for the packages it accepts.
UpdateStartSettings BuildUpdateStartSettings(const UpdateStartColumns& columns,
                                             const UpdateStartLauncher& launcher);

// Starts a self-update on a thread of its own; its id, 0 when it did not start.
int64_t StartUpdateStartJob(const UpdateStartSettings& settings);
