#include "platform/window/HeadlessBackend.h"

#include <new>

#include "platform/window/Display.h"

namespace platform::window {

// Never destroyed: UI threads may still wait in it while statics are torn down at exit.
HeadlessBackend& HeadlessBackend::Instance() {
  alignas(HeadlessBackend) static unsigned char storage[sizeof(HeadlessBackend)];
  static HeadlessBackend* backend = new (storage) HeadlessBackend();
  return *backend;
}

uint64_t HeadlessBackend::timerNow() const {
  if (!realClock_.load()) return now_.load();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - start_)
                                   .count());
}

// The virtual clock never reaches a timer by itself: advanceClock wakes the waiters instead.
void HeadlessBackend::waitForWork(std::unique_lock<std::mutex>& lock,
                                  std::condition_variable& wake, std::optional<uint64_t> timerDue,
                                  std::optional<RealTime> deadline) {
  if (realClock_.load() && timerDue) {
    const uint64_t now = timerNow();
    const RealTime due = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(*timerDue > now ? *timerDue - now : 0);
    if (!deadline || due < *deadline) deadline = due;
  }
  if (deadline) {
    wake.wait_until(lock, *deadline);
  } else {
    wake.wait(lock);
  }
}

void HeadlessBackend::useRealClock() {
  start_ = std::chrono::steady_clock::now();
  realClock_.store(true);
}

void HeadlessBackend::advanceClock(uint64_t milliseconds) {
  now_.fetch_add(milliseconds);
  NotifyTimerClockMoved();
}

void UseRealClockWithoutDisplay() {
  HeadlessBackend& headless = HeadlessBackend::Instance();
  if (&CurrentWindowBackend() == &headless) headless.useRealClock();
}

}  // namespace platform::window
