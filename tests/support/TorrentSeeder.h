#pragma once
// Torrents and a seeding peer for tests: torrents are made from a folder (v1 only, the folder
// as the torrent's top folder), and a libtorrent session on 127.0.0.1 seeds them.
#include <memory>
#include <string>
#include <vector>

#include <libtorrent/torrent_handle.hpp>

namespace libtorrent {
struct session;
}

namespace testing_support {

// Writes the torrent of the folder (its name becomes the torrent's name) to torrentFile.
// padFiles: files in canonical order, each padded to a piece boundary with a pad entry.
bool MakeTorrent(const std::string& folder, const std::string& trackerUrl,
                 const std::string& torrentFile, int pieceSize = 16 * 1024, bool padFiles = false);
// The torrent's pad entries; -1 when it does not parse.
int PadFileCount(const std::string& torrentFile);

class TorrentSeeder {
 public:
  TorrentSeeder();
  ~TorrentSeeder();
  TorrentSeeder(const TorrentSeeder&) = delete;
  TorrentSeeder& operator=(const TorrentSeeder&) = delete;

  // Seeds the torrent whose top folder lies in parentFolder; false when it cannot.
  bool Seed(const std::string& torrentFile, const std::string& parentFolder);
  int port() const;
  // Bytes per second each seeded torrent sends (loopback peers are exempt from the
  // session's own limits); 0 lifts it.
  void SetUploadLimit(int bytesPerSecond);

 private:
  std::unique_ptr<libtorrent::session> session_;
  std::vector<libtorrent::torrent_handle> torrents_;
};

// A peer on 127.0.0.1 that fetches one torrent from a given peer's port.
class TorrentLeecher {
 public:
  TorrentLeecher();
  ~TorrentLeecher();
  TorrentLeecher(const TorrentLeecher&) = delete;
  TorrentLeecher& operator=(const TorrentLeecher&) = delete;

  // Starts fetching the torrent into saveFolder (its top folder inside) from that peer.
  bool Fetch(const std::string& torrentFile, const std::string& saveFolder, int peerPort);
  // Until at least that many pieces are had and verified, or the bound passes.
  bool WaitForPieces(int pieces, int timeoutMs);
  int PiecesHad() const;

 private:
  std::unique_ptr<libtorrent::session> session_;
  libtorrent::torrent_handle torrent_;
};

}  // namespace testing_support
