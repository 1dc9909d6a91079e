#include "platform/torrent/TorrentDownloader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <libtorrent/peer_info.hpp>
#include <libtorrent/torrent_status.hpp>

namespace platform {

namespace {

bool IsCheckingState(lt::torrent_status::state_t state) {
  return state == lt::torrent_status::checking_files ||
         state == lt::torrent_status::checking_resume_data;
}

// A file where one of the torrent's folders belongs.
bool IsFileInTheWay(const std::error_code& error) {
  return error.category() == std::generic_category() && error.value() == ENOTDIR;
}

}  // namespace

std::error_code ToStdError(const lt::error_code& error) {
  if (!error) return {};
  if (error.category() == boost::system::generic_category() ||
      error.category() == boost::system::system_category()) {
    return std::error_code(error.value(), std::generic_category());
  }
  // Other categories keep their text; the number is meaningless outside libtorrent.
  return std::make_error_code(std::errc::io_error);
}

TorrentDownloader::TorrentDownloader(lt::torrent_handle handle,
                                     std::shared_ptr<const lt::torrent_info> info)
    : handle_(std::move(handle)),
      info_(std::move(info)),
      priorities_(static_cast<size_t>(info_->num_files()), lt::default_priority) {}

void TorrentDownloader::Resume() {
  // Auto-management stays off: the session would otherwise pause and resume by itself.
  handle_.unset_flags(lt::torrent_flags::stop_when_ready | lt::torrent_flags::auto_managed);
  handle_.resume();
  handle_.force_reannounce(0, -1, lt::torrent_handle::ignore_min_interval);
}

void TorrentDownloader::Pause() {
  handle_.unset_flags(lt::torrent_flags::auto_managed | lt::torrent_flags::stop_when_ready);
  handle_.pause();
}

void TorrentDownloader::ResumeInError() {
  if (!lastingError_) forcedError_ = 0;
  const lt::torrent_status status = handle_.status({});
  const bool failed = static_cast<bool>(status.errc);
  // An error hit by the check itself leaves libtorrent waiting for a check that no call
  // restarts (force_recheck ignores a torrent in that state): cleared, the torrent would sit
  // "checking" for ever. A file where a folder belongs fails that check again, and a recheck
  // of it was seen to sit in "checking" too, without an error. Both stay in error so that the
  // caller's retries run out.
  if (failed && (status.state == lt::torrent_status::checking_resume_data ||
                 IsFileInTheWay(ToStdError(status.errc)))) {
    return;
  }
  handle_.clear_error();
  // A block whose write failed may already count as had (its piece was hashed from memory):
  // what is on disk is checked again before anything is called finished.
  if (failed) handle_.force_recheck();
  Resume();
}

int TorrentDownloader::FileCount() const { return info_->num_files(); }

bool TorrentDownloader::IsPadFile(int index) const {
  if (index < 0 || index >= FileCount()) return false;
  return info_->orig_files().pad_file_at(lt::file_index_t{index});
}

bool TorrentDownloader::FilePath(int index, std::string* path) const {
  if (index < 0 || index >= FileCount()) return false;
  // The resource server's lists are made on Windows: their keys use '\'.
  *path = info_->orig_files().file_path(lt::file_index_t{index});
  std::replace(path->begin(), path->end(), '/', '\\');
  return true;
}

bool TorrentDownloader::SetFilePriority(int index, int priority) {
  if (index < 0 || index >= FileCount() || priority < 0) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  priorities_[static_cast<size_t>(index)] =
      lt::download_priority_t{static_cast<std::uint8_t>(std::min(priority, 7))};
  return true;
}

std::vector<lt::download_priority_t> TorrentDownloader::Priorities() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return priorities_;
}

void TorrentDownloader::SetDownloadLimit(int bytesPerSecond) {
  downloadLimit_ = bytesPerSecond < 0 ? -1 : bytesPerSecond;
  // libtorrent takes 0 as unlimited.
  handle_.set_download_limit(bytesPerSecond < 0 ? 0 : bytesPerSecond);
}

void TorrentDownloader::SetUploadLimit(int bytesPerSecond) {
  uploadLimit_ = bytesPerSecond < 0 ? -1 : bytesPerSecond;
  // 0 asks for no upload; libtorrent's 0 would lift the limit, one byte a second is its least.
  int applied = bytesPerSecond < 0 ? 0 : (bytesPerSecond == 0 ? 1 : bytesPerSecond);
  handle_.set_upload_limit(applied);
}

bool TorrentDownloader::IsUploadOnly() const {
  return static_cast<bool>(handle_.flags() & lt::torrent_flags::upload_mode);
}

std::error_code TorrentDownloader::Error() const {
  int forced = forcedError_;
  if (forced != 0) return std::error_code(forced, std::generic_category());
  lt::torrent_status status = handle_.status({});
  if (!status.errc) return {};
  return ToStdError(status.errc);
}

int TorrentDownloader::StateOf(const lt::torrent_status& status) const {
  if (forcedError_ != 0 || status.errc) return DLBT_STATE_ERROR;
  if (IsCheckingState(status.state)) return DLBT_STATE_CHECKING;
  if (status.state == lt::torrent_status::seeding) return DLBT_STATE_SEEDING;
  if (status.state == lt::torrent_status::finished || status.is_finished) {
    return DLBT_STATE_FINISHED;
  }
  if (status.flags & lt::torrent_flags::paused) return DLBT_STATE_HELD;
  if (status.state == lt::torrent_status::downloading) return DLBT_STATE_DOWNLOADING;
  return DLBT_STATE_QUEUED;
}

std::int64_t TorrentDownloader::CountWebSeedBytes() {
  std::vector<lt::peer_info> peers;
  handle_.get_peer_info(peers);
  std::lock_guard<std::mutex> lock(mutex_);
  for (const lt::peer_info& peer : peers) {
    if (!(peer.connection_type & (lt::peer_info::web_seed | lt::peer_info::http_seed))) continue;
    std::string key = peer.ip.address().to_string() + ":" + std::to_string(peer.ip.port());
    std::int64_t& seen = webSeedSeen_[key];
    // A smaller count is a new connection to the same seed: it starts from zero.
    webSeedBytes_ += peer.total_download >= seen ? peer.total_download - seen : peer.total_download;
    seen = peer.total_download;
  }
  return webSeedBytes_;
}

void TorrentDownloader::Fill(DLBT_DOWNLOADER_INFO* record) {
  std::memset(record, 0, sizeof(*record));
  lt::torrent_status status = handle_.status({});
  record->state = StateOf(status);
  record->downloadSpeed = static_cast<std::uint32_t>(std::max(status.download_payload_rate, 0));
  record->uploadSpeed = static_cast<std::uint32_t>(std::max(status.upload_payload_rate, 0));
  record->uploaded = status.all_time_upload;
  record->totalSelected = status.total_wanted;
  record->done = status.total_wanted_done;
  record->downloaded = status.all_time_download;
  // Counts may race a little between the two reads; the record never shows more web-seed
  // bytes than bytes downloaded.
  record->webSeedBytes = std::min(CountWebSeedBytes(), record->downloaded);
}

}  // namespace platform
