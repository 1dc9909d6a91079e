#include "tests/support/TorrentSeeder.h"
#include "tests/support/Eventually.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/session_params.hpp>
#include <libtorrent/settings_pack.hpp>
#include <libtorrent/torrent_info.hpp>

namespace testing_support {

bool MakeTorrent(const std::string& folder, const std::string& trackerUrl,
                 const std::string& torrentFile, int pieceSize, bool padFiles) {
  // libtorrent reports failures such as a missing folder by throwing, so any exception becomes a
  // false result.
  try {
    lt::file_storage files;
    lt::add_files(files, folder);
    lt::create_flags_t flags = lt::create_torrent::v1_only;
    if (padFiles) flags |= lt::create_torrent::canonical_files;
    lt::create_torrent torrent(files, pieceSize, flags);
    torrent.add_tracker(trackerUrl);
    // add_files records paths that begin with the folder's own name, so hashing reads from the
    // parent: folder "/tmp/x/game" holds "game/a.bin", which is read under "/tmp/x".
    lt::set_piece_hashes(torrent, std::filesystem::path(folder).parent_path().string());
    std::vector<char> bytes;
    lt::bencode(std::back_inserter(bytes), torrent.generate());
    std::ofstream out(torrentFile, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream state after the write covers both a file that could not be opened and a short
    // write.
    return static_cast<bool>(out);
  } catch (const std::exception&) {
    return false;
  }
}

int PadFileCount(const std::string& torrentFile) {
  lt::error_code error;
  lt::torrent_info info(torrentFile, error);
  // -1 keeps an unparsable file apart from a torrent that has zero pad entries.
  if (error) return -1;
  int count = 0;
  for (lt::file_index_t i : info.files().file_range()) {
    if (info.files().pad_file_at(i)) ++count;
  }
  return count;
}

namespace {

// A session on 127.0.0.1 only, without any discovery or uTP.
lt::settings_pack LoopbackSettings() {
  lt::settings_pack pack;
  // Port 0 lets the system pick a free port, which port() reads back.
  pack.set_str(lt::settings_pack::listen_interfaces, "127.0.0.1:0");
  pack.set_bool(lt::settings_pack::enable_dht, false);
  pack.set_bool(lt::settings_pack::enable_lsd, false);
  pack.set_bool(lt::settings_pack::enable_upnp, false);
  pack.set_bool(lt::settings_pack::enable_natpmp, false);
  pack.set_bool(lt::settings_pack::enable_outgoing_utp, false);
  pack.set_bool(lt::settings_pack::enable_incoming_utp, false);
  pack.set_bool(lt::settings_pack::allow_multiple_connections_per_ip, true);
  // A one-second reconnect time lets a failed first connection be retried quickly.
  pack.set_int(lt::settings_pack::min_reconnect_time, 1);
  pack.set_int(lt::settings_pack::alert_mask, 0);
  return pack;
}

}  // namespace

TorrentSeeder::TorrentSeeder()
    : session_(std::make_unique<lt::session>(lt::session_params(LoopbackSettings()))) {}

TorrentSeeder::~TorrentSeeder() = default;

bool TorrentSeeder::Seed(const std::string& torrentFile, const std::string& parentFolder) {
  lt::error_code error;
  auto info = std::make_shared<lt::torrent_info>(torrentFile, error);
  if (error) return false;
  lt::add_torrent_params params;
  params.ti = info;
  params.save_path = parentFolder;
  // Seed mode takes the files as complete without checking them first.
  params.flags |= lt::torrent_flags::seed_mode;
  // Clearing auto_managed and paused starts the torrent at once instead of leaving it queued.
  params.flags &= ~(lt::torrent_flags::auto_managed | lt::torrent_flags::paused);
  lt::torrent_handle handle = session_->add_torrent(std::move(params), error);
  if (error) return false;
  // The handles are kept so SetUploadLimit reaches every torrent seeded so far; a torrent seeded
  // later does not inherit an earlier limit.
  torrents_.push_back(handle);
  return true;
}

int TorrentSeeder::port() const { return session_->listen_port(); }

void TorrentSeeder::SetUploadLimit(int bytesPerSecond) {
  for (const lt::torrent_handle& torrent : torrents_) torrent.set_upload_limit(bytesPerSecond);
}

TorrentLeecher::TorrentLeecher()
    : session_(std::make_unique<lt::session>(lt::session_params(LoopbackSettings()))) {}

TorrentLeecher::~TorrentLeecher() = default;

bool TorrentLeecher::Fetch(const std::string& torrentFile, const std::string& saveFolder,
                           int peerPort) {
  lt::error_code error;
  auto info = std::make_shared<lt::torrent_info>(torrentFile, error);
  if (error) return false;
  lt::add_torrent_params params;
  params.ti = info;
  params.save_path = saveFolder;
  params.flags &= ~(lt::torrent_flags::auto_managed | lt::torrent_flags::paused);
  params.peers.emplace_back(boost::asio::ip::make_address("127.0.0.1"),
                            static_cast<unsigned short>(peerPort));
  // Only the most recent handle is kept, so a second Fetch replaces the first torrent as the one
  // PiecesHad reports on.
  torrent_ = session_->add_torrent(std::move(params), error);
  return !error;
}

int TorrentLeecher::PiecesHad() const {
  // This gives 0 before a Fetch has succeeded; num_pieces counts only pieces that have passed
  // their hash check.
  return torrent_.is_valid() ? torrent_.status({}).num_pieces : 0;
}

bool TorrentLeecher::WaitForPieces(int pieces, int timeoutMs) {
  // Polls PiecesHad until the count is reached or timeoutMs runs out, and returns which of the two
  // happened.
  return Eventually([&] { return PiecesHad() >= pieces; }, std::chrono::milliseconds(timeoutMs));
}

}  // namespace testing_support
