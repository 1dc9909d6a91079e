/*
 * Runs a thread procedure on a detached pthread and gives it out as a reference-counted kernel
 * object that can be waited on and asked for its exit code. BeginThreadEx blocks until run has
 * published the kernel thread id. When the procedure returns or unwinds, run marks the end, wakes
 * any waiters and drops the thread's own reference. Both threads read and write the shared state
 * only under mutex_.
 */
#include "platform/os/Thread.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/os/CrashHandler.h"

namespace {

class ThreadObject final : public platform::KernelObject {
 public:
  ThreadObject(ThreadProc proc, void* argument) : proc_(proc), argument_(argument) {}

  // An INFINITE wait returns only once the thread has ended. Any other time-out returns false if
  // it passes first, and 0 just tests ended_ without blocking.
  bool waitFor(DWORD ms) override {
    std::unique_lock<std::mutex> lock(mutex_);
    if (ms == INFINITE) {
      ended_cv_.wait(lock, [this] { return ended_; });
      return true;
    }
    return ended_cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return ended_; });
  }

  void run() {
    // Marks the end even when the thread is cancelled and unwinds through here.
    struct EndGuard {
      ThreadObject* self;
      ~EndGuard() { self->finish(); }
    } guard{this};
    // The id is published before the procedure runs, so BeginThreadEx can return while the
    // procedure is still working.
    publishId();
    platform::CrashAltStack altStack;
    exit_code_ = proc_(argument_);
  }

  unsigned waitForId() {
    std::unique_lock<std::mutex> lock(mutex_);
    // A kernel thread id is never 0, so 0 means the id has not been published yet.
    id_cv_.wait(lock, [this] { return id_ != 0; });
    return id_;
  }

  bool exitCode(DWORD* code) {
    std::lock_guard<std::mutex> lock(mutex_);
    *code = ended_ ? exit_code_ : STILL_ACTIVE;
    return true;
  }

 private:
  void publishId() {
    std::lock_guard<std::mutex> lock(mutex_);
    id_ = static_cast<unsigned>(syscall(SYS_gettid));
    id_cv_.notify_all();
  }

  // ended_ is set and waiters are woken before the thread's reference goes; nothing of this object
  // is touched after release.
  void finish() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
      ended_cv_.notify_all();
    }
    release();  // the thread's own reference
  }

  ThreadProc proc_;
  void* argument_;
  std::mutex mutex_;
  std::condition_variable id_cv_;
  std::condition_variable ended_cv_;
  unsigned id_ = 0;
  bool ended_ = false;
  DWORD exit_code_ = STILL_ACTIVE;
};

void* Trampoline(void* p) {
  static_cast<ThreadObject*>(p)->run();
  return nullptr;
}

}  // namespace

HANDLE BeginThreadEx(ThreadProc proc, void* argument, unsigned* threadId) {
  auto* thread = new ThreadObject(proc, argument);
  thread->addRef();  // one for the caller's handle, one for the running thread

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t tid;
  int rc = pthread_create(&tid, &attr, Trampoline, thread);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    // Both references are dropped because no thread exists to drop its own.
    thread->release();
    thread->release();
    return nullptr;
  }
  // Waiting here makes *threadId equal to what GetCurrentThreadId returns inside the new thread.
  unsigned id = thread->waitForId();
  if (threadId != nullptr) *threadId = id;
  return thread;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
  // A handle to another kind of kernel object fails the cast and gives FALSE.
  auto* t = dynamic_cast<ThreadObject*>(thread);
  if (t == nullptr || exitCode == nullptr) return FALSE;
  return t->exitCode(exitCode) ? TRUE : FALSE;
}

DWORD GetCurrentThreadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }

void Sleep(DWORD ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // When interrupted, nanosleep stores the time left, so each pass sleeps only the remainder; 1500
  // ms starts as 1 s and 500000000 ns.
  while (nanosleep(&ts, &ts) != 0) {
  }
}
