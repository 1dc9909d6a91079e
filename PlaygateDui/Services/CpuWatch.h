#pragma once
// The load watch: a thread of its own samples the processor load once a second and asks the
// idle seeding to stop uploading while the computer is busy. Five busy seconds (90 % or more)
// within a 300-second window set the upload-limited flag; it is lifted only at the end of a
// window whose last sample is below 90 %. The record belongs to its thread, which frees it.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class CpuWatch {
 public:
  // The machine's idle, kernel (idle included) and user times; false when they cannot be had.
  using TimesReader = std::function<bool(double* idle, double* kernel, double* user)>;
  // Waits about that long; a watch being stopped may cut it short.
  using Sleeper = std::function<void(std::uint32_t milliseconds)>;

  // A new record: the system's times and a second's wait unless the caller gives others.
  static CpuWatch* Create(TimesReader reader = {}, Sleeper sleeper = {});

  // Takes a first sample and starts the thread; answers whether that sample was had.
  bool Start();
  // Asks the thread to end (at once when it is waiting); it then frees the record. The owner
  // forgets its pointer here and never touches the record again.
  void Stop();
  // The busy share since the last sample, 0 to 100; -1 when the times cannot be had or no
  // time passed (the last times then stay).
  int SampleBusyPercent();

 private:
  struct StopSignal {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
  };

  CpuWatch(TimesReader reader, Sleeper sleeper);
  ~CpuWatch() = default;
  void Run();
  void Wait(std::uint32_t milliseconds);
  bool Stopping();

  TimesReader reader_;
  Sleeper sleeper_;
  double lastIdle_ = 0;
  double lastKernel_ = 0;
  double lastUser_ = 0;
  int busySamples_ = 0;
  int samples_ = 0;
  bool threadRunning_ = false;
  std::shared_ptr<StopSignal> signal_ = std::make_shared<StopSignal>();
};

// The load watch's decision: the seeding's upload is limited while the computer is busy.
bool IsUploadLimited();
