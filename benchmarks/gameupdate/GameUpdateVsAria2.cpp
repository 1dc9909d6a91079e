// The game updater over HTTP against the common tools on the same loopback nginx, in three
// cases: a fresh install (the experience list published, as a real server does), an update
// of 1% of the files, and a repair of an intact tree. Each case runs its tools alternated,
// with a warm page cache, and prints the medians and the ratios to game-update:
//   fresh install   game-update, aria2c -j5 with MD5 checks, curl --parallel-max 5 + md5sum -c
//   1% changed      the same three, the others fetching only the changed files
//   repair          game-update --repair against md5sum -c of the installed tree
//
//   game_update_vs_aria2 [--files N] [--megabytes M] [--runs R] [--work DIR]
//
// Everything is made in a fresh folder (inside DIR when given) that is removed at the end.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Tabrix/nicedata/pbVersionInfo.pb.h"
#include "Tabrix/core/MD5.h"
#include "benchmarks/TimingProgram.h"
#include "benchmarks/gameupdate/NginxServer.h"

namespace fs = std::filesystem;

namespace {

constexpr int kModules = 10;
constexpr int kExperienceModules = 2;  // M0 and M1 become playable first
constexpr int kChangedEvery = 100;     // 1% of the files change in version 2.0
constexpr uint64_t kKiB = 1024;
constexpr uint64_t kMiB = 1024 * kKiB;

constexpr const char* kProgram = "game_update_vs_aria2";

struct Options {
  int files = 3000;
  uint64_t megabytes = 1536;
  int runs = 5;
  fs::path work;  // set to the fresh work folder once made
  fs::path parent;
};

struct GameFile {
  std::string path;
  std::string version;  // the server folder it is served from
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

std::string ModuleName(int module) { return "M" + std::to_string(module); }

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Both published versions: 1.0, and 2.0 in which every hundredth file has new contents.
struct Published {
  std::vector<GameFile> v1;       // every file of 1.0
  std::vector<GameFile> v2;       // every file of 2.0
  std::vector<GameFile> changed;  // the files 2.0 changed
  uint64_t bytes = 0;             // of 1.0
};

void WriteModuleLists(const fs::path& ver, const std::string& version,
                      const std::vector<GameFile>& files) {
  pb::VersionList modules;
  pb::VersionList experience;
  modules.set_version(version);
  experience.set_version(version);
  for (int m = 0; m < kModules; ++m) {
    pb::VersionInfoList list;
    std::string moduleVersion = "1";
    for (const GameFile& file : files) {
      if (file.module != m) continue;
      if (file.version != "1") moduleVersion = file.version;
      pb::VersionInfo* entry = list.add_verlist();
      entry->set_path(file.path);
      entry->set_version(file.version);
      entry->set_md5(file.md5);
      entry->set_size(file.size);
    }
    list.set_version(moduleVersion);
    pb::VersionDetail* module = modules.add_datas();
    module->set_name(ModuleName(m));
    module->set_version(moduleVersion);
    if (m < kExperienceModules) *experience.add_datas() = *module;
    WriteFile(ver / moduleVersion / module->name() / "Version.pb", list.SerializeAsString());
  }
  WriteFile(ver / version / "VersionList.pb", modules.SerializeAsString());
  WriteFile(ver / version / "VersionList_Experience.pb", experience.SerializeAsString());
}

// The server tree under www/res, laid out as game-update's default configuration row names it.
Published Publish(const Options& options, const fs::path& www) {
  std::mt19937_64 random(20261214);
  const fs::path res = www / "res";
  Published published;
  const std::vector<uint64_t> sizes = FileSizes(options.files, options.megabytes * kMiB, random);
  for (size_t i = 0; i < sizes.size(); ++i) {
    GameFile file;
    file.module = static_cast<int>(i % kModules);
    file.path = ModuleName(file.module) + "/d" + std::to_string(i % 37) + "/f" +
                std::to_string(i) + ".bin";
    file.version = "1";
    file.size = sizes[i];
    file.md5 = WriteRandomFile(res / "game" / "1" / file.path, file.size, random);
    published.v1.push_back(file);
    published.bytes += file.size;
    if (i % kChangedEvery == kChangedEvery / 2) {
      file.version = "2";
      file.md5 = WriteRandomFile(res / "game" / "2" / file.path, file.size, random);
      published.changed.push_back(file);
    }
    published.v2.push_back(file);
  }
  WriteModuleLists(res / "ver", "1.0", published.v1);
  WriteModuleLists(res / "ver", "2.0", published.v2);
  return published;
}

void PublishVersion(const fs::path& www, const char* version) {
  WriteFile(www / "res" / "ver" / "version.txt", version);
}

// Input files of the other tools for a set of files: aria2c's list with MD5 checks, curl's
// configuration and md5sum's check list.
struct ToolLists {
  fs::path aria2;
  fs::path curl;
  fs::path sums;
};

ToolLists WriteToolLists(const std::vector<GameFile>& files, const std::string& root,
                         const fs::path& folder) {
  fs::create_directories(folder);
  ToolLists lists{folder / "aria2.txt", folder / "curl.txt", folder / "md5.txt"};
  std::ofstream aria2(lists.aria2);
  std::ofstream curl(lists.curl);
  std::ofstream sums(lists.sums);
  for (const GameFile& file : files) {
    const std::string url = root + "/game/" + file.version + "/" + file.path;
    aria2 << url << "\n  out=" << file.path << "\n  checksum=md5=" << file.md5 << "\n";
    curl << "url = \"" << url << "\"\noutput = \"" << file.path << "\"\n";
    sums << file.md5 << "  " << file.path << "\n";
  }
  return lists;
}

// Reads every file below the folder once, so that every tool starts from a warm page cache.
void WarmCache(const fs::path& folder) {
  std::vector<char> buffer(1 << 20);
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
    }
  }
}

// Every file is there with its size.
bool Complete(const fs::path& folder, const std::vector<GameFile>& files) {
  for (const GameFile& file : files) {
    std::error_code error;
    if (fs::file_size(folder / file.path, error) != file.size) return false;
  }
  return true;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The installed game as a tree of hard links to it: the updater replaces game files by
// renaming new ones into place, so the installed copy stays as it is. Its bookkeeping, which
// is written in place, is copied.
void LinkInstalled(const fs::path& installed, const fs::path& target) {
  fs::remove_all(target);
  fs::copy(installed, target, fs::copy_options::recursive | fs::copy_options::create_hard_links);
  fs::remove_all(target / "VersionFile");
  fs::copy(installed / "VersionFile", target / "VersionFile", fs::copy_options::recursive);
}

// One tool of a case: how to ready its folder (untimed), its command, and whether its
// result is whole.
struct Tool {
  const char* name;
  std::function<void()> prepare;
  std::string command;
  std::function<bool()> check;
};

// Runs the tools alternated (the first tool of each round moves on by one), prints each
// run and the medians, and the ratio of game-update (the first tool) to each other one.
bool RunCase(const char* title, const std::vector<Tool>& tools, int runs, uint64_t bytes) {
  std::printf("\n%s\n", title);
  std::vector<std::vector<double>> seconds(tools.size());
  for (int run = 0; run < runs; ++run) {
    for (size_t turn = 0; turn < tools.size(); ++turn) {
      const size_t t = (static_cast<size_t>(run) + turn) % tools.size();
      tools[t].prepare();
      const double s = timing::TimeShell(tools[t].command);
      if (s < 0 || !tools[t].check()) {
        std::fprintf(stderr, "%s failed or left files incomplete: %s\n", tools[t].name,
                     tools[t].command.c_str());
        return false;
      }
      seconds[t].push_back(s);
      std::printf("  run %d %-24s %7.3f s %8.1f MB/s\n", run + 1, tools[t].name, s,
                  static_cast<double>(bytes) / 1e6 / s);
      std::fflush(stdout);
    }
  }
  const double ours = timing::Median(seconds[0]);
  for (size_t t = 0; t < tools.size(); ++t) {
    const double median = timing::Median(seconds[t]);
    std::printf("  median %-23s %7.3f s", tools[t].name, median);
    if (t > 0) std::printf("   game-update / this %.2fx", ours / median);
    std::printf("\n");
  }
  return true;
}

void PrintHelp() {
  std::printf("usage: %s [--files N] [--megabytes M] [--runs R] [--work DIR]\n"
              "Publishes N incompressible files of M MiB in all on a loopback nginx and times,\n"
              "alternated, a fresh install, an update of 1%% of the files and a repair by\n"
              "game-update against aria2c -j5 (MD5 checks), curl --parallel-max 5 + md5sum -c\n"
              "and md5sum -c; prints each run, the medians and the ratios.\n"
              "  --files N      number of files (default 3,000)\n"
              "  --megabytes M  their total size in MiB (default 1,536)\n"
              "  --runs R       runs per tool and case (default 5)\n"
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
  const fs::path installed = options.work / "installed";
  std::printf("publishing %d files, %llu MiB...\n", options.files,
              static_cast<unsigned long long>(options.megabytes));
  std::fflush(stdout);
  const Published published = Publish(options, www);
  uint64_t changedBytes = 0;
  for (const GameFile& file : published.changed) changedBytes += file.size;

  NginxServer nginx;
  if (!nginx.Start(www, options.work / "nginx")) return 1;
  const std::string root = nginx.Url() + "/res";
  const ToolLists all = WriteToolLists(published.v1, root, options.work / "lists-all");
  const ToolLists changed = WriteToolLists(published.changed, root, options.work / "lists-changed");
  WarmCache(www);

  const std::string gameUpdate = std::string(GAME_UPDATE_PROGRAM) + " --root " +
                                 timing::Quoted(root) + " --game-folder ";
  auto ours = [&](const fs::path& folder, const char* extra) {
    return gameUpdate + timing::Quoted(folder.string()) + extra + " > /dev/null";
  };
  auto aria2 = [&](const ToolLists& lists) {
    return "aria2c -j5 -x1 --file-allocation=none --console-log-level=warn "
           "--summary-interval=0 --download-result=hide -q -i " +
           timing::Quoted(lists.aria2.string()) + " -d " + timing::Quoted(target.string());
  };
  auto curlSums = [&](const ToolLists& lists) {
    return "cd " + timing::Quoted(target.string()) +
           " && curl --parallel --parallel-max 5 --create-dirs --fail --silent --show-error --no-progress-meter -K " +
           timing::Quoted(lists.curl.string()) + " && md5sum -c --quiet " +
           timing::Quoted(lists.sums.string());
  };
  auto emptyTarget = [&] {
    fs::remove_all(target);
    fs::create_directories(target);
  };
  auto installedAt = [&](const char* version) {
    return [&, version] {
      return ReadText(target / "VersionFile" / "VersionNum.bin") == version &&
             Complete(target, version[0] == '1' ? published.v1 : published.v2);
    };
  };

  // The installed 1.0 that the update and the repair start from (untimed).
  PublishVersion(www, "1.0");
  if (timing::TimeShell(ours(installed, "")) < 0 ||
      ReadText(installed / "VersionFile" / "VersionNum.bin") != "1.0") {
    std::fprintf(stderr, "%s: the first install failed\n", kProgram);
    return 1;
  }
  WarmCache(installed);

  const bool ok =
      RunCase("fresh install", {{"game-update", emptyTarget, ours(target, ""), installedAt("1.0")},
                                {"aria2c -j5 (MD5)", emptyTarget, aria2(all),
                                 [&] { return Complete(target, published.v1); }},
                                {"curl -Z 5 + md5sum -c", emptyTarget, curlSums(all),
                                 [&] { return Complete(target, published.v1); }}},
              options.runs, published.bytes) &&
      [&] {
        PublishVersion(www, "2.0");
        return RunCase("1% changed",
                       {{"game-update", [&] { LinkInstalled(installed, target); },
                         ours(target, ""), installedAt("2.0")},
                        {"aria2c -j5 (MD5)", emptyTarget, aria2(changed),
                         [&] { return Complete(target, published.changed); }},
                        {"curl -Z 5 + md5sum -c", emptyTarget, curlSums(changed),
                         [&] { return Complete(target, published.changed); }}},
                       options.runs, changedBytes);
      }() &&
      [&] {
        PublishVersion(www, "1.0");
        return RunCase("repair of an intact tree",
                       {{"game-update --repair", [&] { LinkInstalled(installed, target); },
                         ours(target, " --repair"), installedAt("1.0")},
                        {"md5sum -c", [] {},
                         "cd " + timing::Quoted(installed.string()) + " && md5sum -c --quiet " +
                             timing::Quoted(all.sums.string()),
                         [] { return true; }}},
                       options.runs, published.bytes);
      }();
  fs::remove_all(target);
  nginx.Stop();
  std::printf("\n%zu files, %.1f MB; %zu changed (%.1f MB)\n", published.v1.size(),
              static_cast<double>(published.bytes) / 1e6, published.changed.size(),
              static_cast<double>(changedBytes) / 1e6);
  return ok ? 0 : 1;
}
