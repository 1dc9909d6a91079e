/*
 * Pairs a pthread mutex with a condition variable on CLOCK_MONOTONIC and waits, under that mutex,
 * on a flag the caller owns.
 */
#include "platform/os/threads/Monitor.h"

#include <time.h>

#include <cerrno>

namespace platform {

Monitor::Monitor() {
  pthread_mutex_init(&mutex_, nullptr);
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  // Timed waits take absolute deadlines on this clock, so changes to the wall clock neither
  // stretch nor cut them.
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(&cond_, &attr);
  pthread_condattr_destroy(&attr);
}

Monitor::~Monitor() {
  pthread_cond_destroy(&cond_);
  pthread_mutex_destroy(&mutex_);
}

bool Monitor::waitFor(bool& flag, DWORD ms, bool consume) {
  timespec deadline{};
  if (ms != INFINITE) {
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += ms / 1000;
    // For example, ms of 1500 at 10.8 s gives 11 s plus 1.3e9 ns, which is carried to 12.3 s.
    deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1000000000L;
    }
  }
  MonitorLock guard(*this);
  // The loop absorbs spurious wakeups; a timeout that finds the flag set still succeeds.
  while (!flag) {
    int rc = ms == INFINITE ? pthread_cond_wait(&cond_, &mutex_)
                            : pthread_cond_timedwait(&cond_, &mutex_, &deadline);
    if (rc == ETIMEDOUT && !flag) return false;
  }
  if (consume) flag = false;
  return true;
}

}  // namespace platform
