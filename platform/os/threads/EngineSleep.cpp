/*
 * Scales every engine wait by a divisor held in a relaxed atomic; EngineSleep sleeps for whatever
 * EngineWaitMs makes of its argument.
 */
#include "platform/os/threads/EngineSleep.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace platform {
namespace {

std::atomic<uint32_t> gDivisor{1};

}  // namespace

uint32_t EngineWaitMs(uint32_t milliseconds) {
  if (milliseconds == 0) return 0;
  uint32_t divisor = gDivisor.load(std::memory_order_relaxed);
  // With divisor 4, 10 ms becomes 2 ms and 3 ms becomes 0, which is raised to 1.
  uint32_t scaled = milliseconds / (divisor == 0 ? 1 : divisor);
  return scaled == 0 ? 1 : scaled;
}

void EngineSleep(uint32_t milliseconds) {
  if (milliseconds == 0) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(EngineWaitMs(milliseconds)));
}

void SetEngineSleepDivisor(uint32_t divisor) {
  gDivisor.store(divisor == 0 ? 1 : divisor, std::memory_order_relaxed);
}

}  // namespace platform
