// File-log throughput: lines per second from four producer threads into one TableLog,
// counted until the log is closed and every line is in the file. The echo to standard output
// goes to /dev/null meanwhile.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Tabrix/core/TableLog.h"

namespace {

// Sends standard output to /dev/null while it lives and puts the saved descriptor back when it
// ends.
class StdoutToNull {
 public:
  StdoutToNull() : saved_(::dup(STDOUT_FILENO)) {
    // Flushes first so text already buffered for the real output lands there rather than in
    // /dev/null.
    std::fflush(stdout);
    int fd = ::open("/dev/null", O_WRONLY);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
  }
  ~StdoutToNull() {
    // Pushes what was buffered while quiet into /dev/null before the real descriptor is restored.
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }
  StdoutToNull(const StdoutToNull&) = delete;
  StdoutToNull& operator=(const StdoutToNull&) = delete;

 private:
  int saved_;
};

void BM_FileLogFourThreads(benchmark::State& state) {
  constexpr int kThreads = 4;
  const int lines = static_cast<int>(state.range(0));
  // mkdtemp rewrites the trailing XXXXXX in place, so dir then holds the real folder name.
  std::string dir = (std::filesystem::temp_directory_path() / "filelog-bench-XXXXXX").string();
  if (::mkdtemp(dir.data()) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  for (auto _ : state) {
    StdoutToNull quiet;
    auto* log = new TableLog(dir.c_str(), "bench.log", "wt");
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
      // Each thread captures the one shared log and its own index t.
      producers.emplace_back([log, lines, t] {
        for (int i = 0; i < lines; ++i)
          log->log("worker %d, line %d: request done in %d ms, state %s", t, i, i % 997, "ok");
      });
    }
    for (std::thread& p : producers) p.join();
    // Deleting the log is inside the timed loop, after every producer has joined.
    delete log;
  }
  // With the registered 100000 lines and four threads, each iteration writes 400,000 lines;
  // kIsRate divides the total by the elapsed time.
  const double total = static_cast<double>(state.iterations()) * kThreads * lines;
  state.counters["lines/s"] = benchmark::Counter(total, benchmark::Counter::kIsRate);
  std::filesystem::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_FileLogFourThreads)->Arg(100000)->UseRealTime()->Unit(benchmark::kMillisecond);
