/*
 * Provides the two headless backends: singletons built once in static storage, a clock, and a wait
 * on the caller's condition variable. The virtual-clock backend waits only for the real-time
 * deadline and leaves timers to advanceClock. The real-time backend turns the next timer's due
 * millisecond into a steady_clock point and waits until that point or the deadline, whichever
 * comes first.
 */
#include "platform/window/HeadlessBackend.h"

#include <new>

namespace platform::window {

// Never destroyed: UI threads may still wait in it while statics are torn down at exit.
HeadlessBackend& HeadlessBackend::Instance() {
  // Placement new into static storage means no destructor is registered, so the object outlives
  // exit-time teardown.
  alignas(HeadlessBackend) static unsigned char storage[sizeof(HeadlessBackend)];
  static HeadlessBackend* backend = new (storage) HeadlessBackend();
  return *backend;
}

// The virtual clock never reaches a timer by itself: advanceClock wakes the waiters instead.
void HeadlessBackend::waitForWork(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                                  std::optional<uint64_t>, std::optional<RealTime> deadline) {
  if (deadline) {
    wake.wait_until(lock, *deadline);
  } else {
    wake.wait(lock);
  }
}

void HeadlessBackend::advanceClock(uint64_t milliseconds) {
  // The add comes before the notification, so woken waiters already read the new time.
  now_.fetch_add(milliseconds);
  NotifyTimerClockMoved();
}

// Built the same way as HeadlessBackend::Instance, for the same reason.
RealTimeHeadlessBackend& RealTimeHeadlessBackend::Instance() {
  alignas(RealTimeHeadlessBackend) static unsigned char storage[sizeof(RealTimeHeadlessBackend)];
  static RealTimeHeadlessBackend* backend = new (storage) RealTimeHeadlessBackend();
  return *backend;
}

uint64_t RealTimeHeadlessBackend::timerNow() const {
  // Counts whole milliseconds since this backend was built, which is the scale timerDue uses in
  // waitForWork.
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - start_)
                                   .count());
}

void RealTimeHeadlessBackend::waitForWork(std::unique_lock<std::mutex>& lock,
                                          std::condition_variable& wake,
                                          std::optional<uint64_t> timerDue,
                                          std::optional<RealTime> deadline) {
  std::optional<RealTime> until = deadline;
  if (timerDue) {
    // For example, timerDue 1500 with the deadline at start_ plus 1 s keeps the deadline, since
    // the timer falls later.
    const RealTime due = start_ + std::chrono::milliseconds(*timerDue);
    if (!until || due < *until) until = due;
  }
  if (until) {
    wake.wait_until(lock, *until);
  } else {
    wake.wait(lock);
  }
}

}  // namespace platform::window
