/*
 * Reads the aggregate cpu line of /proc/stat and reshapes its tick counters into Windows-style
 * idle, kernel and user FILETIMEs. ParseSystemTimes finds that line and parses its first eight
 * numbers; GetSystemTimes reads the file, asks sysconf for the tick rate and scales each sum to
 * 100-nanosecond units.
 */
#include "platform/os/system/SystemTimes.h"

#include <unistd.h>

#include <charconv>
#include <string>

#include "platform/os/system/SystemInfo.h"

namespace platform {

bool ParseSystemTimes(std::string_view text, SystemTimes* times) {
  // The aggregate line is "cpu" followed by blanks; "cpu0" and the like are single processors.
  std::string_view line;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view candidate = text.substr(start, end - start);
    if (candidate.size() > 3 && candidate.substr(0, 3) == "cpu" &&
        (candidate[3] == ' ' || candidate[3] == '\t')) {
      line = candidate.substr(3);
      break;
    }
    start = end + 1;
  }
  if (line.empty()) return false;
  unsigned long long fields[8] = {};
  std::size_t count = 0;
  const char* p = line.data();
  const char* const end = line.data() + line.size();
  while (count < 8) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    if (p == end) break;
    const auto [next, error] = std::from_chars(p, end, fields[count]);
    // Each number must end at a blank, a carriage return or the line's end: "12x" fails the whole
    // parse. Fields after the eighth are never read.
    if (error != std::errc() || (next < end && *next != ' ' && *next != '\t' && *next != '\r'))
      return false;
    p = next;
    ++count;
  }
  if (count < 8) return false;
  enum { kUser, kNice, kSystem, kIdle, kIowait, kIrq, kSoftirq, kSteal };
  times->idle = fields[kIdle] + fields[kIowait];
  times->user = fields[kUser] + fields[kNice];
  // Idle is added into kernel: fields 10 2 5 80 3 1 1 0 give idle 83, user 12 and kernel 5 + 1 + 1
  // + 0 + 83 = 90.
  times->kernel = fields[kSystem] + fields[kIrq] + fields[kSoftirq] + fields[kSteal] + times->idle;
  return true;
}

}  // namespace platform

namespace {

void ToFileTime(unsigned long long ticks, long ticksPerSecond, FILETIME* out) {
  // The per-tick factor is found first by integer division: at 100 ticks per second a tick is
  // 100000 units, so 250 ticks become 25000000.
  const unsigned long long units =
      ticks * (10000000ULL / static_cast<unsigned long long>(ticksPerSecond));
  out->dwLowDateTime = static_cast<DWORD>(units & 0xFFFFFFFFu);
  out->dwHighDateTime = static_cast<DWORD>(units >> 32);
}

}  // namespace

BOOL GetSystemTimes(FILETIME* idle, FILETIME* kernel, FILETIME* user) {
  std::string text;
  platform::SystemTimes times;
  if (!platform::ReadSystemFile("/proc/stat", &text) || !platform::ParseSystemTimes(text, &times))
    return FALSE;
  long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
  // An unusable answer falls back to 100; the upper bound keeps ToFileTime's integer factor at 1
  // or more.
  if (ticksPerSecond <= 0 || ticksPerSecond > 10000000) ticksPerSecond = 100;
  if (idle != nullptr) ToFileTime(times.idle, ticksPerSecond, idle);
  if (kernel != nullptr) ToFileTime(times.kernel, ticksPerSecond, kernel);
  if (user != nullptr) ToFileTime(times.user, ticksPerSecond, user);
  return TRUE;
}
