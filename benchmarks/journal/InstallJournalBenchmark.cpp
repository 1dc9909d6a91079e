// Taking over the install folder's record as the next run does: the longest record the journal
// reads (just under its bound, short names), and a damaged one of 3,000,000 names (24 MB), which
// is refused. Reports the time of one take-over and the process's peak resident memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "OutfitterDui/InstallJournal.h"

namespace {

long PeakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A folder holding a record of the given number of bytes at most, one short name a line.
class RecordFolder {
 public:
  explicit RecordFolder(std::size_t bytes)
      : path_(std::filesystem::temp_directory_path() /
              ("journal-bench-" + std::to_string(std::random_device()()))) {
    std::filesystem::create_directories(path_);
    std::string text;
    text.reserve(bytes);
    for (int i = 0;; ++i) {
      const std::string line = "Trunk/" + std::to_string(i) + "\n";
      if (text.size() + line.size() > bytes) break;
      text += line;
    }
    size_ = text.size();
    std::ofstream(path_ / InstallJournal::kRecordName, std::ios::binary)
        .write(text.data(), static_cast<long>(text.size()));
  }
  ~RecordFolder() { std::filesystem::remove_all(path_); }
  std::string path() const { return path_.string(); }
  std::size_t size() const { return size_; }

 private:
  std::filesystem::path path_;
  std::size_t size_ = 0;
};

void Report(benchmark::State& state, const RecordFolder& folder) {
  state.counters["record_MiB"] = static_cast<double>(folder.size()) / (1 << 20);
  state.counters["peak_rss_MiB"] = static_cast<double>(PeakResidentKiB()) / 1024;
}

void BM_TakeOverTheLongestRecordRead(benchmark::State& state) {
  const RecordFolder folder(InstallJournal::kMaxRecordBytes);
  for (auto _ : state) {
    InstallJournal journal(folder.path().c_str());
    if (journal.hold() != InstallJournal::Hold::kHeld || journal.names().empty()) {
      state.SkipWithError("not taken over");
      break;
    }
    benchmark::DoNotOptimize(journal.names().data());
  }
  Report(state, folder);
}
BENCHMARK(BM_TakeOverTheLongestRecordRead)->Unit(benchmark::kMillisecond);

void BM_RefuseADamagedRecordOf24MB(benchmark::State& state) {
  const RecordFolder folder(24u << 20);
  for (auto _ : state) {
    InstallJournal journal(folder.path().c_str());
    if (journal.hold() != InstallJournal::Hold::kDamaged) {
      state.SkipWithError("not refused");
      break;
    }
  }
  Report(state, folder);
}
BENCHMARK(BM_RefuseADamagedRecordOf24MB)->Unit(benchmark::kMicrosecond);

}  // namespace
