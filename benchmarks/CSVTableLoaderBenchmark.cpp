// Loading a configuration table from CSV text the way the programs do at start-up: a skip
// table with a plain schema, a TempDataBuffer over the bytes and a CSVTableLoader. The text
// has 10,000 rows of 42 columns (an INT key, STRING and INT cells, Chinese cells in the ANSI
// code page, CRLF lines). Reports rows per second and the process's peak resident memory, from
// memory and from a file.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "Tabrix/core/DataBuffer.h"
#include "Tabrix/table/BaseTable.h"
#include "Tabrix/table/CSVTableLoader.h"

namespace {

constexpr int kRows = 10000;
constexpr int kColumns = 42;

std::string GeneratedCsv() {
  std::string types = "INT";
  std::string names = "id";
  for (int c = 1; c < kColumns; ++c) {
    types += c % 3 == 0 ? ",INT" : ",STRING {256}";
    names.append(",col").append(std::to_string(c));
  }
  std::string text = types + "\r\n" + names + "\r\n";
  for (int row = 0; row < kRows; ++row) {
    // Keys arrive out of order, as hand-edited tables do.
    text += std::to_string((row * 7919) % kRows + 1);
    for (int c = 1; c < kColumns; ++c) {
      if (c % 3 == 0) text.append(",").append(std::to_string(row * 100 + c));
      else if (c % 5 == 1) text.append(",游戏启动器配置项").append(std::to_string(c));
      else if (c == 2) text.append(",\"http://127.0.0.1/patch/list.xml?v=1,2\"");
      else text.append(",value_").append(std::to_string(row)).append("_").append(std::to_string(c));
    }
    text += "\r\n";
  }
  return text;
}

long PeakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_LoadConfigurationCsv(benchmark::State& state) {
  std::string text = GeneratedCsv();
  for (auto _ : state) {
    Auto<tBaseTable> table = NewSkipTable(false);
    TempDataBuffer buffer(text.data(), static_cast<int>(text.size()));
    buffer.seek(0);
    CSVTableLoader loader;
    if (!table->LoadData(&loader, &buffer) || table->GetRecordCount() != kRows) {
      state.SkipWithError("load failed");
      break;
    }
    benchmark::DoNotOptimize(table);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  state.counters["rows_per_second"] =
      benchmark::Counter(static_cast<double>(kRows), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["text_MiB"] = static_cast<double>(text.size()) / (1 << 20);
  state.counters["peak_rss_MiB"] = static_cast<double>(PeakResidentKiB()) / 1024;
}
BENCHMARK(BM_LoadConfigurationCsv)->Unit(benchmark::kMillisecond);

// The same text from a file: every row asks the file stream how much is left.
void BM_LoadConfigurationCsvFile(benchmark::State& state) {
  const std::string text = GeneratedCsv();
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("csv-bench-" + std::to_string(std::random_device()()) + ".csv");
  std::ofstream(path, std::ios::binary).write(text.data(), static_cast<long>(text.size()));
  for (auto _ : state) {
    Auto<tBaseTable> table = NewSkipTable(false);
    if (!table->LoadCSV(path.string().c_str(), false) || table->GetRecordCount() != kRows) {
      state.SkipWithError("load failed");
      break;
    }
    benchmark::DoNotOptimize(table);
  }
  std::filesystem::remove(path);
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_LoadConfigurationCsvFile)->Unit(benchmark::kMillisecond);

}  // namespace
