#pragma once
// The calendar clock and the tick counter. Tests may fix "now" so that anything dated
// (log prefixes, assertion and dump file names) is predictable.
#include <ctime>

namespace platform {

// Seconds since 1970-01-01 00:00 UTC, or the fixed time when one is set.
long long TimeNow();
// Local broken-down time of t; false when it cannot be converted.
bool LocalTime(long long t, std::tm* out);
// Milliseconds of a steady clock (not affected by the fixed time).
unsigned long long TickCount64();

void SetFixedTime(long long t);
void ClearFixedTime();

// Local time of TimeNow() without locks or allocation, for use inside a signal handler. It
// uses the UTC offset seen by the last LocalTime call (or by PrimeSignalSafeClock).
void SignalSafeLocalTime(std::tm* out);
void PrimeSignalSafeClock();

}  // namespace platform
