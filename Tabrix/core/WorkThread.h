#pragma once
// The library's thread wrapper: one operating-system thread running run(), stopped
// cooperatively through the closing flag and, when it does not stop in time, by force.
#include <atomic>
#include <string>

#include "Tabrix/core/MemBase.h"
#include "platform/os/threads/Thread.h"

class WorkThread : public MemBase {
 public:
  static constexpr DWORD kCloseTimeoutMs = 6000;

  WorkThread() = default;
  WorkThread(const WorkThread&) = delete;
  WorkThread& operator=(const WorkThread&) = delete;
  // A descendant whose run() uses its own members calls CloseAndWait() in its destructor first.
  virtual ~WorkThread();

  // Closes a running thread first; answers the new thread's handle, null when none started.
  virtual HANDLE Start();
  // Sets the closing flag, wakes run() and waits for the thread; after the time-out the
  // thread is ended by force. Never call it from the thread itself.
  virtual void Close();
  // The previous suspend count, or kThreadCallFailed.
  virtual DWORD Suspend();
  // Undoes every suspension.
  virtual bool Resume();
  virtual bool isStopped() const { return thread_ == nullptr; }

  // The thread body: loops until it sees isClosing().
  virtual void run() = 0;
  // Wakes a run() that waits for work.
  virtual void wake() {}

  bool Terminate(DWORD exitCode);
  bool isClosing() const { return closing_.load(); }
  unsigned threadId() const { return thread_id_; }

 protected:
  // Close(), then, should the thread have outlived its forced end, waits until it returns:
  // nothing run() uses may go while it runs.
  void CloseAndWait();
  // Lets tests bound Close() by less than the real 6000 ms.
  void setCloseTimeout(DWORD ms) { close_timeout_ms_ = ms; }

 private:
  HANDLE thread_ = nullptr;
  std::atomic<bool> closing_{false};
  unsigned thread_id_ = 0;
  std::string name_ = "Defaul";
  DWORD close_timeout_ms_ = kCloseTimeoutMs;
};

// Thread procedure of every WorkThread: faults in run() reach the crash-dump writer.
unsigned RunWorkThread(void* workThread);

// Unnamed events for the waits inside run().
HANDLE CreateEventHandle(bool manualReset, bool initialState);
// 0 on success.
int SignalEvent(HANDLE event);
// 0 when signalled, 1 on time-out, -1 on failure.
int WaitEvent(HANDLE event, DWORD ms);
