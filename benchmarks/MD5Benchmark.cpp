// MD5 of a large file through the stream form, next to coreutils' md5sum on the same file.
// The file (1 GiB unless MD5_BENCH_MIB says otherwise) is made in the temporary folder on
// first use and removed at exit.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Tabrix/core/MD5.h"
#include "platform/os/files/FileSystem.h"

namespace {

// Writes mib_ MiB of generated bytes in 1 MiB chunks on construction and deletes the file on
// destruction.
class BigFile {
 public:
  BigFile() {
    const char* mib = std::getenv("MD5_BENCH_MIB");
    // The variable is read as decimal, and text that does not start with a digit gives 0, which
    // makes an empty file.
    mib_ = mib != nullptr ? std::strtoul(mib, nullptr, 10) : 1024;
    path_ = (std::filesystem::temp_directory_path() /
             ("md5-bench-" + std::to_string(::getpid()) + ".bin"))
                .string();
    std::vector<char> chunk(1 << 20);
    // A 32-bit xorshift state from a fixed seed, so every run writes the same bytes.
    unsigned x = 2463534242u;
    std::ofstream out(path_, std::ios::binary);
    for (unsigned long i = 0; i < mib_; ++i) {
      for (char& c : chunk) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Each byte takes the low eight bits of the state after one step.
        c = static_cast<char>(x);
      }
      out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
  }
  ~BigFile() { std::filesystem::remove(path_); }

  const std::string& path() const { return path_; }
  // For example, 1024 shifted left by 20 gives 1,073,741,824 bytes.
  long long bytes() const { return static_cast<long long>(mib_) << 20; }

 private:
  unsigned long mib_;
  std::string path_;
};

// A function-local static, so the file is written on the first call from any benchmark and removed
// at process exit.
BigFile& File() {
  static BigFile file;
  return file;
}

void BM_MD5OfFileStream(benchmark::State& state) {
  BigFile& file = File();
  char hex[MD5::kHexSize];
  for (auto _ : state) {
    std::ifstream stream;
    platform::fs::OpenInputStream(file.path().c_str(), stream);
    MD5 md5(stream);
    MD5::writeHex(md5.digest(), MD5::kDigestSize, hex);
    benchmark::DoNotOptimize(hex);
  }
  state.SetBytesProcessed(state.iterations() * file.bytes());
}

void BM_Md5sumOfFile(benchmark::State& state) {
  BigFile& file = File();
  // The path goes inside single quotes for the shell.
  const std::string command = "md5sum '" + file.path() + "'";
  char line[256];
  for (auto _ : state) {
    FILE* pipe = ::popen(command.c_str(), "r");
    // Only the first output line is read; pclose waits for md5sum to end, so each iteration times
    // the whole hash, including starting the shell.
    if (pipe == nullptr || std::fgets(line, sizeof(line), pipe) == nullptr) {
      state.SkipWithError("md5sum did not run");
    }
    if (pipe != nullptr) ::pclose(pipe);
  }
  state.SetBytesProcessed(state.iterations() * file.bytes());
}

void BM_MD5OfRange(benchmark::State& state) {
  // A constant-filled buffer of state.range(0) bytes (67,108,864 at the registered 64 << 20),
  // hashed from memory with no file reads.
  std::vector<unsigned char> bytes(static_cast<std::size_t>(state.range(0)), 0x5a);
  for (auto _ : state) {
    MD5 md5(bytes.data(), bytes.size());
    benchmark::DoNotOptimize(md5.digest());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Warm the page cache once so that both readers see the same cached file.
void BM_WarmFile(benchmark::State& state) {
  BigFile& file = File();
  std::vector<char> buffer(1 << 20);
  for (auto _ : state) {
    std::ifstream stream(file.path(), std::ios::binary);
    while (stream.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
    }
  }
}

}  // namespace

// Registered first so it runs before the two file readers.
BENCHMARK(BM_WarmFile)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Md5sumOfFile)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MD5OfFileStream)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MD5OfRange)->Arg(64 << 20)->Unit(benchmark::kMillisecond);
