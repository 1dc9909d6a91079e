#pragma once
// The library's kernel: one libtorrent session per process, the live downloaders by handle,
// and the thread that takes the session's alerts so that calls can wait for one (bounded).
// Internal to platform/: system code and tools never include it (scripts/check-layers.sh).
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <libtorrent/session.hpp>

#include "platform/torrent/TorrentDownloader.h"

namespace platform {

struct TorrentAddRequest {
  std::string torrentFile;  // system path
  std::string target;       // system path: save folder + top-folder name
  bool runAtOnce = false;
  // Checks the data on disk and uploads what it has; never requests a piece or writes a file.
  bool uploadOnly = false;
};

class TorrentKernel {
 public:
  static TorrentKernel& Instance();

  void SetLoopbackOnly(bool on) { loopbackOnly_ = on; }
  bool Startup(int firstPort, int lastPort);
  void StartDht();
  void Shutdown();
  bool running() const;
  int ListenPort() const;

  // Negative or off: unlimited. The applied values are kept for the tests.
  void SetLocalNetworkLimit(bool on, int download, int upload);
  void LocalNetworkLimit(int* download, int* upload) const;

  // The new downloader's handle, null on failure.
  void* Add(const TorrentAddRequest& request);
  std::shared_ptr<TorrentDownloader> Find(void* handle) const;
  // flush: waits (bounded) until the files are written out before removing the torrent.
  bool Release(void* handle, bool flush);
  int LiveCount() const;
  // Any live downloader's handle, null when there is none (tests).
  void* AnyHandle() const;

  // Applies the downloader's collected priorities; true once libtorrent reports them.
  bool ApplyPriorities(TorrentDownloader& downloader);
  // True when the downloader's state changed since the last call, waiting up to bound.
  bool WaitForChange(TorrentDownloader& downloader, std::chrono::milliseconds bound);

 private:
  TorrentKernel() = default;
  lt::settings_pack Settings(int port) const;
  // Under mutex_.
  void applyLocalLimits();
  void TakeAlerts();
  // Waits until done() holds or the bound passes; the alert thread signals changes.
  bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds bound);

  bool loopbackOnly_ = false;
  mutable std::mutex mutex_;
  std::condition_variable alerted_;
  std::unique_ptr<lt::session> session_;
  std::thread alertThread_;
  bool stopping_ = false;
  std::map<void*, std::shared_ptr<TorrentDownloader>> downloaders_;
  int localDownload_ = -1;
  int localUpload_ = -1;
};

}  // namespace platform
