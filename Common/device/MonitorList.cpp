/*
 * Lists each monitor's screen rectangle as left, top, width and height, gathered by
 * EnumDisplayMonitors and GetMonitorInfoA; Refresh rebuilds the list and GetAt reads it.
 */
#include "Common/device/MonitorList.h"

#include "platform/window/Display.h"

namespace {

BOOL CollectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  // Null handles are skipped; returning TRUE keeps the enumeration going.
  if (monitor != nullptr) reinterpret_cast<std::vector<HMONITOR>*>(data)->push_back(monitor);
  return TRUE;
}

}  // namespace

bool CMonitorList::Refresh() {
  mMonitors.clear();
  std::vector<HMONITOR> handles;
  EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&handles));
  for (HMONITOR handle : handles) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoA(handle, &info)) continue;
    const RECT& r = info.rcMonitor;
    // Width and height come from the edges: left 1920 and right 3840 give a width of 1920.
    mMonitors.push_back(MonitorRect{r.left, r.top, r.right - r.left, r.bottom - r.top, 0, 0});
  }
  return true;
}

bool CMonitorList::GetAt(int index, MonitorRect* out) const {
  if (out == nullptr || index < 0 || index >= GetCount()) return false;
  *out = mMonitors[static_cast<std::size_t>(index)];
  return true;
}
