/*
 * Keeps one process-wide clock whose cached calendar time and local broken-down time are refreshed
 * under a lock. getDateTime refreshes before copying the fields, so all six come from one reading.
 */
#include "Tabrix/core/TimeManager.h"

#include "Tabrix/core/NeverDestroyed.h"
#include "platform/os/threads/Clock.h"

TimeManager::TimeManager() : start_tick_(platform::TickCount64()) { update(); }

TimeManager& TimeManager::Instance() {
  static NeverDestroyed<TimeManager> instance;
  return instance.get();
}

void TimeManager::update() {
  CsLockGuard guard(lock_);
  now_ = platform::TimeNow();
  platform::LocalTime(now_, &local_time_);
}

void TimeManager::getDateTime(int& year, int& month, int& day, int& hour, int& minute,
                              int& second) {
  CsLockGuard guard(lock_);
  update();
  year = local_time_.tm_year;
  month = local_time_.tm_mon;
  day = local_time_.tm_mday;
  hour = local_time_.tm_hour;
  minute = local_time_.tm_min;
  second = local_time_.tm_sec;
}

long long TimeManager::Now() { return platform::TimeNow(); }
