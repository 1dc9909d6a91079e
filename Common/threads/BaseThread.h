#pragma once
// Base of every background job (download workers, updaters, the install job) and the
// process-wide registry that starts them. Windows keep only the numeric id and steer a job
// through the registry; control is cooperative: the registry sets flags, the job looks at
// them between its steps through CheckPause.
#include <atomic>
#include <cstdint>

class BaseThread {
 public:
  BaseThread() = default;
  BaseThread(const BaseThread&) = delete;
  BaseThread& operator=(const BaseThread&) = delete;

  // The job's body, run on its own thread.
  virtual void Run() = 0;
  // Waits while paused; true when a stop was requested (the stop flag at the moment of return).
  virtual bool CheckPause();
  virtual void Stop();
  virtual void Pause();
  virtual void Resume();
  virtual void Notify(const char* name, int value);

  int64_t GetId() const { return id_.load(); }
  bool IsStopped() const { return stop_.load(); }
  bool IsPaused() const { return pause_.load(); }
  bool IsStarted() const { return started_.load(); }

 protected:
  // A started job belongs to the registry and is never destroyed, so there is no virtual
  // destructor; a job that never started is destroyed through its own class.
  ~BaseThread() = default;

  std::atomic<int64_t> id_{0};
  std::atomic<bool> stop_{false};
  std::atomic<bool> pause_{false};
  std::atomic<bool> started_{false};

  friend int64_t StartThread(BaseThread* job);
};

// Creates the registry; called once at program start, before any job starts.
void InitThreadRegistry();
// Registers the job and runs it on a new thread; its id (1, 2, 3, ... in start order), or 0
// for a null job or a thread that could not be started (the job is then not registered).
int64_t StartThread(BaseThread* job);
// The new thread's entry: runs the job; the thread is never joined.
unsigned ThreadEntry(void* job);
// Each sets a flag on the job of that id; id 0 and unknown ids do nothing. None waits.
void StopThread(int64_t id);
void PauseThread(int64_t id);
void ResumeThread(int64_t id);
void NotifyThread(int64_t id, const char* name, int value);
// The job registered under the id, to read back what it was told; null for id 0 and unknown
// ids. Registered jobs are never destroyed, so the pointer stays valid.
BaseThread* FindThread(int64_t id);
