/*
 * Keeps the process's monitor list behind a mutex and answers the Win32-style monitor calls from
 * it. Each handle packs the list's generation above a 12-bit slot holding index plus one.
 * SetMonitors bumps the generation, so handles given out by EnumDisplayMonitors before a
 * replacement fail in GetMonitorInfoA. GetSystemMetrics and SystemParametersInfoA read a copy of
 * the list and use its first primary monitor.
 */
#include "platform/window/Display.h"

#include <cstdint>
#include <mutex>

#include "platform/window/WinUser.h"

namespace platform::window {
namespace {

constexpr RECT kDefaultScreen = {0, 0, 1920, 1080};

struct MonitorList {
  std::mutex mutex;
  std::vector<Monitor> monitors{Monitor{kDefaultScreen, kDefaultScreen, true}};
  // Handles carry the list's generation, so one of a replaced list is known as stale.
  std::uintptr_t generation = 1;
};

MonitorList& TheList() {
  static MonitorList* list = new MonitorList;
  return *list;
}

constexpr unsigned kIndexBits = 12;

// For example, generation 3 and index 0 give 3 << 12 | 1 = 12289; a valid slot is never 0.
HMONITOR MakeHandle(std::uintptr_t generation, std::size_t index) {
  return reinterpret_cast<HMONITOR>(generation << kIndexBits | (index + 1));
}

bool FindMonitor(HMONITOR handle, Monitor* out) {
  const auto value = reinterpret_cast<std::uintptr_t>(handle);
  MonitorList& list = TheList();
  std::lock_guard<std::mutex> lock(list.mutex);
  // 12289 decodes to slot 1 and generation 3; a generation other than the list's current one, slot
  // 0 or a slot past the end is rejected.
  const std::size_t slot = value & ((1u << kIndexBits) - 1);
  if ((value >> kIndexBits) != list.generation || slot == 0 || slot > list.monitors.size())
    return false;
  *out = list.monitors[slot - 1];
  return true;
}

}  // namespace

std::vector<Monitor> Monitors() {
  MonitorList& list = TheList();
  std::lock_guard<std::mutex> lock(list.mutex);
  return list.monitors;
}

void SetMonitors(std::vector<Monitor> monitors) {
  // Caps the list at 4094 monitors so that index plus one always fits the 12 slot bits.
  if (monitors.size() >= (1u << kIndexBits) - 1) monitors.resize((1u << kIndexBits) - 2);
  bool has_primary = false;
  for (const Monitor& m : monitors) has_primary = has_primary || m.primary;
  if (!has_primary && !monitors.empty()) monitors.front().primary = true;
  MonitorList& list = TheList();
  std::lock_guard<std::mutex> lock(list.mutex);
  list.monitors = std::move(monitors);
  ++list.generation;
}

void ResetMonitors() { SetMonitors({Monitor{kDefaultScreen, kDefaultScreen, true}}); }

}  // namespace platform::window

BOOL EnumDisplayMonitors(HDC dc, LPCRECT clip, MONITORENUMPROC callback, LPARAM data) {
  if (dc != nullptr || clip != nullptr || callback == nullptr) return FALSE;
  // A copy taken under the lock keeps handles and rectangles consistent if SetMonitors runs during
  // the callbacks; those handles then go stale.
  std::vector<platform::window::Monitor> monitors;
  std::uintptr_t generation = 0;
  {
    auto& list = platform::window::TheList();
    std::lock_guard<std::mutex> lock(list.mutex);
    monitors = list.monitors;
    generation = list.generation;
  }
  // The callback runs without the lock: it may ask for the monitors' information.
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    // The callback gets its own copy of the rectangle, so a change it makes does not reach the
    // list.
    RECT rect = monitors[i].rect;
    if (!callback(platform::window::MakeHandle(generation, i), nullptr, &rect, data)) break;
  }
  return TRUE;
}

BOOL GetMonitorInfoA(HMONITOR monitor, LPMONITORINFO info) {
  platform::window::Monitor found;
  if (info == nullptr || info->cbSize < sizeof(MONITORINFO) ||
      !platform::window::FindMonitor(monitor, &found))
    return FALSE;
  info->rcMonitor = found.rect;
  info->rcWork = found.work;
  info->dwFlags = found.primary ? MONITORINFOF_PRIMARY : 0;
  return TRUE;
}

int GetSystemMetrics(int index) {
  if (index != SM_CXSCREEN && index != SM_CYSCREEN) return 0;
  for (const auto& m : platform::window::Monitors()) {
    if (!m.primary) continue;
    return index == SM_CXSCREEN ? m.rect.right - m.rect.left : m.rect.bottom - m.rect.top;
  }
  return 0;
}

BOOL SystemParametersInfoA(UINT action, UINT, void* out, UINT) {
  if (action != SPI_GETWORKAREA || out == nullptr) return FALSE;
  for (const auto& m : platform::window::Monitors()) {
    if (!m.primary) continue;
    *static_cast<RECT*>(out) = m.work;
    return TRUE;
  }
  return FALSE;
}
