// Times the game updater's BitTorrent download beside aria2c, both fetching the same payload
// from one libtorrent seeder on 127.0.0.1. Prints each round and the medians of three:
// the whole update by game-update (torrent, download, verification, move, commit), the
// module's download alone, and aria2c. Usage: p2p_download_timing [MiB] (default 1024). It
// works in a fresh folder, removed at the end.
#include <sys/wait.h>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "benchmarks/TimingProgram.h"
#include "platform/torrent/DLBTLibrary.h"
#include "platform/torrent/DLBTTestAccess.h"
#include "tests/support/GamePublisher.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TorrentSeeder.h"
#include "tests/support/TorrentTracker.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing_support::PublishedFile;
using testing_support::PublishedModule;

constexpr int kRounds = 3;
constexpr size_t kFileBytes = 16u << 20;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string Payload(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  uint64_t x = 0x9e3779b97f4a7c15ull * (seed + 1);
  for (size_t i = 0; i + 8 <= size; i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::memcpy(&bytes[i], &x, 8);
  }
  return bytes;
}

// Seconds until the program ends with status 0, its output dropped; negative otherwise.
double TimeProgram(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Seconds(start) : -1;
}

// Seconds for one whole BitTorrent update by game-update into a fresh game folder (torrent,
// download, verification, move, commit); negative when it failed.
double TimeUpdate(const std::string& root, const std::string& game) {
  fs::remove_all(game);
  // An installed older version: no experience list is asked for, every file is new.
  fs::create_directories(game + "/VersionFile");
  std::FILE* installed = std::fopen((game + "/VersionFile/VersionNum.bin").c_str(), "wb");
  std::fputs("0", installed);
  std::fclose(installed);
  const double seconds = TimeProgram({GAME_UPDATE_PATH, "--root", root, "--game-folder", game,
                                      "--DownModeUseP2P", "1",
                                      // peers only, as aria2c
                                      "--dlmode", "1", "--bittorrent", "--bt-module",
                                      DLBT_MODULE_PATH, "--bt-loopback-only"});
  std::FILE* version = std::fopen((game + "/VersionFile/VersionNum.bin").c_str(), "rb");
  const bool done = version != nullptr && std::fgetc(version) == '1';
  if (version != nullptr) std::fclose(version);
  return done ? seconds : -1;
}

// Seconds for the module alone: make a downloader, resume it, wait until it is finished.
double TimeModule(const platform::DLBTLibrary& lib, const std::string& torrent,
                  const std::string& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::u16string torrent16(torrent.begin(), torrent.end());
  const std::u16string folder16(folder.begin(), folder.end());
  const auto start = Clock::now();
  void* h = lib.Downloader_Initialize(torrent16.c_str(), folder16.c_str(), u"", 1, 1, 0, nullptr,
                                      u"Res", 0, 0);
  if (h == nullptr) return -1;
  DLBT_DOWNLOADER_INFO info{};
  while (lib.GetDownloaderInfo(h, &info) == 0 && info.state <= 1) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  lib.Downloader_Resume(h);
  while (lib.GetDownloaderInfo(h, &info) == 0 && info.state != 5 && info.state != 6 &&
         info.state != 8) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  lib.Downloader_Release(h, 1);
  return info.state == 8 ? -1 : Seconds(start);
}

double TimeAria2(const std::string& torrent, const std::string& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::vector<std::string> args = {"aria2c",
                                   "--seed-time=0",
                                   "--enable-dht=false",
                                   "--enable-dht6=false",
                                   "--bt-enable-lpd=false",
                                   "--enable-peer-exchange=false",
                                   "--file-allocation=none",
                                   "--console-log-level=error",
                                   "--summary-interval=0",
                                   "--quiet=true",
                                   "-d",
                                   folder,
                                   torrent};
  return TimeProgram(std::move(args));
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kProgram = "p2p_download_timing";
  if (timing::AsksForHelp(argc, argv)) {
    std::printf("usage: %s [MiB]\n"
                "Seeds MiB of data (default 1,024) on a loopback peer and downloads it %d times\n"
                "with game-update, with the BitTorrent module alone and with aria2c.\n",
                kProgram, kRounds);
    return 0;
  }
  unsigned long long mebibytes = 1024;
  if (argc > 2) {
    std::fprintf(stderr, "%s: one argument at most (see --help)\n", kProgram);
    return 2;
  }
  if (argc == 2 && !timing::ParseNumber(kProgram, "MiB", argv[1], 1, 1 << 20, &mebibytes))
    return 2;
  timing::WorkFolder workFolder(kProgram);
  if (!workFolder.ok()) return 1;
  const fs::path work = workFolder.path();
  const std::string seedFolder = (work / "seed").string();
  const std::string torrent = (work / "1.Res.torrent").string();

  testing_support::LocalHttpServer server;
  testing_support::TorrentTracker tracker;
  if (!server.Start() || !tracker.Start()) return 1;
  PublishedModule module{"Base", "1", {}, false};
  for (size_t i = 0; i * kFileBytes < mebibytes << 20; ++i) {
    const std::string path = "data\\f" + std::to_string(i) + ".pak";
    module.files.push_back(PublishedFile{path, Payload(kFileBytes, static_cast<unsigned>(i)), "", ""});
    const fs::path local = fs::path(seedFolder) / "1.Res" / "data" / ("f" + std::to_string(i) + ".pak");
    fs::create_directories(local.parent_path());
    std::FILE* out = std::fopen(local.c_str(), "wb");
    std::fwrite(module.files.back().bytes.data(), 1, kFileBytes, out);
    std::fclose(out);
  }
  testing_support::GamePublisher publisher(server);
  publisher.Publish("1", {module});
  for (PublishedFile& file : module.files) file.bytes.clear();
  if (!testing_support::MakeTorrent(seedFolder + "/1.Res", tracker.AnnounceUrl(), torrent,
                                    1 << 20)) {
    return 1;
  }
  server.ServeFile("/res/tts/1.Res.torrent", torrent);
  server.ServeBytes("/res/tts/TorretnsFileVerWhole.txt", "1.Res");
  testing_support::TorrentSeeder seeder;
  if (!seeder.Seed(torrent, seedFolder) ||
      !tracker.WaitForPeer(seeder.port(), std::chrono::seconds(30))) {
    return 1;
  }

  platform::DLBTLibrary lib;
  std::string error;
  if (!lib.Load(DLBT_MODULE_PATH, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  DLBT_SetLoopbackOnly_Fn loopback = nullptr;
  lib.Resolve("DLBT_SetLoopbackOnly", &loopback);
  loopback(1);
  DLBT_KERNEL_START_PARAM start = {{1, 1, 1, 0, 0}, 9010, 9030};
  if (lib.Startup(&start) == 0) return 1;
  std::vector<double> update, layer, aria;
  for (int round = 0; round < kRounds; ++round) {
    update.push_back(TimeUpdate(publisher.RootUrl(), (work / "Game").string()));
    layer.push_back(TimeModule(lib, torrent, (work / "module").string()));
    aria.push_back(TimeAria2(torrent, (work / "aria2").string()));
    std::printf("round %d: update %.2f s, module %.2f s, aria2c %.2f s\n", round + 1,
                update.back(), layer.back(), aria.back());
  }
  const double mib = static_cast<double>(mebibytes);
  const double u = Median(update), l = Median(layer), a = Median(aria);
  std::printf("median of %d, %llu MiB: update %.2f s (%.0f MiB/s), module %.2f s (%.0f MiB/s), "
              "aria2c %.2f s (%.0f MiB/s); update/aria2c throughput %.2fx, module/aria2c %.2fx\n",
              kRounds, mebibytes, u, mib / u, l, mib / l, a, mib / a, a / u, a / l);
  lib.Shutdown();
  return 0;
}
