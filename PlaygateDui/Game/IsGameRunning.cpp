#include "PlaygateDui/Game/IsGameRunning.h"

#include <string>
#include <vector>

#include "Tabrix/core/Log.h"
#include "platform/os/files/FileSystem.h"
#include "platform/os/process/Process.h"
#include "platform/window/ForeignWindow.h"

namespace {

// The longest path of the Windows form, in characters, with its terminator.
constexpr std::size_t kLongestPath = 32768;

// The kernel's path for a path the programs hold, so that the drive form ("D:/Morvane/...") and
// the path as it stands ("/home/u/Morvane/...") compare alike; empty for a drive the table
// lacks.
std::string KernelPath(const char* path) {
  std::string system;
  return platform::fs::ToSystemPath(path, &system) ? system : std::string();
}

// ASCII letters only: every byte of a UTF-8 character lies above them.
std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The program file of one process as the kernel names it; empty when it cannot be read.
std::string ModuleOf(DWORD processId) {
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId);
  if (process == nullptr) return std::string();
  // Room for any path the system gives: a cut one could pass for another program's.
  std::vector<char> name(kLongestPath);
  const DWORD n =
      GetModuleFileNameExA(process, nullptr, name.data(), static_cast<DWORD>(name.size()));
  CloseHandle(process);
  return n == 0 ? std::string() : KernelPath(name.data());
}

}  // namespace

bool IsGameRunning(const char* exeName, const char* exePath) {
  if (exePath == nullptr || exePath[0] == '\0')
    return !platform::window::CurrentForeignWindows().FindByClass("UnityWndClass").empty();

  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  const std::string path = KernelPath(exePath);
  bool running = false;
  PROCESSENTRY32 entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32First(snapshot, &entry); more && !running && !path.empty();
       more = Process32Next(snapshot, &entry)) {
    const std::string module = ModuleOf(entry.th32ProcessID);
    if (module.empty()) continue;
    if (path.find(module) != std::string::npos ||
        path.find(LowerAscii(module)) != std::string::npos) {
      Log(0, "ProgressIsRunning:[%s]", exePath);
      running = true;
    }
  }
  CloseHandle(snapshot);
  return running;
}
