// Writes keys into an INI file from a process of its own: "<file> <prefix> <count>" writes
// <prefix>_<i>=<i> into [S] for i below count. It says "ready" and starts when its input
// closes, so two writers can be let go together; exit status 0 when every write succeeded.
#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/os/stores/Profile.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string prefix = argv[2];
  const int count = std::atoi(argv[3]);
  std::cout << "ready" << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  int failed = 0;
  for (int i = 0; i < count; ++i) {
    const std::string key = prefix + "_" + std::to_string(i);
    if (!WritePrivateProfileStringA("S", key.c_str(), std::to_string(i).c_str(), argv[1])) ++failed;
  }
  return failed == 0 ? 0 : 1;
}
