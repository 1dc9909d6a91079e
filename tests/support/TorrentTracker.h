#pragma once
// A BitTorrent tracker on 127.0.0.1 for tests: "/announce" answers the compact list of the
// other peers that announced the same info-hash (all on 127.0.0.1).
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace testing_support {

class TorrentTracker {
 public:
  TorrentTracker();
  ~TorrentTracker();
  TorrentTracker(const TorrentTracker&) = delete;
  TorrentTracker& operator=(const TorrentTracker&) = delete;

  bool Start();
  void Stop();
  // "http://127.0.0.1:port/announce": libtorrent takes a loopback tracker only under this path.
  std::string AnnounceUrl() const;
  // Waits until a peer with this listening port has announced (any torrent).
  bool WaitForPeer(int port, std::chrono::milliseconds bound);
  // Waits until at least n peers are known in all.
  bool WaitForPeers(size_t n, std::chrono::milliseconds bound);

 private:
  std::string announce(const std::string& infoHash, int port, const std::string& event);

  std::unique_ptr<httplib::Server> server_;
  std::thread listener_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, std::set<int>> peers_;  // info-hash -> listening ports
};

}  // namespace testing_support
