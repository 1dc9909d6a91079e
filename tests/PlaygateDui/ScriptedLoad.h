#pragma once
// Processor times that give a load watch one scripted load per sample: each wait of the watch
// takes the next rate from the script (blocking until the test feeds one), so the test knows
// exactly which samples the watch has taken.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PlaygateDui/Services/CpuWatch.h"
#include "tests/support/CaptureLog.h"
#include "tests/support/Eventually.h"

namespace game_test {

class ScriptedLoad {
 public:
  bool Read(double* idle, double* kernel, double* user) {
    std::lock_guard<std::mutex> lock(mutex_);
    *idle = idle_;
    *kernel = kernel_;
    *user = user_;
    return true;
  }
  void Sleep() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++waits_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return next_ < rates_.size() || released_; });
    if (next_ == rates_.size()) return;
    const int rate = rates_[next_++];
    user_ += 40;  // 100 ticks in all, of which 100 - rate idle
    kernel_ += 60;
    idle_ += 100 - rate;
  }
  // Feeds the rates and waits until the watch has sampled them all and waits again.
  bool Feed(const std::vector<int>& rates) {
    std::unique_lock<std::mutex> lock(mutex_);
    rates_.insert(rates_.end(), rates.begin(), rates.end());
    changed_.notify_all();
    return changed_.wait_for(lock, std::chrono::seconds(30),
                             [this] { return waits_ == rates_.size() + 1; });
  }
  void Feed(int rate, int count) { ASSERT_TRUE(Feed(std::vector<int>(count, rate))); }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> rates_;
  std::size_t next_ = 0;
  std::size_t waits_ = 0;
  bool released_ = false;
  double idle_ = 5000, kernel_ = 9000, user_ = 3000;
};

// A load watch on a scripted load, started at once; when it goes, the watch is stopped and
// its thread waited for (its exit line).
class ScriptedWatch {
 public:
  explicit ScriptedWatch(testing_support::CapturedLogs& logs) : logs_(logs), exitsBefore_(Exits()) {
    ScriptedLoad* load = &load_;
    watch_ =
        CpuWatch::Create([load](double* i, double* k, double* u) { return load->Read(i, k, u); },
                         [load](std::uint32_t) { load->Sleep(); });
    EXPECT_TRUE(watch_->Start());
  }
  ~ScriptedWatch() {
    watch_->Stop();
    load_.Release();
    // An earlier watch may have logged its exit into the same capture: wait for this one's.
    const bool ended = testing_support::Eventually([this] { return Exits() > exitsBefore_; });
    EXPECT_TRUE(ended);
  }
  ScriptedWatch(const ScriptedWatch&) = delete;
  ScriptedWatch& operator=(const ScriptedWatch&) = delete;

  void Feed(int rate, int count) { load_.Feed(rate, count); }
  bool Feed(const std::vector<int>& rates) { return load_.Feed(rates); }

 private:
  std::size_t Exits() const {
    std::size_t exits = 0;
    for (const std::string& line : logs_.normal()) exits += line == "CpuTest Thread Exit....";
    return exits;
  }

  testing_support::CapturedLogs& logs_;
  const std::size_t exitsBefore_;
  ScriptedLoad load_;
  CpuWatch* watch_ = nullptr;
};

// The upload limit is process-wide: a limit left by another test is lifted by a quiet window.
// The watch logs into the caller's capture (a second one would close the caller's logs).
inline void LiftUploadLimit(testing_support::CapturedLogs& logs) {
  if (!IsUploadLimited()) return;
  ScriptedWatch watch(logs);
  watch.Feed(10, 300);
}

}  // namespace game_test
