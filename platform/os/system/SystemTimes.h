#pragma once
// The processor times of the whole machine since boot, as the load watch samples them: the
// first "cpu" line of /proc/stat summed into the idle, kernel and user times of Windows.
#include <string_view>

#include "platform/os/system/WinTypes.h"

// 100-nanosecond units, as two 32-bit halves.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

namespace platform {

struct SystemTimes {
  unsigned long long idle = 0;    // idle + iowait
  unsigned long long kernel = 0;  // system + irq + softirq + steal + idle + iowait
  unsigned long long user = 0;    // user + nice
};

// The times of a /proc/stat text, in its clock ticks; false when the text has no "cpu" line
// with at least the eight fields from user to steal.
bool ParseSystemTimes(std::string_view statText, SystemTimes* times);

}  // namespace platform

// Kernel time includes idle time, as on Windows. FALSE when /proc/stat cannot be read or
// parsed; the outputs are then untouched.
BOOL GetSystemTimes(FILETIME* idle, FILETIME* kernel, FILETIME* user);
