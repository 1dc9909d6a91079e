// The launcher as the start-up tests run it: the real application object with the tests'
// resources (small configuration table, settings template, the logging stand-in module as
// its BtModule resource). A started launcher gets no arguments, so its environment steers it; a
// launcher it restarts inherits the same:
//   MORVANE_TEST_NOW        seconds since 1970: the clock stands still there (log names)
//   MORVANE_TEST_RESOURCES  "TYPE:ID=file;TYPE:ID=": a resource from a file, or hidden
//   MORVANE_TEST_FAULTS     "Rename:NAME;Write:NAME": file operations on NAME fail
//   MORVANE_TEST_SELF       the path the program answers as its own (one that cannot start)
//   MORVANE_TEST_SLEEP_DIVISOR  waits of the engine's sleep last that many times shorter
// SIGUSR1 stands for the user's answer to the launcher-restart notice: the main window gets
// WM_DIALOG_REPLY with reply id 6.
#include <pthread.h>
#include <signal.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Common/threads/WindowMessages.h"
#include "PlaygateDui/PlaygateDui.h"
#include "platform/app/WinApp.h"
#include "platform/os/files/FileSystem.h"
#include "platform/os/process/Module.h"
#include "platform/os/process/Resource.h"
#include "platform/os/threads/Clock.h"
#include "platform/os/threads/EngineSleep.h"
#include "platform/window/HeadlessBackend.h"
#include "platform/window/WinUser.h"
#include "tests/support/TempDir.h"

CPlaygateDuiApp theApp;

namespace {

std::vector<std::string> Split(const char* text, char separator) {
  std::vector<std::string> parts;
  std::stringstream stream(text != nullptr ? text : "");
  std::string part;
  while (std::getline(stream, part, separator))
    if (!part.empty()) parts.push_back(part);
  return parts;
}

std::vector<platform::ScopedResource> ResourcesFromEnvironment() {
  std::vector<platform::ScopedResource> resources;
  for (const std::string& entry : Split(std::getenv("MORVANE_TEST_RESOURCES"), ';')) {
    const std::size_t colon = entry.find(':');
    const std::size_t equals = entry.find('=');
    if (colon == std::string::npos || equals == std::string::npos || equals < colon) continue;
    const std::string type = entry.substr(0, colon);
    const unsigned id =
        static_cast<unsigned>(std::stoul(entry.substr(colon + 1, equals - colon - 1)));
    const std::string file = entry.substr(equals + 1);
    if (file.empty()) resources.push_back(platform::ScopedResource::Hide(type.c_str(), id));
    else resources.emplace_back(type.c_str(), id, testing_support::ReadFile(file));
  }
  return resources;
}

void FaultsFromEnvironment() {
  std::vector<std::pair<platform::fs::FileFault, std::string>> faults;
  for (const std::string& entry : Split(std::getenv("MORVANE_TEST_FAULTS"), ';')) {
    const std::size_t colon = entry.find(':');
    if (colon == std::string::npos) continue;
    const std::string kind = entry.substr(0, colon);
    const platform::fs::FileFault fault = kind == "Rename"  ? platform::fs::FileFault::Rename
                                          : kind == "Write" ? platform::fs::FileFault::Write
                                                            : platform::fs::FileFault::Delete;
    faults.emplace_back(fault, "/" + entry.substr(colon + 1));
  }
  if (faults.empty()) return;
  platform::fs::SetFileFaultHook([faults](platform::fs::FileFault fault, const std::string& path) {
    for (const auto& [kind, suffix] : faults)
      if (kind == fault && path.size() >= suffix.size() &&
          path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
        return true;
    return false;
  });
}

// Blocked in every thread, SIGUSR1 is taken by one thread of its own.
void AnswerRestartNoticeOnSignal() {
  static sigset_t restart;
  sigemptyset(&restart);
  sigaddset(&restart, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &restart, nullptr);
  std::thread([] {
    for (int signal = 0; sigwait(&restart, &signal) == 0;)
      // The splash bears the same title: the main window is found by its class.
      if (HWND window = FindWindowA("DuiMainDlg", "Morvane"))
        PostMessage(window, WM_DIALOG_REPLY, 6, 1);
  }).detach();
}

}  // namespace

int main(int argc, char** argv) {
  // As the programs' own entry point: without a display, timers run on the real clock.
  platform::window::SetWindowBackend(&platform::window::RealTimeHeadlessBackend::Instance());
  AnswerRestartNoticeOnSignal();
  if (const char* now = std::getenv("MORVANE_TEST_NOW")) platform::SetFixedTime(std::atoll(now));
  if (const char* divisor = std::getenv("MORVANE_TEST_SLEEP_DIVISOR"))
    platform::SetEngineSleepDivisor(static_cast<std::uint32_t>(std::atoi(divisor)));
  const std::vector<platform::ScopedResource> resources = ResourcesFromEnvironment();
  FaultsFromEnvironment();
  if (const char* self = std::getenv("MORVANE_TEST_SELF")) platform::SetModuleFilePath(self);
  return platform::RunApplication(argc, argv);
}
