#include "platform/os/system/SystemTimes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SystemTimes, TheCpuLineAddsUpAsWindowsCountsIt) {
  platform::SystemTimes times;
  // user nice system idle iowait irq softirq steal guest guest_nice
  ASSERT_TRUE(platform::ParseSystemTimes(
      "cpu  100 20 30 400 50 6 7 8 9 10\ncpu0 1 2 3 4 5 6 7 8 9 10\nintr 1 2\n", &times));
  EXPECT_EQ(times.idle, 450u);
  EXPECT_EQ(times.user, 120u);
  EXPECT_EQ(times.kernel, 30u + 6 + 7 + 8 + 450);
  // Eight fields are enough (older kernels have no guest columns).
  ASSERT_TRUE(platform::ParseSystemTimes("intr 5\ncpu 1 2 3 4 5 6 7 8\n", &times));
  EXPECT_EQ(times.idle, 9u);
}

TEST(SystemTimes, TextsWithoutAWholeCpuLineAreRefused) {
  const char* texts[] = {
      "",
      "cpu0 1 2 3 4 5 6 7 8\n",   // one processor only
      "cpu  1 2 3 4 5 6 7\n",     // short
      "cpu  1 2 3 x 5 6 7 8\n",   // not a number
      "cpu  1 2 3 -4 5 6 7 8\n",  // negative
      "cpu",
  };
  for (const char* text : texts) {
    platform::SystemTimes times;
    times.idle = 77;
    EXPECT_FALSE(platform::ParseSystemTimes(text, &times)) << text;
    EXPECT_EQ(times.idle, 77u) << text;
  }
}

TEST(SystemTimes, TheMachinesTimesGrow) {
  FILETIME idle{}, kernel{}, user{};
  ASSERT_TRUE(GetSystemTimes(&idle, &kernel, &user));
  auto value = [](const FILETIME& t) {
    return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  EXPECT_GE(value(kernel), value(idle));
  EXPECT_GT(value(kernel) + value(user), 0u);
}

}  // namespace
