#include "platform/os/threads/Thread.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <new>

#include "platform/os/process/CrashHandler.h"
#include "platform/os/threads/Monitor.h"

namespace {

// How long TerminateThread waits for a cancelled thread to unwind.
constexpr DWORD kCancelWaitMs = 1000;

std::atomic<unsigned> gFailingStarts{0};

// Takes one of the failures a test asked for, if any is left.
bool TakeFailingStart() {
  unsigned left = gFailingStarts.load();
  while (left > 0 && !gFailingStarts.compare_exchange_weak(left, left - 1)) {
  }
  return left > 0;
}

// Plain futex calls: unlike the standard waits they are safe inside a signal handler.
void FutexWait(std::atomic<unsigned>* word, unsigned expected) {
  syscall(SYS_futex, reinterpret_cast<unsigned*>(word), FUTEX_WAIT_PRIVATE, expected, nullptr,
          nullptr, 0);
}

void FutexWake(std::atomic<unsigned>* word) {
  syscall(SYS_futex, reinterpret_cast<unsigned*>(word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr,
          nullptr, 0);
}

// True when a has reached b on a wrapping counter.
bool Reached(unsigned a, unsigned b) { return static_cast<int>(a - b) >= 0; }

int SuspendSignal() { return SIGRTMIN + 2; }

class ThreadObject;
thread_local ThreadObject* t_current = nullptr;

void OnSuspendSignal(int);

void InstallSuspendHandler() {
  static const bool installed = [] {
    struct sigaction sa {};
    sa.sa_handler = OnSuspendSignal;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    return ::sigaction(SuspendSignal(), &sa, nullptr) == 0;
  }();
  (void)installed;
}

// Suspension: every change of the suspend count bumps a generation word. A suspended thread
// parks in the signal handler on that word, acknowledging the generation it saw, so a
// suspender knows the thread has stopped and a resume always wakes it.
class ThreadObject final : public platform::KernelObject {
 public:
  ThreadObject(ThreadProc proc, void* argument) : proc_(proc), argument_(argument) {}

  bool waitFor(DWORD ms) override { return monitor_.waitFor(ended_, ms); }

  void run() {
    // Marks the end also when the thread is cancelled and unwinds through here.
    struct EndGuard {
      ThreadObject* self;
      bool returned = false;
      DWORD code = 0;
      ~EndGuard() { self->finish(returned, code); }
    } guard{this};
    publishSelf();
    platform::CrashAltStack altStack;
    guard.code = proc_(argument_);
    guard.returned = true;
  }

  unsigned waitForId() {
    monitor_.waitFor(published_, INFINITE);
    return id_;
  }

  bool exitCode(DWORD* code) {
    platform::MonitorLock lock(monitor_);
    *code = ended_ ? exit_code_ : STILL_ACTIVE;
    return true;
  }

  bool terminate(DWORD code) {
    // A parked thread must run on to its next cancellation point.
    suspend_count_.store(0);
    bumpGeneration();
    {
      platform::MonitorLock lock(monitor_);
      if (ended_) return true;
      terminate_code_ = code;
      ::pthread_cancel(thread_);
    }
    return waitFor(kCancelWaitMs);
  }

  DWORD suspend() {
    unsigned generation;
    bool self;
    {
      platform::MonitorLock lock(monitor_);
      if (ended_) return kThreadCallFailed;
      unsigned previous = suspend_count_.fetch_add(1);
      if (previous != 0) return previous;
      generation = bumpGeneration();
      self = ::pthread_equal(thread_, ::pthread_self()) != 0;
      // Signalled under the lock: the thread cannot pass its end meanwhile.
      if (!self && !sendSuspendSignal()) return kThreadCallFailed;
    }
    if (self) {
      park();
      return 0;
    }
    for (unsigned seen = acked_.load(); !Reached(seen, generation); seen = acked_.load()) {
      FutexWait(&acked_, seen);
    }
    return 0;
  }

  // Takes no lock: the thread may be parked while it holds the monitor.
  DWORD resume() {
    unsigned previous = suspend_count_.load();
    while (previous > 0 && !suspend_count_.compare_exchange_weak(previous, previous - 1)) {
    }
    if (previous == 1) bumpGeneration();
    return previous;
  }

  // Runs on this thread, inside the suspend signal's handler. Every generation seen is
  // acknowledged, also one whose resume came first.
  void park() {
    signal_in_flight_.store(false);
    for (;;) {
      unsigned generation = generation_.load();
      bool suspended = suspend_count_.load() != 0;
      acked_.store(generation);
      FutexWake(&acked_);
      if (!suspended) return;
      FutexWait(&generation_, generation);
    }
  }

 private:
  void publishSelf() {
    platform::MonitorLock lock(monitor_);
    thread_ = ::pthread_self();
    t_current = this;
    id_ = static_cast<unsigned>(syscall(SYS_gettid));
    published_ = true;
    monitor_.notifyAll();
  }

  // One signal in flight at a time: a handler still to run reads the newest count anyway,
  // and queued signals would each run the handler once more.
  bool sendSuspendSignal() {
    if (signal_in_flight_.exchange(true)) return true;
    InstallSuspendHandler();
    if (::pthread_kill(thread_, SuspendSignal()) == 0) return true;
    signal_in_flight_.store(false);
    suspend_count_.store(0);
    bumpGeneration();
    return false;
  }

  // A thread that did not return was cancelled: it ends with the code given to terminate.
  void finish(bool returned, DWORD code) {
    t_current = nullptr;
    {
      platform::MonitorLock lock(monitor_);
      exit_code_ = returned ? code : terminate_code_;
      ended_ = true;
      monitor_.notifyAll();
      acked_.store(generation_.load());  // a suspender still waiting stops waiting
    }
    FutexWake(&acked_);
    release();  // the thread's own reference
  }

  unsigned bumpGeneration() {
    unsigned generation = generation_.fetch_add(1) + 1;
    FutexWake(&generation_);
    return generation;
  }

  ThreadProc proc_;
  void* argument_;
  platform::Monitor monitor_;
  pthread_t thread_{};
  unsigned id_ = 0;
  bool published_ = false;
  bool ended_ = false;
  DWORD exit_code_ = STILL_ACTIVE;
  DWORD terminate_code_ = 0;
  std::atomic<unsigned> suspend_count_{0};
  std::atomic<unsigned> generation_{0};
  std::atomic<unsigned> acked_{0};
  std::atomic<bool> signal_in_flight_{false};
};

void OnSuspendSignal(int) {
  int saved = errno;
  if (ThreadObject* self = t_current) self->park();
  errno = saved;
}

void* Trampoline(void* p) {
  static_cast<ThreadObject*>(p)->run();
  return nullptr;
}

ThreadObject* AsThread(HANDLE handle) { return dynamic_cast<ThreadObject*>(handle); }

}  // namespace

HANDLE BeginThreadEx(ThreadProc proc, void* argument, unsigned* threadId) {
  if (TakeFailingStart()) return nullptr;
  auto* thread = new (std::nothrow) ThreadObject(proc, argument);
  if (thread == nullptr) return nullptr;
  thread->addRef();  // one for the caller's handle, one for the running thread

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t tid;
  int rc = pthread_create(&tid, &attr, Trampoline, thread);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    thread->release();
    thread->release();
    return nullptr;
  }
  unsigned id = thread->waitForId();
  if (threadId != nullptr) *threadId = id;
  return thread;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
  ThreadObject* t = AsThread(thread);
  if (t == nullptr || exitCode == nullptr) return FALSE;
  return t->exitCode(exitCode) ? TRUE : FALSE;
}

DWORD GetCurrentThreadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }

// A wait that nothing ends early: a cancelled sleeper then unwinds the way every other wait
// of the layer does.
void Sleep(DWORD ms) {
  platform::Monitor idle;
  bool never = false;
  idle.waitFor(never, ms);
}

BOOL TerminateThread(HANDLE thread, DWORD exitCode) {
  ThreadObject* t = AsThread(thread);
  if (t == nullptr) return FALSE;
  return t->terminate(exitCode) ? TRUE : FALSE;
}

DWORD SuspendThread(HANDLE thread) {
  ThreadObject* t = AsThread(thread);
  return t != nullptr ? t->suspend() : kThreadCallFailed;
}

DWORD ResumeThread(HANDLE thread) {
  ThreadObject* t = AsThread(thread);
  return t != nullptr ? t->resume() : kThreadCallFailed;
}

void platform::FailNextThreadStarts(unsigned count) { gFailingStarts.store(count); }

int platform::UsableProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}
