/*
 * Converts a local calendar time to seconds and fixes the platform clock to it for the object's
 * life; the destructor clears it.
 */
#include "tests/support/FixedClock.h"

#include <ctime>

#include "platform/os/threads/Clock.h"

namespace testing_support {

FixedClock::FixedClock(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // -1 lets mktime decide daylight saving for that local time; months arrive 1-based and years in
  // full, hence the offsets above.
  tm.tm_isdst = -1;
  time_ = static_cast<long long>(std::mktime(&tm));
  // The fixed time is set before the signal-safe clock is primed.
  platform::SetFixedTime(time_);
  platform::PrimeSignalSafeClock();
}

FixedClock::~FixedClock() { platform::ClearFixedTime(); }

}  // namespace testing_support
