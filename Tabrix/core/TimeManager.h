#pragma once
// The library's clock: the current calendar time and its local broken-down form, refreshed
// on demand by everything that dates its output (log lines above all).
#include <ctime>

#include "Tabrix/core/CsLock.h"
#include "Tabrix/core/NeverDestroyed.h"

class TimeManager {
 public:
  // Built on first use; never destroyed, since detached threads may still log at exit.
  static TimeManager& Instance();

  void update();
  // One consistent reading: years since 1900, month 0-11, day of month, hour, minute, second.
  void getDateTime(int& year, int& month, int& day, int& hour, int& minute, int& second);

  // Seconds since 1970-01-01 00:00 UTC; needs no instance.
  static long long Now();

 private:
  friend class NeverDestroyed<TimeManager>;
  TimeManager();
  TimeManager(const TimeManager&) = delete;
  TimeManager& operator=(const TimeManager&) = delete;

  unsigned long long start_tick_;
  long long now_ = 0;
  std::tm local_time_{};
  CsLock lock_;
};
