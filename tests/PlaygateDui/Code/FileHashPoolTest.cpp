#include "PlaygateDui/Code/FileHashPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Later indexes finish first, so an answer taken before its check ran would show.
TEST(FileHashPool, EveryCheckRunsOnceAndIsDoneWhenItsIndexIsTaken) {
  for (int threads : {1, 3, 8}) {
    constexpr int kCount = 200;
    std::vector<std::atomic<int>> runs(kCount);
    std::vector<int> answers(kCount, -1);
    {
      FileHashPool pool(
          kCount,
          [&](int i) {
            if (i % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
            answers[static_cast<size_t>(i)] = i * 3;
            ++runs[static_cast<size_t>(i)];
          },
          threads);
      for (int i = 0; i < kCount; ++i) {
        pool.Wait(i);
        ASSERT_EQ(answers[static_cast<size_t>(i)], i * 3) << threads << " threads, index " << i;
      }
    }
    for (int i = 0; i < kCount; ++i) EXPECT_EQ(runs[static_cast<size_t>(i)], 1) << i;
  }
}

// A stopped reader leaves the rest of a long list unread: the pool runs only a small window
// ahead of the index last taken.
TEST(FileHashPool, AReaderThatStopsEarlyLeavesTheRestOfTheListUnchecked) {
  constexpr int kCount = 10000;
  std::atomic<int> runs{0};
  {
    FileHashPool pool(
        kCount, [&](int) { ++runs; }, 4);
    pool.Wait(0);
    pool.Wait(5);
  }
  EXPECT_GE(runs.load(), 6);
  EXPECT_LE(runs.load(), 6 + 4 * 4 + 4);
}

// While the reader waits for one large file, the other threads go on through the small files
// after it, well past the few checks per thread a window of counts allows; still, a reader
// that stops leaves the rest unread once the bytes ahead of it reach the window.
TEST(FileHashPool, KnownSizesLetThePoolRunAheadOfALargeFileByBytes) {
  constexpr int kCount = 5000;
  constexpr uint64_t kSmall = 64 * 1024;
  std::atomic<int> runs{0};
  std::mutex mutex;
  std::condition_variable passed;
  bool farAhead = false;
  bool sawFarAhead = false;
  {
    FileHashPool pool(
        kCount,
        [&](int i) {
          ++runs;
          std::unique_lock<std::mutex> lock(mutex);
          if (i == 0) {
            // The large file: done only once a check far past it has run (or after a bound).
            sawFarAhead = passed.wait_for(lock, std::chrono::seconds(20), [&] { return farAhead; });
          } else if (i == 100) {
            farAhead = true;
            passed.notify_all();
          }
        },
        2, [](int i) { return i == 0 ? uint64_t{1} << 30 : kSmall; });
    pool.Wait(0);
    EXPECT_TRUE(sawFarAhead);
  }
  // Two threads: at most 128 MiB of small files ahead of the reader, a few more under way.
  EXPECT_LT(runs.load(), 2 * 1024 + 100);
}

TEST(FileHashPool, AnEmptyListNeedsNoThreadAndDefaultsStayWithinEightCores) {
  {
    FileHashPool pool(0, [](int) { FAIL(); });
  }
  EXPECT_GE(FileHashPool::DefaultThreads(), 1);
  EXPECT_LE(FileHashPool::DefaultThreads(), 8);
}

}  // namespace
