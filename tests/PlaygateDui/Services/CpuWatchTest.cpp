#include "PlaygateDui/Services/CpuWatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/PlaygateDui/ScriptedLoad.h"
#include "tests/support/CaptureLog.h"
#include "tests/support/Eventually.h"

namespace {

using game_test::ScriptedWatch;

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  for (const auto& l : lines)
    if (l == line) return true;
  return false;
}

class CpuWatchTest : public ::testing::Test {
 protected:
  CpuWatchTest() {
    game_test::LiftUploadLimit(logs_);
    EXPECT_FALSE(IsUploadLimited());
  }

  testing_support::CapturedLogs logs_;
};

// Five busy seconds limit the upload; ten quiet ones do not lift it before the window ends.
TEST_F(CpuWatchTest, FiveBusySamplesLimitAndOnlyTheWindowsEndLifts) {
  ScriptedWatch watch(logs_);
  watch.Feed(95, 4);
  EXPECT_FALSE(IsUploadLimited());
  watch.Feed(95, 1);
  EXPECT_TRUE(IsUploadLimited());
  EXPECT_TRUE(Contains(logs_.normal(), "CPU Rate=95,Limit P2P Upload...."));
  watch.Feed(10, 294);  // samples 6 to 299
  EXPECT_TRUE(IsUploadLimited());
  watch.Feed(10, 1);  // sample 300
  EXPECT_FALSE(IsUploadLimited());
  EXPECT_TRUE(Contains(logs_.normal(), "CPU Rate=10,UnLimit P2P Upload...."));
}

TEST_F(CpuWatchTest, LoadAlternatingAround90IsLimitedAfterTenSeconds) {
  ScriptedWatch watch(logs_);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(watch.Feed({89, 91}));
  ASSERT_TRUE(watch.Feed({89}));
  EXPECT_FALSE(IsUploadLimited());
  ASSERT_TRUE(watch.Feed({91}));
  EXPECT_TRUE(IsUploadLimited());
}

// A window that ends busy keeps the limit, and the count starts again.
TEST_F(CpuWatchTest, AWindowEndingBusyKeepsTheLimit) {
  ScriptedWatch watch(logs_);
  watch.Feed(99, 5);
  EXPECT_TRUE(IsUploadLimited());
  watch.Feed(10, 294);
  watch.Feed(95, 1);
  EXPECT_TRUE(IsUploadLimited());
  watch.Feed(10, 300);
  EXPECT_FALSE(IsUploadLimited());
}

// The times as the watch reads them: failures and a standstill give -1 and keep the last
// times; odd counters give a rate clamped to 0..100.
TEST(CpuWatchSample, RatesFromTheTimesBetweenTwoSamples) {
  struct Times {
    bool ok;
    double idle, kernel, user;
  };
  std::vector<Times> script = {
      {true, 100, 200, 100},  // first sample (against zeros)
      {true, 150, 300, 100},  // 50 idle of 100: 50 %
      {false, 0, 0, 0},       // cannot be read: -1
      {true, 150, 300, 100},  // nothing passed: -1
      {true, 150, 400, 100},  // 0 idle of 100: 100 %
      {true, 450, 450, 100},  // more idle than passed: 0
      {true, 400, 550, 100},  // idle went back: 100
      {true, 400, 500, 100},  // time went back: -1
      {true, 420, 580, 100},  // against the last kept times: 20 of 30 idle, 33 %
  };
  std::size_t next = 0;
  CpuWatch* watch = CpuWatch::Create([&](double* i, double* k, double* u) {
    const Times t = script[next++];
    *i = t.idle;
    *k = t.kernel;
    *u = t.user;
    return t.ok;
  });
  watch->SampleBusyPercent();
  std::vector<int> rates;
  while (next < script.size()) rates.push_back(watch->SampleBusyPercent());
  watch->Stop();  // never started: freed at once
  EXPECT_EQ(rates, (std::vector<int>{50, -1, -1, 100, 0, 100, -1, 33}));
}

// The real times and a real second: the thread ends as soon as it is stopped.
TEST(CpuWatchStop, TheThreadEndsAtTheStopAndFreesItsRecord) {
  testing_support::CapturedLogs logs;
  CpuWatch* watch = CpuWatch::Create();
  EXPECT_TRUE(watch->Start());
  watch->Stop();
  EXPECT_TRUE(testing_support::Eventually(
      [&] { return Contains(logs.normal(), "CpuTest Thread Exit...."); }));
}

}  // namespace
