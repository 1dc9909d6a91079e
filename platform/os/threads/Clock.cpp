/*
 * Serves the wall clock, a fixed time that tests can set, a monotonic millisecond tick, and a
 * local time usable inside signal handlers. The fixed time and the UTC offset live in relaxed
 * atomics. TimeNow and SignalSafeLocalTime return the fixed time whenever one is set. Each
 * successful LocalTime records the offset, which SignalSafeLocalTime adds to UTC seconds before
 * CivilFromDays turns the day count into a date. Unless PrimeSignalSafeClock or LocalTime has run
 * first, the offset is 0 and the handler's time is UTC.
 */
#include "platform/os/threads/Clock.h"

#include <time.h>

#include <atomic>
#include <climits>

namespace platform {
namespace {

constexpr long long kNoFixedTime = LLONG_MIN;
std::atomic<long long> g_fixed_time{kNoFixedTime};
std::atomic<long> g_utc_offset{0};

// Days since 1970-01-01 to a civil date (H. Hinnant's algorithm); no library calls.
void CivilFromDays(long long z, int* y, unsigned* m, unsigned* d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long yy = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // mp counts months from March, so a leap day falls last; z of 0 gives doy 306 and mp 10, which
  // is 1 January, whose year is one past yy.
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int>(yy + (*m <= 2));
}

}  // namespace

long long TimeNow() {
  long long fixed = g_fixed_time.load(std::memory_order_relaxed);
  if (fixed != kNoFixedTime) return fixed;
  return static_cast<long long>(::time(nullptr));
}

bool LocalTime(long long t, std::tm* out) {
  time_t tt = static_cast<time_t>(t);
  if (localtime_r(&tt, out) == nullptr) return false;
  g_utc_offset.store(out->tm_gmtoff, std::memory_order_relaxed);
  return true;
}

unsigned long long TickCount64() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<unsigned long long>(ts.tv_sec) * 1000ULL +
         static_cast<unsigned long long>(ts.tv_nsec) / 1000000ULL;
}

void SetFixedTime(long long t) { g_fixed_time.store(t, std::memory_order_relaxed); }
void ClearFixedTime() { g_fixed_time.store(kNoFixedTime, std::memory_order_relaxed); }

void PrimeSignalSafeClock() {
  std::tm tm;
  LocalTime(TimeNow(), &tm);
}

void SignalSafeLocalTime(std::tm* out) {
  long long fixed = g_fixed_time.load(std::memory_order_relaxed);
  long long t = fixed;
  if (fixed == kNoFixedTime) {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    t = ts.tv_sec;
  }
  t += g_utc_offset.load(std::memory_order_relaxed);
  // Floors toward earlier days: t of -1 gives days -1 and secs 86399, which is 23:59:59 on 31
  // December 1969.
  long long days = t / 86400;
  long long secs = t % 86400;
  if (secs < 0) {
    secs += 86400;
    --days;
  }
  int year;
  unsigned month, day;
  CivilFromDays(days, &year, &month, &day);
  *out = std::tm{};
  out->tm_year = year - 1900;
  out->tm_mon = static_cast<int>(month) - 1;
  out->tm_mday = static_cast<int>(day);
  out->tm_hour = static_cast<int>(secs / 3600);
  out->tm_min = static_cast<int>(secs / 60 % 60);
  out->tm_sec = static_cast<int>(secs % 60);
}

}  // namespace platform
