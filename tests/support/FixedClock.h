#pragma once
// Fixes the platform clock at a local date and time for one scope.

namespace testing_support {

class FixedClock {
 public:
  FixedClock(int year, int month, int day, int hour, int minute, int second);
  ~FixedClock();
  FixedClock(const FixedClock&) = delete;
  FixedClock& operator=(const FixedClock&) = delete;

  long long time() const { return time_; }

 private:
  long long time_;
};

}  // namespace testing_support
