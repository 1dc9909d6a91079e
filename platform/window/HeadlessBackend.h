#pragma once
// The backend without a display: windows exist only as handles and queues, and timers run on
// a virtual clock that only moves when told, so every timer test is deterministic.
// Internal to platform/: system code and tools never include it (scripts/check-layers.sh).
#include <atomic>

#include "platform/window/WindowBackend.h"

namespace platform::window {

class HeadlessBackend final : public WindowBackend {
 public:
  static HeadlessBackend& Instance();

  uint64_t timerNow() const override { return now_.load(); }
  void waitForWork(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                   std::optional<uint64_t> timerDue, std::optional<RealTime> deadline) override;

  // Moves the virtual clock on; timers that fall due wake their threads.
  void advanceClock(uint64_t milliseconds);

  // A display without a compositor unless a test says otherwise.
  bool composited() const override { return composited_.load(); }
  void setComposited(bool composited) { composited_.store(composited); }

 private:
  std::atomic<uint64_t> now_{0};
  std::atomic<bool> composited_{false};
};

// A program's backend without a display: the same windows, with timers on the real clock.
// Installed by the programs' entry point; a display backend started later replaces it.
class RealTimeHeadlessBackend final : public WindowBackend {
 public:
  static RealTimeHeadlessBackend& Instance();

  uint64_t timerNow() const override;
  void waitForWork(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                   std::optional<uint64_t> timerDue, std::optional<RealTime> deadline) override;

 private:
  const RealTime start_ = std::chrono::steady_clock::now();
};

}  // namespace platform::window
