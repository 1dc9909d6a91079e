/*
 * Sleeps for the asked time divided by a process-wide divisor, so every engine wait can be
 * shortened at once; the default divisor of 1 keeps waits as asked.
 */
#include "platform/os/EngineSleep.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace platform {
namespace {

std::atomic<uint32_t> gDivisor{1};

}  // namespace

void EngineSleep(uint32_t milliseconds) {
  if (milliseconds == 0) return;
  uint32_t divisor = gDivisor.load(std::memory_order_relaxed);
  // Example: 50 ms with divisor 100 gives 0, which is raised to 1 ms so that a nonzero wait still
  // sleeps.
  uint32_t scaled = milliseconds / (divisor == 0 ? 1 : divisor);
  std::this_thread::sleep_for(std::chrono::milliseconds(scaled == 0 ? 1 : scaled));
}

void SetEngineSleepDivisor(uint32_t divisor) {
  gDivisor.store(divisor == 0 ? 1 : divisor, std::memory_order_relaxed);
}

}  // namespace platform
