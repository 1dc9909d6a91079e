#pragma once
// One torrent of the kernel's session as the library's downloader: collected file
// priorities, limits, the web-seed byte count and the information record.
// Internal to platform/: system code and tools never include it (scripts/check-layers.sh).
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include <libtorrent/download_priority.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_info.hpp>

#include "platform/torrent/DLBTDownloader.h"

namespace platform {

class TorrentDownloader {
 public:
  TorrentDownloader(lt::torrent_handle handle, std::shared_ptr<const lt::torrent_info> info);

  const lt::torrent_handle& handle() const { return handle_; }
  const lt::torrent_info& info() const { return *info_; }

  void Resume();
  void Pause();
  void ResumeInError();

  int FileCount() const;
  bool IsPadFile(int index) const;
  // The torrent's own path of the file with '\' joins, UTF-8; false for a bad index.
  bool FilePath(int index, std::string* path) const;
  bool SetFilePriority(int index, int priority);
  // The collected priorities, to hand to the session.
  std::vector<lt::download_priority_t> Priorities() const;

  void SetDownloadLimit(int bytesPerSecond);
  void SetUploadLimit(int bytesPerSecond);
  void SetMaxSessionPerHttp(int count) { maxSessionPerHttp_ = count; }
  int downloadLimit() const { return downloadLimit_; }
  int uploadLimit() const { return uploadLimit_; }
  bool IsUploadOnly() const;
  int maxSessionPerHttp() const { return maxSessionPerHttp_; }

  void Fill(DLBT_DOWNLOADER_INFO* record);
  // The error that puts the downloader in state 8, empty when none.
  std::error_code Error() const;
  // lasting: ResumeInError does not clear it (a cause that does not go away).
  void ForceError(int errorNumber, bool lasting = false) {
    forcedError_ = errorNumber;
    lastingError_ = lasting;
  }

  // Alert counts, raised by the kernel's alert thread.
  std::atomic<std::uint64_t> flushes{0};
  std::atomic<std::uint64_t> prioritised{0};
  std::atomic<std::uint64_t> changes{0};      // state, finish and error alerts
  std::atomic<std::uint64_t> changesSeen{0};  // changes when the waiter last looked

 private:
  int StateOf(const lt::torrent_status& status) const;
  // Adds the growth of every web-seed connection's payload since the last look.
  std::int64_t CountWebSeedBytes();

  lt::torrent_handle handle_;
  std::shared_ptr<const lt::torrent_info> info_;
  std::atomic<int> downloadLimit_{-1};
  std::atomic<int> uploadLimit_{-1};
  std::atomic<int> maxSessionPerHttp_{0};
  std::atomic<int> forcedError_{0};
  std::atomic<bool> lastingError_{false};

  mutable std::mutex mutex_;
  std::vector<lt::download_priority_t> priorities_;
  std::map<std::string, std::int64_t> webSeedSeen_;  // connection -> payload last seen
  std::int64_t webSeedBytes_ = 0;
};

// libtorrent's error (a boost code) as a standard one of the same number and kind.
std::error_code ToStdError(const lt::error_code& error);

}  // namespace platform
