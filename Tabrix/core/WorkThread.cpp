/*
 * Runs a WorkThread's run() on an operating-system thread and stops it. Close raises the closing
 * flag, calls wake() and waits up to the time-out, then falls back to Terminate. thread_ stays set
 * only while a thread may still be running, which Start and CloseAndWait check. Also wraps event
 * creation, signalling and waiting with plain return codes.
 */
#include "Tabrix/core/WorkThread.h"

#include <exception>

#include "Tabrix/core/CrashDump.h"
#include "Tabrix/core/Log.h"
#include "platform/os/threads/Event.h"

namespace {
constexpr const char* kSource = "Tabrix/WorkThread";
}  // namespace

WorkThread::~WorkThread() { CloseAndWait(); }

void WorkThread::CloseAndWait() {
  Close();
  // A thread that survived its termination still runs on this object: it must end first.
  if (thread_ != nullptr) {
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
  }
}

HANDLE WorkThread::Start() {
  if (thread_ != nullptr) {
    Close();
    if (thread_ != nullptr) return nullptr;  // the old thread could not be ended
  }
  // The flag is cleared before the thread starts; otherwise a run() following an earlier Close
  // would see it and return at once.
  closing_.store(false);
  thread_ = BeginThreadEx(RunWorkThread, this, &thread_id_);
  return thread_;
}

void WorkThread::Close() {
  closing_.store(true);
  if (thread_ == nullptr) return;
  wake();
  if (WaitForSingleObject(thread_, close_timeout_ms_) == WAIT_OBJECT_0) {
    CloseHandle(thread_);
    thread_ = nullptr;
    return;
  }
  ErrorLine(kSource, 57, "WorkThread::Close",
            "[%s]正常关闭线程失败>[%u] (关闭超时6秒), 当前强制关闭", name_.c_str(), thread_id_);
  Terminate(10);
}

bool WorkThread::Terminate(DWORD exitCode) {
  if (thread_ == nullptr) return false;
  if (!TerminateThread(thread_, exitCode)) {
    // Left running: the handle stays so that nothing frees this object under the thread.
    ErrorLine(kSource, 70, "WorkThread::Terminate", "[%s]强制关闭线程失败>[%u], 线程仍在运行",
              name_.c_str(), thread_id_);
    return false;
  }
  CloseHandle(thread_);
  thread_ = nullptr;
  return true;
}

DWORD WorkThread::Suspend() { return SuspendThread(thread_); }

bool WorkThread::Resume() {
  // Each ResumeThread lowers the suspend count by one and returns the previous count, so the loop
  // stops when it reports 0: a thread suspended three times takes three calls.
  for (;;) {
    DWORD previous = ResumeThread(thread_);
    if (previous == kThreadCallFailed) {
      ErrorLine(kSource, 84, "WorkThread::Resume", "线程恢复失败");
      return false;
    }
    if (previous == 0) return true;
  }
}

unsigned RunWorkThread(void* workThread) {
  platform::SetSeTranslator(CrashDump::SETranslator);
  auto* thread = static_cast<WorkThread*>(workThread);
  try {
    thread->run();
  } catch (const std::exception& e) {
    ErrorLine(kSource, 27, "RunWorkThread", "[%u]线程异常> [%s]", GetCurrentThreadId(), e.what());
    // Rethrown after logging, so the exception still propagates out of the thread procedure.
    throw;
  }
  return 0;
}

HANDLE CreateEventHandle(bool manualReset, bool initialState) {
  return CreateEvent(nullptr, manualReset ? TRUE : FALSE, initialState ? TRUE : FALSE, nullptr);
}

int SignalEvent(HANDLE event) { return SetEvent(event) ? 0 : -1; }

int WaitEvent(HANDLE event, DWORD ms) {
  switch (WaitForSingleObject(event, ms)) {
    case WAIT_OBJECT_0:
      return 0;
    case WAIT_TIMEOUT:
      return 1;
    default:
      return -1;
  }
}
