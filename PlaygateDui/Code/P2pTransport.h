#pragma once
// The game updater's BitTorrent transport: the published version's torrent, one downloader of
// the loaded BitTorrent module fetching only the listed files (from peers and the resource
// server as web seed), then a check of every file against the list before anything is moved
// into the game folder. Without a torrent or a downloader the HTTP transport takes over, and
// it fetches what the peers sent wrong.
// Internal to PlaygateDui/Code/: windows and tools include its face (see UpdateEngine.h).
#include <cstdint>
#include <string>

#include "PlaygateDui/Code/UpdateRun.h"
#include "Tabrix/nicedata/pbVersionInfo.pb.h"

class HttpTransport;
namespace platform {
class DLBTLibrary;
}

class P2pTransport {
 public:
  // library: the loaded module with its kernel started; null makes every download go over
  // HTTP.
  P2pTransport(UpdateRun& run, HttpTransport& http, const platform::DLBTLibrary* library)
      : mRun(run), mHttp(http), mLibrary(library) {}

  // Downloads the files into the target folder (below the game folder, or the game folder)
  // and moves them into the game folder.
  bool Download(const pb::VersionInfoList& files, const std::string& targetFolder);

  // Holds the downloader while the run is paused; false when the run was stopped meanwhile
  // (the caller releases the downloader).
  bool WaitWhilePaused(void* downloader);

 private:
  class Session;

  UpdateRun& mRun;
  HttpTransport& mHttp;
  const platform::DLBTLibrary* mLibrary;
  int32_t mAppliedSpeedLimit = 0;  // last limit handed to the downloader
};
