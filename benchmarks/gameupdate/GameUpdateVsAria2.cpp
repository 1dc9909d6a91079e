// A fresh game install over HTTP by game-update (five workers) against aria2c fetching the
// same files from the same loopback server with the same connection count. The files are
// incompressible, 1 KiB to 64 MiB; runs alternate, each into a fresh folder, with a warm page
// cache; the medians of the runs and their ratio are printed.
//
//   game_update_vs_aria2 [--files N] [--megabytes M] [--runs R] [--work DIR]
//
// Everything is made in a fresh folder (inside DIR when given) that is removed at the end.
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Tabrix/nicedata/pbVersionInfo.pb.h"
#include "Tabrix/core/MD5.h"
#include "benchmarks/TimingProgram.h"

namespace fs = std::filesystem;

namespace {

constexpr int kModules = 10;
constexpr uint64_t kKiB = 1024;
constexpr uint64_t kMiB = 1024 * kKiB;

constexpr const char* kProgram = "game_update_vs_aria2";

struct Options {
  int files = 3000;
  uint64_t megabytes = 1536;
  int runs = 3;
  fs::path work;  // set to the fresh work folder once made
  fs::path parent;
};

struct GameFile {
  std::string path;
  uint64_t size = 0;
  std::string md5;
  int module = 0;
};

// Sizes that reach the total: a few large files, more middle ones, many small ones.
std::vector<uint64_t> FileSizes(int count, uint64_t total, std::mt19937_64& random) {
  const uint64_t bands[][3] = {// share of the bytes in percent, smallest, largest
                               {40, 32 * kMiB, 64 * kMiB},
                               {25, 4 * kMiB, 12 * kMiB},
                               {20, 512 * kKiB, 2 * kMiB},
                               {15, 1 * kKiB, 256 * kKiB}};
  std::vector<uint64_t> sizes;
  for (int band = 0; band < 4; ++band) {
    const uint64_t budget = total * bands[band][0] / 100;
    std::uniform_int_distribution<uint64_t> pick(bands[band][1], bands[band][2]);
    uint64_t used = 0;
    const bool last = band == 3;
    while (used < budget && (!last || static_cast<int>(sizes.size()) < count)) {
      const uint64_t size = std::min(pick(random), budget - used);
      if (size < kKiB) break;
      sizes.push_back(size);
      used += size;
    }
  }
  // The small band fills the count with 1-64 KiB files when the budget ran out first.
  std::uniform_int_distribution<uint64_t> small(kKiB, 64 * kKiB);
  while (static_cast<int>(sizes.size()) < count) sizes.push_back(small(random));
  std::shuffle(sizes.begin(), sizes.end(), random);
  return sizes;
}

// Incompressible bytes, written and hashed in one pass.
std::string WriteRandomFile(const fs::path& path, uint64_t size, std::mt19937_64& random) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  MD5 md5;
  std::vector<uint64_t> block(1 << 16);
  for (uint64_t left = size; left > 0;) {
    for (uint64_t& word : block) word = random();
    const uint64_t n = std::min<uint64_t>(left, block.size() * sizeof(uint64_t));
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
    md5.update(reinterpret_cast<const char*>(block.data()), n);
    left -= n;
  }
  return md5.toString().c_str();
}

std::string ModuleName(int module) {
  std::string name = "M";
  name += std::to_string(module);
  return name;
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The server tree under www/res: version text, module list, file lists and files, laid out
// as the configuration row of game-update's defaults names them.
std::vector<GameFile> Publish(const Options& options, const fs::path& www) {
  std::mt19937_64 random(20261214);
  const fs::path res = www / "res";
  std::vector<GameFile> files;
  const std::vector<uint64_t> sizes =
      FileSizes(options.files, options.megabytes * kMiB, random);
  for (size_t i = 0; i < sizes.size(); ++i) {
    GameFile file;
    file.module = static_cast<int>(i % kModules);
    file.path = ModuleName(file.module);
    file.path += "/d" + std::to_string(i % 37);
    file.path += "/f" + std::to_string(i) + ".bin";
    file.size = sizes[i];
    file.md5 = WriteRandomFile(res / "game" / "1" / file.path, file.size, random);
    files.push_back(file);
  }
  pb::VersionList modules;
  modules.set_version("1.0");
  for (int m = 0; m < kModules; ++m) {
    pb::VersionDetail* module = modules.add_datas();
    module->set_name(ModuleName(m));
    module->set_version("1");
    pb::VersionInfoList list;
    list.set_version("1");
    for (const GameFile& file : files) {
      if (file.module != m) continue;
      pb::VersionInfo* entry = list.add_verlist();
      entry->set_path(file.path);
      entry->set_version("1");
      entry->set_md5(file.md5);
      entry->set_size(file.size);
    }
    WriteBytes(res / "ver" / "1" / module->name() / "Version.pb", list.SerializeAsString());
  }
  WriteBytes(res / "ver" / "version.txt", "1.0");
  WriteBytes(res / "ver" / "1.0" / "VersionList.pb", modules.SerializeAsString());
  // Every module is in the experience set, so the whole install is one download.
  WriteBytes(res / "ver" / "1.0" / "VersionList_Experience.pb", modules.SerializeAsString());
  return files;
}

void WriteAria2List(const std::vector<GameFile>& files, const std::string& root,
                    const fs::path& list) {
  std::ofstream out(list);
  for (const GameFile& file : files) {
    out << root << "/game/1/" << file.path << "\n  out=" << file.path
        << "\n  checksum=md5=" << file.md5 << "\n";
  }
}

// Reads every published file once so that both clients start from a warm page cache.
void WarmCache(const fs::path& folder) {
  std::vector<char> buffer(1 << 20);
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
    }
  }
}

double Timed(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (status != 0) {
    std::fprintf(stderr, "failed (%d): %s\n", status, command.c_str());
    std::exit(1);
  }
  return seconds;
}

// Every file arrived whole.
bool Complete(const fs::path& folder, const std::vector<GameFile>& files) {
  for (const GameFile& file : files) {
    std::error_code error;
    if (fs::file_size(folder / file.path, error) != file.size) return false;
  }
  return true;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void PrintHelp() {
  std::printf("usage: %s [--files N] [--megabytes M] [--runs R] [--work DIR]\n"
              "Publishes N incompressible files of M MiB in all on a loopback server and\n"
              "installs them R times with game-update and with aria2c, alternating.\n"
              "  --files N      number of files (default 3,000)\n"
              "  --megabytes M  their total size in MiB (default 1,536)\n"
              "  --runs R       installs per client (default 3)\n"
              "  --work DIR     folder in which the work folder is made (default: the\n"
              "                 temporary folder); the work folder is removed at the end\n",
              kProgram);
}

// False after a message when an option or its value is wrong.
bool Parse(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; i += 2) {
    const std::string name = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    unsigned long long number = 0;
    if (name != "--files" && name != "--megabytes" && name != "--runs" && name != "--work") {
      std::fprintf(stderr, "%s: unknown option \"%s\" (see --help)\n", kProgram, name.c_str());
      return false;
    }
    if (value == nullptr) {
      std::fprintf(stderr, "%s: %s needs a value\n", kProgram, name.c_str());
      return false;
    }
    if (name == "--work") {
      options->parent = value;
    } else if (name == "--files") {
      if (!timing::ParseNumber(kProgram, "--files", value, 1, 1000000, &number)) return false;
      options->files = static_cast<int>(number);
    } else if (name == "--megabytes") {
      if (!timing::ParseNumber(kProgram, "--megabytes", value, 1, 1 << 20, &number)) return false;
      options->megabytes = number;
    } else {
      if (!timing::ParseNumber(kProgram, "--runs", value, 1, 1000, &number)) return false;
      options->runs = static_cast<int>(number);
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (timing::AsksForHelp(argc, argv)) {
    PrintHelp();
    return 0;
  }
  Options options;
  if (!Parse(argc, argv, &options)) return 2;
  timing::WorkFolder work(kProgram, options.parent);
  if (!work.ok()) return 1;
  options.work = work.path();
  const fs::path www = options.work / "www";
  const fs::path target = options.work / "target";
  std::printf("publishing %d files, %llu MiB...\n", options.files,
              static_cast<unsigned long long>(options.megabytes));
  const std::vector<GameFile> files = Publish(options, www);
  uint64_t bytes = 0;
  for (const GameFile& file : files) bytes += file.size;

  httplib::Server server;
  server.set_mount_point("/", www.string());
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread listener([&] { server.listen_after_bind(); });
  const std::string root = "http://127.0.0.1:" + std::to_string(port) + "/res";
  const fs::path list = options.work / "aria2.txt";
  WriteAria2List(files, root, list);
  WarmCache(www);

  const std::string ours = std::string(GAME_UPDATE_PROGRAM) + " --root " + root +
                           " --game-folder " + target.string() + " > /dev/null";
  const std::string aria2 = "aria2c -j5 -x1 --file-allocation=none --console-log-level=warn "
                            "--summary-interval=0 --download-result=hide -q -i " +
                            list.string() + " -d " + target.string();
  std::vector<double> oursSeconds;
  std::vector<double> aria2Seconds;
  bool complete = true;
  for (int run = 0; run < options.runs && complete; ++run) {
    for (int turn = 0; turn < 2; ++turn) {
      // Alternated: the first client of each round changes.
      const bool oursNow = (run + turn) % 2 == 0;
      fs::remove_all(target);
      const double seconds = Timed(oursNow ? ours : aria2);
      if (!Complete(target, files)) {
        std::fprintf(stderr, "%s left files incomplete\n", oursNow ? "game-update" : "aria2c");
        complete = false;
        break;
      }
      (oursNow ? oursSeconds : aria2Seconds).push_back(seconds);
      std::printf("run %d %-11s %7.2f s %8.1f MB/s\n", run + 1,
                  oursNow ? "game-update" : "aria2c", seconds, bytes / 1e6 / seconds);
      std::fflush(stdout);
    }
  }
  fs::remove_all(target);
  server.stop();
  listener.join();
  if (!complete) return 1;

  const double a = Median(oursSeconds);
  const double b = Median(aria2Seconds);
  std::printf("%zu files, %.1f MB: game-update median %.2f s (%.1f MB/s), aria2c median %.2f s "
              "(%.1f MB/s); time ratio ours/aria2c %.3f, throughput %.2fx aria2c\n",
              files.size(), bytes / 1e6, a, bytes / 1e6 / a, b, bytes / 1e6 / b, a / b, b / a);
  return 0;
}
