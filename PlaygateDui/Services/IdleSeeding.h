#pragma once
// Idle seeding: while the game files are current and the configuration row allows P2P, the
// launcher shares the installed version's game files with other players through the
// BitTorrent library, uploading at 2 MiB/s at most, or not at all while the load watch finds
// the computer busy. The seeding downloader only uploads: it never fetches or writes a file
// in the game folder.
#include "Tabrix/core/AutoString.h"

namespace platform {
class DLBTLibrary;
}

class IdleSeeding {
 public:
  static constexpr int kUploadLimit = 2097152;

  // gameFolder: the game folder in use (ANSI); p2pSwitch: the row's P2P switch. The library
  // outlives the seeding; it is used only when loaded.
  IdleSeeding(platform::DLBTLibrary& library, int p2pSwitch, const char* gameFolder);
  ~IdleSeeding();
  IdleSeeding(const IdleSeeding&) = delete;
  IdleSeeding& operator=(const IdleSeeding&) = delete;

  // Seeds the installed version's files from its torrent ("<game folder>/TtsFile/<version>
  // .Res.torrent"). Nothing when P2P is off or a seeding runs; a torrent that cannot be used
  // is tried again at the next call.
  void StartSeeding(const AString& installedVersion);
  // Releases the seeding downloader.
  void StopSeeding();
  bool IsSeeding() const { return downloader_ != nullptr; }

  // The main window's upload-limit timer: applies the load watch's decision when it changed
  // and logs "LimitUpload=%d".
  void OnUploadLimitTimer();
  // 0 while the upload is limited, otherwise kUploadLimit.
  static int UploadLimit(bool limited) { return limited ? 0 : kUploadLimit; }

 private:
  void ApplyUploadLimit(int limit);

  platform::DLBTLibrary& library_;
  int p2pSwitch_;
  AString gameFolder_;
  void* downloader_ = nullptr;
  bool appliedLimited_ = false;
};
