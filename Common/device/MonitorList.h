#pragma once
// The rectangles of the desktop's monitors in enumeration order (the desktop pointer takes the
// smallest left and top of them).
#include <cstdint>
#include <vector>

struct MonitorRect {
  std::int32_t left;
  std::int32_t top;
  std::int32_t width;
  std::int32_t height;
  std::int32_t reserved1;  // always 0
  std::int32_t reserved2;  // always 0
};
static_assert(sizeof(MonitorRect) == 24);

class CMonitorList {
 public:
  bool Refresh();
  int GetCount() const { return static_cast<int>(mMonitors.size()); }
  // False, out untouched, for an index outside the list or a null out.
  bool GetAt(int index, MonitorRect* out) const;

 private:
  std::vector<MonitorRect> mMonitors;
};
