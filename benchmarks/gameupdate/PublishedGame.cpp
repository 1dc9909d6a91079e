/*
 * Generates the benchmark's game on disk from one seeded generator. FileSizes draws the sizes.
 * PublishGame writes each file's random bytes under res/game/1, plus new bytes under res/game/2
 * for every hundredth file, recording path, size and MD5. WriteModuleLists then writes the
 * protobuf lists for 1.0 and 2.0 under res/ver. The generator passes through every call in a fixed
 * order, so a given count and total reproduce the same files with the same standard library.
 */
#include "benchmarks/gameupdate/PublishedGame.h"

#include <algorithm>
#include <fstream>
#include <numeric>
#include <random>

#include "Tabrix/core/MD5.h"
#include "Tabrix/nicedata/pbVersionInfo.pb.h"

namespace fs = std::filesystem;

namespace {

constexpr int kModules = 10;
constexpr int kExperienceModules = 2;  // M0 and M1 become playable first
constexpr int kChangedEvery = 100;     // 1% of the files change in version 2.0
constexpr uint64_t kKiB = 1024;
constexpr uint64_t kMiB = 1024 * kKiB;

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
  // Shuffling spreads the sizes over indices, and so over modules, which PublishGame assigns by
  // index.
  std::shuffle(sizes.begin(), sizes.end(), random);
  return sizes;
}

// Incompressible bytes, written and hashed in one pass.
std::string WriteRandomFile(const fs::path& path, uint64_t size, std::mt19937_64& random) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  MD5 md5;
  std::vector<uint64_t> block(1 << 16);
  // A size of zero leaves an empty file. The last block is cut to the bytes left, and only those
  // bytes are hashed, so the MD5 matches the file.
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
  std::string name = "M";  // appended, not "M" + ...: g++ 12 warns wrongly on that at -O3
  name += std::to_string(module);
  return name;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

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
      // A module's version is the last non-1 version among its files. So in 2.0 only a module
      // holding a changed file gets a list under ver/2; the others rewrite their 1.0 list at
      // ver/1.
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

}  // namespace

PublishedGame PublishGame(const fs::path& www, int count, uint64_t bytes) {
  std::mt19937_64 random(20261214);
  const fs::path res = www / "res";
  PublishedGame published;
  const std::vector<uint64_t> sizes = FileSizes(count, bytes, random);
  for (size_t i = 0; i < sizes.size(); ++i) {
    GameFile file;
    file.module = static_cast<int>(i % kModules);
    // Index 123 gives M3/d12/f123.bin, since module and subfolder both derive from the index.
    file.path =
        ModuleName(file.module) + "/d" + std::to_string(i % 37) + "/f" + std::to_string(i) + ".bin";
    file.version = "1";
    file.size = sizes[i];
    file.md5 = WriteRandomFile(res / "game" / "1" / file.path, file.size, random);
    published.v1.push_back(file);
    published.bytes += file.size;
    // Indices 50, 150, 250 and so on change. Each ends in 50, so with ten modules every changed
    // file falls in M0. The same GameFile, now at version 2 with its new MD5, is what v2 receives.
    if (i % kChangedEvery == kChangedEvery / 2) {
      file.version = "2";
      file.md5 = WriteRandomFile(res / "game" / "2" / file.path, file.size, random);
      published.changed.push_back(file);
      published.changedBytes += file.size;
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

fs::path ExperienceList(const fs::path& www) {
  return www / "res" / "ver" / "1.0" / "VersionList_Experience.pb";
}

std::vector<std::vector<GameFile>> SplitByBytes(const std::vector<GameFile>& files, int parts) {
  std::vector<const GameFile*> largest;
  for (const GameFile& file : files) largest.push_back(&file);
  // stable_sort keeps input order among equal sizes, and min_element takes the first lightest part
  // on ties, so a split is repeatable. For example, sizes 5, 4, 3, 3 split into two parts give
  // loads 8 and 7.
  std::stable_sort(largest.begin(), largest.end(),
                   [](const GameFile* a, const GameFile* b) { return a->size > b->size; });
  std::vector<std::vector<GameFile>> split(static_cast<size_t>(parts));
  std::vector<uint64_t> load(static_cast<size_t>(parts), 0);
  for (const GameFile* file : largest) {
    const size_t lightest =
        static_cast<size_t>(std::min_element(load.begin(), load.end()) - load.begin());
    split[lightest].push_back(*file);
    load[lightest] += file->size;
  }
  return split;
}
