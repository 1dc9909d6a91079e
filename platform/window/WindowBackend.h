#pragma once
// What a display backend adds under the message layer: the clock the timers run on, the way a
// UI thread blocks while it has nothing to do, and the native side of each window. The
// headless backend is the default; a display backend is installed before the first window.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

#include "platform/os/WinTypes.h"

namespace platform::window {

class WindowBackend {
 public:
  using RealTime = std::chrono::steady_clock::time_point;

  virtual ~WindowBackend() = default;

  // Milliseconds on the clock the timers run on.
  virtual uint64_t timerNow() const = 0;
  // Blocks the calling UI thread, which holds lock, until wake is notified, the timer clock
  // reaches timerDue or the real deadline passes (each when given). May return early.
  virtual void waitForWork(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                           std::optional<uint64_t> timerDue, std::optional<RealTime> deadline) = 0;
  virtual void windowCreated(HWND) {}
  virtual void windowDestroyed(HWND) {}
};

// Null restores the headless backend. Install before the first window exists.
void SetWindowBackend(WindowBackend* backend);
WindowBackend& CurrentWindowBackend();

// Wakes every waiting UI thread: a clock that moves by itself has reached a new time.
void NotifyTimerClockMoved();

}  // namespace platform::window
