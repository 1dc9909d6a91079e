/*
 * Samples processor load on a detached thread and publishes the process-wide flag that
 * IsUploadLimited reads. Start takes a baseline sample and launches Run. Each second Run samples
 * through SampleBusyPercent, counts busy samples and sets or clears the flag. Stop sets the shared
 * StopSignal; once Run sees it, the thread deletes the record.
 */
#include "PlaygateDui/Services/CpuWatch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <thread>

#include "Tabrix/core/Log.h"
#include "platform/os/system/SystemTimes.h"

namespace {

// One sample per kSampleMs; kBusySamplesToLimit samples at kBusyRate or above set the flag, and a
// window closes after kWindowSamples samples (300 × 1 s).
constexpr std::uint32_t kSampleMs = 1000;
constexpr int kBusyRate = 90;
constexpr int kBusySamplesToLimit = 5;
constexpr int kWindowSamples = 300;

// Written only by the load-watch thread.
std::atomic<int> gUploadLimited{0};

double Ticks(const FILETIME& time) {
  // FILETIME splits a 64-bit tick count into two 32-bit halves; joining them into a double turns
  // the deltas below into plain subtractions.
  return static_cast<double>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) |
                             time.dwLowDateTime);
}

bool ReadSystemTimes(double* idle, double* kernel, double* user) {
  FILETIME i{}, k{}, u{};
  if (!GetSystemTimes(&i, &k, &u)) return false;
  *idle = Ticks(i);
  *kernel = Ticks(k);
  *user = Ticks(u);
  return true;
}

}  // namespace

bool IsUploadLimited() { return gUploadLimited.load() != 0; }

CpuWatch* CpuWatch::Create(TimesReader reader, Sleeper sleeper) {
  return new CpuWatch(std::move(reader), std::move(sleeper));
}

// An empty reader falls back to GetSystemTimes; an empty sleeper leaves Wait on the stop signal's
// condition variable.
CpuWatch::CpuWatch(TimesReader reader, Sleeper sleeper)
    : reader_(reader ? std::move(reader) : TimesReader(&ReadSystemTimes)),
      sleeper_(std::move(sleeper)) {}

bool CpuWatch::Start() {
  busySamples_ = samples_ = 0;
  double idle = 0, kernel = 0, user = 0;
  const bool sampled = reader_(&idle, &kernel, &user);
  // Without a baseline the last times stay 0, so the first delta is taken against 0.
  if (sampled) {
    lastIdle_ = idle;
    lastKernel_ = kernel;
    lastUser_ = user;
  }
  try {
    threadRunning_ = true;
    // std::thread throws std::system_error when no thread can be made; the flag is set before the
    // thread starts so that Stop sees it.
    std::thread([this] { Run(); }).detach();
  } catch (const std::exception& e) {
    // No thread owns the record now, so Stop deletes it itself.
    threadRunning_ = false;
    ErrorLine("PlaygateDui/CpuWatch", __LINE__, "CpuWatch::Start", "load watch not started: %s",
              e.what());
  }
  return sampled;
}

void CpuWatch::Stop() {
  if (!threadRunning_) {
    delete this;
    return;
  }
  // The thread may free the record as soon as it sees the flag: only the shared signal is
  // touched from here on.
  std::shared_ptr<StopSignal> signal = signal_;
  std::lock_guard<std::mutex> lock(signal->mutex);
  signal->stop = true;
  signal->wake.notify_all();
}

bool CpuWatch::Stopping() {
  std::lock_guard<std::mutex> lock(signal_->mutex);
  return signal_->stop;
}

void CpuWatch::Wait(std::uint32_t milliseconds) {
  if (sleeper_) {
    // A given sleeper is not cut short by Stop; Run checks Stopping once it returns.
    sleeper_(milliseconds);
    return;
  }
  std::unique_lock<std::mutex> lock(signal_->mutex);
  // The predicate ends the wait as soon as Stop sets the flag and also absorbs spurious wakeups.
  signal_->wake.wait_for(lock, std::chrono::milliseconds(milliseconds),
                         [this] { return signal_->stop; });
}

int CpuWatch::SampleBusyPercent() {
  double idle = 0, kernel = 0, user = 0;
  if (!reader_(&idle, &kernel, &user)) return -1;
  // Kernel time includes idle time, so the kernel plus user deltas are all elapsed processor time.
  const double total = (kernel - lastKernel_) + (user - lastUser_);
  // No time passed (or the counters went back): no rate, and the last times stay.
  if (!(total > 0)) return -1;
  // Example: idle 300, kernel 600 and user 400 ticks since the last sample give total 1000 and
  // rate 100 − 30 = 70.
  const double rate = 100.0 - (idle - lastIdle_) / total * 100.0;
  lastIdle_ = idle;
  lastKernel_ = kernel;
  lastUser_ = user;
  if (!std::isfinite(rate)) return -1;
  // Clamped, then truncated: 99.7 becomes 99.
  return static_cast<int>(std::clamp(rate, 0.0, 100.0));
}

void CpuWatch::Run() {
  while (!Stopping()) {
    ++samples_;
    Wait(kSampleMs);
    // A stop during the wait ends the loop without taking another sample.
    if (Stopping()) break;
    const int rate = SampleBusyPercent();
    // A failed sample (−1) never counts as busy.
    if (rate >= kBusyRate) ++busySamples_;
    if (samples_ >= kWindowSamples) {
      // Only the window's last sample decides the lift; a failed sample (−1) also lifts it.
      if (rate < kBusyRate) {
        Log(0, "CPU Rate=%d,UnLimit P2P Upload....", rate);
        gUploadLimited.store(0);
      }
      // Both counters restart at every window's end, whether or not the flag was lifted.
      busySamples_ = samples_ = 0;
    }
    // While the flag is set, busy samples are still counted but have no effect until the window
    // resets them.
    if (gUploadLimited.load() == 0 && busySamples_ >= kBusySamplesToLimit) {
      Log(0, "CPU Rate=%d,Limit P2P Upload....", rate);
      gUploadLimited.store(1);
      busySamples_ = 0;
    }
  }
  Log(0, "CpuTest Thread Exit....");
  // From Start on, the thread owns the record; this is where it is freed after Stop.
  delete this;
}
