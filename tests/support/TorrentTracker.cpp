#include "tests/support/TorrentTracker.h"

#include <httplib.h>

namespace testing_support {

TorrentTracker::TorrentTracker() : server_(new httplib::Server) {}

TorrentTracker::~TorrentTracker() { Stop(); }

bool TorrentTracker::Start() {
  server_->Get("/announce", [this](const httplib::Request& request, httplib::Response& response) {
    // A missing or non-numeric port parses as 0, which announce never records.
    int port = std::atoi(request.get_param_value("port").c_str());
    std::string body =
        announce(request.get_param_value("info_hash"), port, request.get_param_value("event"));
    response.set_content(body, "text/plain");
  });
  // Answers at once, as a real tracker does: see LocalHttpServer.
  server_->set_tcp_nodelay(true);
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) return false;
  // The thread runs until server_->stop() is called, and it uses this, so Stop must join it before
  // destruction.
  listener_ = std::thread([this] { server_->listen_after_bind(); });
  return true;
}

void TorrentTracker::Stop() {
  // Stop does nothing if the tracker was never started or has already stopped, so calling it twice
  // is harmless.
  if (!listener_.joinable()) return;
  server_->stop();
  listener_.join();
}

std::string TorrentTracker::AnnounceUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/announce";
}

std::string TorrentTracker::announce(const std::string& infoHash, int port,
                                     const std::string& event) {
  std::string compact;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::set<int>& ports = peers_[infoHash];
    if (event == "stopped") {
      ports.erase(port);
    } else if (port > 0 && port < 65536) {
      ports.insert(port);
    }
    for (int other : ports) {
      // The announcing peer is left out of its own list.
      if (other == port) continue;
      // Each compact entry is 6 bytes: the IPv4 address, then the port big-endian. For example,
      // port 6881 (0x1AE1) becomes bytes 0x1A and 0xE1.
      const char peer[6] = {
          127, 0, 0, 1, static_cast<char>(other >> 8), static_cast<char>(other & 0xff)};
      compact.append(peer, sizeof(peer));
    }
    changed_.notify_all();
  }
  // The bencoded dictionary keeps its keys sorted. An interval of 1 makes clients re-announce
  // every second. The peer bytes are length-prefixed, so two peers give "12:".
  return "d8:completei0e10:incompletei0e8:intervali1e12:min intervali1e5:peers" +
         std::to_string(compact.size()) + ":" + compact + "e";
}

bool TorrentTracker::WaitForPeer(int port, std::chrono::milliseconds bound) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, bound, [&] {
    for (const auto& torrent : peers_) {
      if (torrent.second.count(port)) return true;
    }
    return false;
  });
}

bool TorrentTracker::WaitForPeers(size_t n, std::chrono::milliseconds bound) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, bound, [&] {
    size_t known = 0;
    // A port announced under two info-hashes counts twice.
    for (const auto& torrent : peers_) known += torrent.second.size();
    return known >= n;
  });
}

}  // namespace testing_support
