#pragma once
// Bounded waits for a condition another thread makes true: a hang fails the case at the bound
// instead of running into CTest's time-out. The bound is generous: a loaded machine may take
// long, and a case that holds never waits for it.
#include <chrono>
#include <thread>

namespace testing_support {

constexpr std::chrono::seconds kEventuallyBound{60};

// True once condition() holds; false when it still does not after the bound.
template <class Condition>
bool Eventually(Condition condition, std::chrono::milliseconds bound = kEventuallyBound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace testing_support
