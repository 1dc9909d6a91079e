/*
 * Decides whether the game runs, either by looking for a window of class UnityWndClass or by
 * matching each running process's program file against the given path. Both paths are compared
 * with '/' separators. A process's path is tried as read and again with its ASCII letters
 * lower-cased, so a given path that is already lower-case still matches.
 */
#include "PlaygateDui/IsGameRunning.h"

#include <string>

#include "Tabrix/core/Log.h"
#include "platform/os/AnsiText.h"
#include "platform/os/Process.h"
#include "platform/window/ForeignWindow.h"

namespace {

std::string WithSlashes(const char* text) {
  std::string out = text;
  platform::AnsiSlashes(&out);
  return out;
}

// ASCII letters only; the two bytes of a double-byte character stay as they are.
std::string LowerAnsi(const std::string& text) {
  std::string out = text;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    // A byte from 0x81 up leads a double-byte character, so its trail byte is skipped unchanged
    // even when it falls in 'A'..'Z'.
    if (c >= 0x81) {
      ++i;
    } else if (c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

// The program file of one process, '/'-separated; empty when it cannot be read.
std::string ModuleOf(DWORD processId) {
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId);
  if (process == nullptr) return std::string();
  char name[MAX_PATH] = {};
  // n is 0 when the name cannot be read, which gives the empty string the caller skips.
  const DWORD n = GetModuleFileNameExA(process, nullptr, name, MAX_PATH);
  CloseHandle(process);
  return WithSlashes(std::string(name, n).c_str());
}

}  // namespace

bool IsGameRunning(const char* exeName, const char* exePath) {
  if (exePath == nullptr || exePath[0] == '\0')
    return !platform::window::CurrentForeignWindows().FindByClass("UnityWndClass").empty();

  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  const std::string path = WithSlashes(exePath);
  bool running = false;
  PROCESSENTRY32 entry = {};
  entry.dwSize = sizeof(entry);
  // The loop ends at the first match; a process whose file cannot be read never counts.
  for (BOOL more = Process32First(snapshot, &entry); more && !running;
       more = Process32Next(snapshot, &entry)) {
    const std::string module = ModuleOf(entry.th32ProcessID);
    if (module.empty()) continue;
    if (path.find(module) != std::string::npos ||
        path.find(LowerAnsi(module)) != std::string::npos) {
      Log(0, "ProgressIsRunning:[%s]", path.c_str());
      running = true;
    }
  }
  CloseHandle(snapshot);
  return running;
}
