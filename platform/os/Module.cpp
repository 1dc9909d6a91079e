/*
 * Answers the executable's path from a test override when one is set, and otherwise from the
 * /proc/self/exe link converted to ANSI.
 */
#include "platform/os/Module.h"

#include <unistd.h>

#include <cstring>
#include <mutex>

#include "platform/os/FileSystem.h"

namespace platform {
namespace {

std::mutex g_override_mutex;
std::string* g_override = nullptr;

}  // namespace

void SetModuleFilePath(std::string path) {
  std::lock_guard<std::mutex> lock(g_override_mutex);
  delete g_override;
  g_override = path.empty() ? nullptr : new std::string(std::move(path));
}

std::string ModuleFilePath() {
  {
    std::lock_guard<std::mutex> lock(g_override_mutex);
    // The lock is held only while the override is copied, not during readlink.
    if (g_override != nullptr) return *g_override;
  }
  char buf[4096];
  // readlink writes no terminating byte, so the view is built from the length n.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return std::string();
  return fs::FromSystemPath(std::string_view(buf, static_cast<size_t>(n)));
}

std::string ModuleFileName() {
  std::string path = ModuleFilePath();
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace platform

DWORD GetModuleFileNameA(void* module, char* buffer, DWORD size) {
  if (module != nullptr || buffer == nullptr || size == 0) return 0;
  std::string path = platform::ModuleFilePath();
  // Copies at most size-1 characters and always terminates the buffer. Example: a 10-character
  // path in an 8-byte buffer copies 7 characters and returns 7.
  size_t n = path.size() < size ? path.size() : size - 1;
  std::memcpy(buffer, path.data(), n);
  buffer[n] = '\0';
  return static_cast<DWORD>(n);
}
