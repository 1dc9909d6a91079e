#include "platform/torrent/TorrentKernel.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/peer_class.hpp>
#include <libtorrent/session_params.hpp>
#include <libtorrent/settings_pack.hpp>

namespace platform {

namespace {

constexpr auto kFlushBound = std::chrono::seconds(10);
constexpr auto kPriorityBound = std::chrono::seconds(10);

// Whether nothing listens on the TCP port yet (all IPv4 addresses).
bool PortIsFree(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return free;
}

int FirstFreePort(int first, int last) {
  if (first <= 0 || last < first) return 0;
  for (int port = first; port <= last && port <= 65535; ++port) {
    if (PortIsFree(port)) return port;
  }
  return 0;  // the system picks one rather than no kernel at all
}

// libtorrent's peer-class limits take 0 as unlimited; an upload of 0 means none at all.
int ClassDownloadLimit(int bytes) { return bytes > 0 ? bytes : 0; }
int ClassUploadLimit(int bytes) { return bytes < 0 ? 0 : (bytes == 0 ? 1 : bytes); }

}  // namespace

TorrentKernel& TorrentKernel::Instance() {
  static TorrentKernel* kernel = new TorrentKernel();  // lives until the process ends
  return *kernel;
}

lt::settings_pack TorrentKernel::Settings(int port) const {
  lt::settings_pack pack;
  pack.set_int(lt::settings_pack::alert_mask, lt::alert_category::error |
                                                  lt::alert_category::storage |
                                                  lt::alert_category::status);
  // Peers are redialled at once after a resume.
  pack.set_int(lt::settings_pack::min_reconnect_time, 1);
  // Limits count what is sent, not libtorrent's guess of TCP/IP overhead: that guess grows
  // with the download (an ACK per 1460 bytes received), and under the updater's upload limit
  // a fast download used it all up, so no request went out and the download stalled for
  // seconds at a time.
  pack.set_bool(lt::settings_pack::rate_limit_ip_overhead, false);
  pack.set_bool(lt::settings_pack::enable_dht, false);
  if (loopbackOnly_) {
    pack.set_str(lt::settings_pack::listen_interfaces, "127.0.0.1:0");
    pack.set_bool(lt::settings_pack::enable_lsd, false);
    pack.set_bool(lt::settings_pack::enable_upnp, false);
    pack.set_bool(lt::settings_pack::enable_natpmp, false);
    pack.set_bool(lt::settings_pack::enable_outgoing_utp, false);
    pack.set_bool(lt::settings_pack::enable_incoming_utp, false);
    pack.set_bool(lt::settings_pack::allow_multiple_connections_per_ip, true);
    pack.set_int(lt::settings_pack::auto_manage_interval, 1);
  } else {
    std::string p = std::to_string(port);
    pack.set_str(lt::settings_pack::listen_interfaces, "0.0.0.0:" + p + ",[::]:" + p);
  }
  return pack;
}

bool TorrentKernel::Startup(int firstPort, int lastPort) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (session_) return true;
  int port = loopbackOnly_ ? 0 : FirstFreePort(firstPort, lastPort);
  try {
    session_ = std::make_unique<lt::session>(lt::session_params(Settings(port)));
    applyLocalLimits();  // a limit set before the start holds too
    stopping_ = false;
    alertThread_ = std::thread([this] { TakeAlerts(); });
  } catch (const std::exception&) {
    session_.reset();
    return false;
  }
  return true;
}

void TorrentKernel::StartDht() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!session_ || loopbackOnly_) return;
  lt::settings_pack pack;
  pack.set_bool(lt::settings_pack::enable_dht, true);
  session_->apply_settings(std::move(pack));
}

void TorrentKernel::Shutdown() {
  std::unique_ptr<lt::session> session;
  std::map<void*, std::shared_ptr<TorrentDownloader>> downloaders;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!session_) return;
    stopping_ = true;
    downloaders.swap(downloaders_);
  }
  alertThread_.join();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    session = std::move(session_);
  }
  downloaders.clear();
  session.reset();  // waits for libtorrent's own threads
}

bool TorrentKernel::running() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return session_ != nullptr;
}

int TorrentKernel::ListenPort() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return session_ ? session_->listen_port() : 0;
}

void TorrentKernel::SetLocalNetworkLimit(bool on, int download, int upload) {
  std::lock_guard<std::mutex> lock(mutex_);
  localDownload_ = on && download >= 0 ? download : -1;
  localUpload_ = on && upload >= 0 ? upload : -1;
  applyLocalLimits();
}

void TorrentKernel::applyLocalLimits() {
  if (!session_) return;
  lt::peer_class_info local = session_->get_peer_class(lt::session::local_peer_class_id);
  local.download_limit = ClassDownloadLimit(localDownload_);
  local.upload_limit = ClassUploadLimit(localUpload_);
  session_->set_peer_class(lt::session::local_peer_class_id, local);
}

void TorrentKernel::LocalNetworkLimit(int* download, int* upload) const {
  std::lock_guard<std::mutex> lock(mutex_);
  *download = localDownload_;
  *upload = localUpload_;
}

void* TorrentKernel::Add(const TorrentAddRequest& request) {
  lt::error_code error;
  auto info = std::make_shared<lt::torrent_info>(request.torrentFile, error);
  if (error) return nullptr;

  lt::add_torrent_params params;
  params.save_path = request.target;
  // The target stands for the torrent's top folder: files land below it directly, and the
  // part file of unselected pieces stays inside it too.
  const lt::file_storage& files = info->orig_files();
  for (lt::file_index_t i : files.file_range()) {
    if (files.pad_file_at(i)) continue;
    std::string path = files.file_path(i);
    size_t slash = path.find('/');
    if (slash != std::string::npos) params.renamed_files[i] = path.substr(slash + 1);
  }
  // Not auto-managed: the session would resume a paused torrent by itself. A held torrent
  // is added running so that it checks its data, and stops once ready.
  params.flags &= ~(lt::torrent_flags::auto_managed | lt::torrent_flags::paused);
  if (!request.runAtOnce) params.flags |= lt::torrent_flags::stop_when_ready;
  // Without auto-management libtorrent never takes the torrent out of upload mode by itself.
  if (request.uploadOnly) params.flags |= lt::torrent_flags::upload_mode;
  params.ti = info;

  std::lock_guard<std::mutex> lock(mutex_);
  if (!session_) return nullptr;
  for (const auto& live : downloaders_) {
    // Two downloaders over one torrent would remove it under each other.
    if (live.second->info().info_hashes() == info->info_hashes()) return nullptr;
  }
  lt::torrent_handle handle = session_->add_torrent(std::move(params), error);
  if (error || !handle.is_valid()) return nullptr;
  auto downloader = std::make_shared<TorrentDownloader>(handle, info);
  void* key = downloader.get();
  downloaders_.emplace(key, std::move(downloader));
  return key;
}

std::shared_ptr<TorrentDownloader> TorrentKernel::Find(void* handle) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = downloaders_.find(handle);
  return it == downloaders_.end() ? nullptr : it->second;
}

bool TorrentKernel::Release(void* handle, bool flush) {
  std::shared_ptr<TorrentDownloader> downloader = Find(handle);
  if (!downloader) return false;
  if (flush) {
    // Verification and the move read the files next: they must be complete on disk.
    std::uint64_t before = downloader->flushes;
    downloader->handle().flush_cache();
    WaitFor([&] { return downloader->flushes > before; }, kFlushBound);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (downloaders_.erase(handle) == 0 || !session_) return false;
  session_->remove_torrent(downloader->handle());
  return true;
}

int TorrentKernel::LiveCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(downloaders_.size());
}

void* TorrentKernel::AnyHandle() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return downloaders_.empty() ? nullptr : downloaders_.begin()->first;
}

bool TorrentKernel::ApplyPriorities(TorrentDownloader& downloader) {
  std::vector<lt::download_priority_t> wanted = downloader.Priorities();
  const lt::torrent_handle& handle = downloader.handle();
  if (handle.get_file_priorities() == wanted) return true;
  std::uint64_t before = downloader.prioritised;
  handle.prioritize_files(wanted);
  if (WaitFor([&] { return downloader.prioritised > before; }, kPriorityBound)) return true;
  return handle.get_file_priorities() == wanted;
}

bool TorrentKernel::WaitForChange(TorrentDownloader& downloader, std::chrono::milliseconds bound) {
  // Only the count the wait saw is marked seen: a change after it is reported by the next call.
  const auto seen = downloader.changesSeen.load();
  auto now = seen;
  const bool changed = WaitFor(
      [&] {
        now = downloader.changes.load();
        return now != seen;
      },
      bound);
  downloader.changesSeen.store(now);
  return changed;
}

bool TorrentKernel::WaitFor(const std::function<bool()>& done, std::chrono::milliseconds bound) {
  std::unique_lock<std::mutex> lock(mutex_);
  return alerted_.wait_for(lock, bound, done);
}

void TorrentKernel::TakeAlerts() {
  lt::session* session = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    session = session_.get();
  }
  std::vector<lt::alert*> alerts;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return;
    }
    session->wait_for_alert(std::chrono::milliseconds(200));
    session->pop_alerts(&alerts);
    std::lock_guard<std::mutex> lock(mutex_);
    for (lt::alert* alert : alerts) {
      auto* flushed = lt::alert_cast<lt::cache_flushed_alert>(alert);
      auto* prioritised = lt::alert_cast<lt::file_prio_alert>(alert);
      // What a waiting updater acts on: the checked data, the end of the download, errors.
      const bool changed = lt::alert_cast<lt::state_changed_alert>(alert) != nullptr ||
                           lt::alert_cast<lt::torrent_finished_alert>(alert) != nullptr ||
                           lt::alert_cast<lt::torrent_error_alert>(alert) != nullptr ||
                           lt::alert_cast<lt::file_error_alert>(alert) != nullptr ||
                           lt::alert_cast<lt::torrent_checked_alert>(alert) != nullptr ||
                           lt::alert_cast<lt::torrent_paused_alert>(alert) != nullptr;
      if (!flushed && !prioritised && !changed) continue;
      auto* torrentAlert = static_cast<lt::torrent_alert*>(alert);
      for (const auto& live : downloaders_) {
        if (live.second->handle() != torrentAlert->handle) continue;
        if (flushed) ++live.second->flushes;
        else if (prioritised) ++live.second->prioritised;
        else ++live.second->changes;
      }
    }
    alerted_.notify_all();
  }
}

}  // namespace platform
