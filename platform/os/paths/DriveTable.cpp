/*
 * Holds the process-wide drive table behind one mutex: SetDriveTable installs a table of its own,
 * ResetDriveTable drops it, and DriveTable answers a copy of that table or of the default one
 * built from HOME.
 */
#include "platform/os/paths/DriveTable.h"

#include <cstdlib>
#include <mutex>

#include "platform/os/paths/ResolvedFolder.h"

namespace platform::fs {
namespace {

std::mutex g_drive_mutex;
std::vector<Drive>* g_drives = nullptr;  // null: the default table

// Called with g_drive_mutex held. Resolved once per value of HOME: every path conversion asks.
std::vector<Drive> DefaultDrives() {
  // Both strings are allocated and never deleted, so they stay valid after static destruction
  // begins.
  static std::string* seen = new std::string;
  static std::string* resolved = new std::string;
  const char* home = std::getenv("HOME");
  // An unset or relative HOME counts as "/".
  const std::string value = home != nullptr && *home == '/' ? home : "/";
  // ResolvedFolder never answers "" for an absolute path, so an empty string means no resolution
  // has happened yet.
  if (resolved->empty() || value != *seen) {
    *seen = value;
    *resolved = ResolvedFolder(value);
  }
  return {{'C', "/"}, {'D', *resolved}};
}

}  // namespace

std::vector<Drive> DriveTable() {
  std::lock_guard<std::mutex> lock(g_drive_mutex);
  // A copy is answered so the caller may keep it after the lock is released.
  return g_drives != nullptr ? *g_drives : DefaultDrives();
}

void SetDriveTable(std::vector<Drive> drives) {
  std::lock_guard<std::mutex> lock(g_drive_mutex);
  delete g_drives;
  g_drives = new std::vector<Drive>(std::move(drives));
}

void ResetDriveTable() {
  std::lock_guard<std::mutex> lock(g_drive_mutex);
  delete g_drives;
  g_drives = nullptr;
}

bool UsableDriveRoot(std::string_view root) { return root.find('\\') == std::string_view::npos; }

}  // namespace platform::fs
