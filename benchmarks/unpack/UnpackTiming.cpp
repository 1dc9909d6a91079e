// Times one unpacking the way the installer does it: a ZlibHelper on the archive (reading its
// size), then its extraction into the folder. Prints the seconds taken.
//   unpack_timing <module 7z64.dll> <archive> <folder>
#include <chrono>
#include <cstdio>
#include <exception>

#include "OutfitterDui/ZlibHelper.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <module> <archive> <folder>\n", argv[0]);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  try {
    ZlibHelper helper(argv[2], argv[3], argv[1]);
    helper.Extract();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
  std::printf("%.3f\n", taken.count());
  return 0;
}
