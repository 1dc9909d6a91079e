// Times one unpacking the way the installer does it: a ZlibHelper on the archive (reading its
// size), then its extraction into the folder. Prints the seconds taken.
//   unpack_timing <module 7z64.dll> <archive> <folder>
#include <chrono>
#include <cstdio>
#include <exception>

#include "OutfitterDui/ZlibHelper.h"
#include "benchmarks/TimingProgram.h"

int main(int argc, char** argv) {
  constexpr const char* kUsage =
      "usage: unpack_timing <module> <archive> <folder>\n"
      "Unpacks the archive into the folder through the archive module and prints the seconds.\n"
      "benchmarks/unpack.sh makes the archives and runs it beside 7zz.\n";
  if (timing::AsksForHelp(argc, argv)) {
    std::printf("%s", kUsage);
    return 0;
  }
  if (argc != 4) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  timing::WorkFolder work("unpack_timing");
  if (!work.ok()) return 1;
  const auto start = std::chrono::steady_clock::now();
  try {
    ZlibHelper helper(argv[2], argv[1]);
    helper.Extract(argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
  std::printf("%.3f\n", taken.count());
  return 0;
}
