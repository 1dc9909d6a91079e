#pragma once
// What the update-engine suites share: the process-wide start the launcher makes before any
// job runs, with the engine's sleeps sped up, and whole-file reads.
#include <fstream>
#include <sstream>
#include <string>

#include "PlaygateDui/Code/UpdateEngine.h"
#include "platform/os/threads/EngineSleep.h"

namespace engine_test {

// Pause checks, polls and retry waits keep their step counts, each step 1/100 as long.
inline bool StartEngine() {
  platform::SetEngineSleepDivisor(100);
  return StartUpdateEngine();
}

inline void StopEngine() { platform::SetEngineSleepDivisor(1); }

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace engine_test
