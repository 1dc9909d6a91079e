#pragma once
// What the update-engine suites share: the process-wide start the launcher makes before any
// job runs, with the engine's sleeps sped up, and whole-file reads.
#include <fstream>
#include <sstream>
#include <string>

#include "Common/BaseThread.h"
#include "PlaygateDui/Code/DownloadTask.h"
#include "PlaygateDui/Code/HttpClient.h"
#include "platform/os/EngineSleep.h"

namespace engine_test {

// Pause checks, polls and retry waits keep their step counts, each step 1/100 as long.
inline bool StartEngine() {
  InitThreadRegistry();
  InitDownloadQueues();
  platform::SetEngineSleepDivisor(100);
  return HttpClient::GlobalInit() == 0;
}

inline void StopEngine() { platform::SetEngineSleepDivisor(1); }

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace engine_test
