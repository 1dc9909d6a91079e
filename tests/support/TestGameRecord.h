#pragma once
// What the test game (tests/support/programs/TestGame.cpp) recorded in its record folder.
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace testing_support {

// The arguments it was started with, its program's name left out.
inline std::vector<std::string> RecordedArguments(const std::string& record) {
  std::vector<std::string> args;
  const std::string bytes = ReadFile(record + "/argv");
  for (std::size_t start = 0, end; (end = bytes.find('\0', start)) != std::string::npos;
       start = end + 1)
    args.push_back(bytes.substr(start, end - start));
  return args;
}

}  // namespace testing_support
