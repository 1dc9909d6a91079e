/*
 * Checks that TimeManager reads the time that FixedClock sets, giving the year counted from 1900
 * and the month counted from 0. Each call reads the clock afresh and does not keep an earlier
 * value.
 */
#include "Tabrix/core/TimeManager.h"

#include <gtest/gtest.h>

#include "tests/support/FixedClock.h"

namespace {

TEST(TimeManager, GetDateTimeGivesYearsSince1900AndMonthFromZero) {
  testing_support::FixedClock clock(2021, 3, 3, 9, 5, 7);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  TimeManager::Instance().getDateTime(year, month, day, hour, minute, second);
  // 2021 - 1900 = 121; March is month 2.
  EXPECT_EQ(year, 121);
  EXPECT_EQ(month, 2);
  EXPECT_EQ(day, 3);
  EXPECT_EQ(hour, 9);
  EXPECT_EQ(minute, 5);
  EXPECT_EQ(second, 7);
  EXPECT_EQ(TimeManager::Now(), clock.time());
}

TEST(TimeManager, EveryReadingRefreshes) {
  int year, month, day, hour, minute, second;
  {
    testing_support::FixedClock clock(2021, 3, 3, 9, 5, 7);
    TimeManager::Instance().getDateTime(year, month, day, hour, minute, second);
  }
  testing_support::FixedClock later(2022, 12, 31, 23, 59, 58);
  TimeManager::Instance().getDateTime(year, month, day, hour, minute, second);
  EXPECT_EQ(year, 122);
  EXPECT_EQ(month, 11);
  EXPECT_EQ(day, 31);
  EXPECT_EQ(second, 58);
}

}  // namespace
