#pragma once
// A mutex and a condition on the monotonic clock for the kernel objects' waits. It is built
// on the bare pthread calls and waitFor() holds its lock in its own frame, so a thread
// cancelled while it waits unwinds straight from the pthread wait into that lock's release:
// no instrumented frame lies in between (the address sanitizer trips over the stack left by
// template waits when a cancellation unwinds through them).
// Internal to platform/: system code and tools never include it (scripts/check-layers.sh).
#include <pthread.h>

#include "platform/os/system/WinTypes.h"

namespace platform {

class Monitor {
 public:
  Monitor();
  ~Monitor();
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;

  void lock() { pthread_mutex_lock(&mutex_); }
  void unlock() { pthread_mutex_unlock(&mutex_); }
  // With the lock held.
  void notifyAll() { pthread_cond_broadcast(&cond_); }

  // Waits until flag is true, at most ms milliseconds (INFINITE: no bound); when consume is
  // set, a flag that was seen is cleared again. Takes the lock itself.
  bool waitFor(bool& flag, DWORD ms, bool consume = false);

 private:
  pthread_mutex_t mutex_;
  pthread_cond_t cond_;
};

class MonitorLock {
 public:
  explicit MonitorLock(Monitor& monitor) : monitor_(monitor) { monitor_.lock(); }
  ~MonitorLock() { monitor_.unlock(); }
  MonitorLock(const MonitorLock&) = delete;
  MonitorLock& operator=(const MonitorLock&) = delete;

 private:
  Monitor& monitor_;
};

}  // namespace platform
