// Times the game updater's BitTorrent download beside aria2c, all fetching the same payload
// from one libtorrent seeder on 127.0.0.1, the commands alternated from round to round and
// everything (seeder included) on the same cores: the whole update by game-update over an
// installed older version and into an empty folder (torrent, download, verification, move,
// commit), the module's download alone, aria2c, and aria2c followed by md5sum -c (which checks
// what game-update checks). Prints each round, the medians, and the ratios with their targets.
//   p2p_download_timing [--mebibytes M] [--rounds R] [--cores LIST]
// It works in a fresh folder, removed at the end.
#include <sys/wait.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Tabrix/core/MD5.h"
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

constexpr const char* kProgram = "p2p_download_timing";
constexpr size_t kFileBytes = 16u << 20;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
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

// Seconds for one whole BitTorrent update by game-update (torrent, download, verification,
// move, commit) over an installed older version (no experience list is asked for, every file
// is new) or into an empty folder; negative when it failed.
double TimeUpdate(const std::string& root, const std::string& game, bool installedBefore) {
  fs::remove_all(game);
  fs::create_directories(game);
  if (installedBefore) {
    fs::create_directories(game + "/VersionFile");
    std::FILE* installed = std::fopen((game + "/VersionFile/VersionNum.bin").c_str(), "wb");
    std::fputs("0", installed);
    std::fclose(installed);
  }
  const double seconds = TimeProgram(
      {GAME_UPDATE_PATH, "--root", root, "--game-folder", game, "--DownModeUseP2P", "1",
       // peers only, as aria2c
       "--dlmode", "1", "--bittorrent", "--bt-module", DLBT_MODULE_PATH, "--bt-loopback-only"});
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

// aria2c, then md5sum -c over what it fetched: the check game-update makes after a download.
double TimeAria2AndSums(const std::string& torrent, const std::string& folder,
                        const std::string& sums);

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

double TimeAria2AndSums(const std::string& torrent, const std::string& folder,
                        const std::string& sums) {
  const auto start = Clock::now();
  if (TimeAria2(torrent, folder) < 0) return -1;
  if (TimeProgram({"sh", "-c",
                   "cd " + timing::Quoted(folder + "/1.Res") + " && md5sum -c --quiet " +
                       timing::Quoted(sums)}) < 0) {
    return -1;
  }
  return Seconds(start);
}

void PrintHelp() {
  std::printf(
      "usage: %s [--mebibytes M] [--rounds R] [--cores LIST]\n"
      "Seeds M MiB of data on a loopback peer and downloads it R times, alternated,\n"
      "with game-update (over an installed older version, and into an empty folder),\n"
      "with the BitTorrent module alone, with aria2c and with aria2c followed by\n"
      "md5sum -c; prints each round, the medians, and the ratios with their targets.\n"
      "  --mebibytes M  payload in MiB (default 1,024)\n"
      "  --rounds R     rounds (default 5)\n"
      "  --cores LIST   cores everything runs on, as taskset names them (default: the\n"
      "                 first six this program may use)\n",
      kProgram);
}

}  // namespace

int main(int argc, char** argv) {
  if (timing::AsksForHelp(argc, argv)) {
    PrintHelp();
    return 0;
  }
  unsigned long long mebibytes = 1024;
  unsigned long long rounds = 5;
  std::vector<int> cores;
  for (int i = 1; i < argc; i += 2) {
    const std::string name = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (name == "--cores") {
      if (value == nullptr || !timing::ParseCores(value, &cores)) {
        std::fprintf(stderr, "%s: --cores takes a list such as 0-5 or 0,2,4\n", kProgram);
        return 2;
      }
      continue;
    }
    if (name != "--mebibytes" && name != "--rounds") {
      std::fprintf(stderr, "%s: unknown option \"%s\" (see --help)\n", kProgram, name.c_str());
      return 2;
    }
    if (!timing::ParseNumber(kProgram, name.c_str(), value, 1, name == "--rounds" ? 1000 : 1 << 20,
                             name == "--rounds" ? &rounds : &mebibytes)) {
      return 2;
    }
  }
  if (cores.empty()) {
    cores = timing::UsableCores();
    if (cores.size() > 6) cores.resize(6);
  }
  // Before any thread: the seeder, the tracker and every command run on these cores.
  if (!timing::PinToCores(kProgram, cores)) return 1;
  double load[3] = {0, 0, 0};
  if (::getloadavg(load, 3) == 3) {
    std::printf("cores %s, load average at the start %.2f %.2f %.2f\n",
                timing::CoresText(cores).c_str(), load[0], load[1], load[2]);
  }
  timing::WorkFolder workFolder(kProgram);
  if (!workFolder.ok()) return 1;
  const fs::path work = workFolder.path();
  const std::string seedFolder = (work / "seed").string();
  const std::string torrent = (work / "1.Res.torrent").string();

  testing_support::LocalHttpServer server;
  testing_support::TorrentTracker tracker;
  if (!server.Start() || !tracker.Start()) return 1;
  // A quarter of the files form the experience set, fetched first into an empty folder (as a
  // real server publishes it); the installed case fetches every file in one go.
  PublishedModule first{"Start", "1", {}, true};
  PublishedModule base{"Base", "1", {}, false};
  std::string sums;  // md5sum's check list of the payload, by its path in the torrent
  for (size_t i = 0; i * kFileBytes < mebibytes << 20; ++i) {
    const std::string path = "data\\f" + std::to_string(i) + ".pak";
    PublishedModule& module = i % 4 == 0 ? first : base;
    module.files.push_back(
        PublishedFile{path, Payload(kFileBytes, static_cast<unsigned>(i)), "", ""});
    sums += MD5(module.files.back().bytes.data(), kFileBytes).toString().c_str();
    sums += "  data/f" + std::to_string(i) + ".pak\n";
    const fs::path local =
        fs::path(seedFolder) / "1.Res" / "data" / ("f" + std::to_string(i) + ".pak");
    fs::create_directories(local.parent_path());
    std::FILE* out = std::fopen(local.c_str(), "wb");
    std::fwrite(module.files.back().bytes.data(), 1, kFileBytes, out);
    std::fclose(out);
  }
  const std::string sumsFile = (work / "md5.txt").string();
  if (std::FILE* out = std::fopen(sumsFile.c_str(), "wb")) {
    std::fputs(sums.c_str(), out);
    std::fclose(out);
  }
  testing_support::GamePublisher publisher(server);
  publisher.Publish("1", {first, base});
  for (PublishedModule* module : {&first, &base}) {
    for (PublishedFile& file : module->files) file.bytes.clear();
  }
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
  const char* names[] = {"update", "update, fresh folder", "module", "aria2c",
                         "aria2c + md5sum -c"};
  const std::function<double()> commands[] = {
      [&] { return TimeUpdate(publisher.RootUrl(), (work / "Game").string(), true); },
      [&] { return TimeUpdate(publisher.RootUrl(), (work / "Game").string(), false); },
      [&] { return TimeModule(lib, torrent, (work / "module").string()); },
      [&] { return TimeAria2(torrent, (work / "aria2").string()); },
      [&] { return TimeAria2AndSums(torrent, (work / "aria2").string(), sumsFile); }};
  constexpr size_t kCommands = std::size(names);
  std::vector<double> seconds[kCommands];
  for (unsigned long long round = 0; round < rounds; ++round) {
    std::printf("round %llu:", round + 1);
    // Alternated: the first command of each round moves on by one.
    for (size_t turn = 0; turn < kCommands; ++turn) {
      const size_t c = (round + turn) % kCommands;
      const double s = commands[c]();
      if (s < 0) {
        std::fprintf(stderr, "\n%s: %s failed\n", kProgram, names[c]);
        lib.Shutdown();
        return 1;
      }
      seconds[c].push_back(s);
      std::printf(" %s %.2f s;", names[c], s);
      std::fflush(stdout);
    }
    std::printf("\n");
  }
  const double mib = static_cast<double>(mebibytes);
  const double update = timing::Median(seconds[0]);
  std::printf("median of %llu, %llu MiB:\n", rounds, mebibytes);
  for (size_t c = 0; c < kCommands; ++c) {
    const double median = timing::Median(seconds[c]);
    std::printf("  %-22s %7.2f s (%4.0f MiB/s)", names[c], median, mib / median);
    if (c > 1) std::printf("   update / this %.2fx", update / median);
    std::printf("\n");
  }
  // The targets: the update at most 0.9x aria2c + md5sum -c (which checks as much), and
  // into an empty folder as fast as over an installed version.
  const double checked = timing::Median(seconds[4]);
  const double fresh = timing::Median(seconds[1]);
  std::printf("update / aria2c + md5sum -c %.2fx (target <= 0.90x: %s)\n", update / checked,
              update / checked <= 0.9 ? "met" : "SHORT");
  std::printf("update / aria2c alone %.2fx\n", update / timing::Median(seconds[3]));
  std::printf("fresh folder / installed %.2fx (target <= 1.00x: %s)\n", fresh / update,
              fresh / update <= 1.0 ? "met" : "SHORT");
  lib.Shutdown();
  return 0;
}
