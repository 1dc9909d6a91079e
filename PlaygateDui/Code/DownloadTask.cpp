/*
 * Two process-wide last-in-first-out stacks, one of DownloadTask and one of DownloadResult, each a
 * RecordStack with its own CsLock and condition. Records sit in the vector as released raw
 * pointers and return to unique_ptr ownership when taken. gGeneration hands each download call its
 * number, and WakeDownloadWaiters makes every waiter on both stacks recheck its wake().
 */
#include "PlaygateDui/Code/DownloadTask.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <vector>

#include "Tabrix/core/CsLock.h"
#include "Tabrix/core/NeverDestroyed.h"
#include "platform/os/threads/EngineSleep.h"

namespace {

template <class Record>
struct RecordStack {
  CsLock lock;
  std::condition_variable_any changed;
  std::vector<Record*> items;

  // The record is released into the vector under the lock. The notify follows the unlock and wakes
  // one waiter.
  void push(std::unique_ptr<Record> record) {
    {
      CsLockGuard guard(lock);
      items.push_back(record.release());
    }
    changed.notify_one();
  }
  std::unique_ptr<Record> pop() {
    CsLockGuard guard(lock);
    return take();
  }
  std::unique_ptr<Record> wait(uint32_t milliseconds, const std::function<bool()>& wake) {
    const auto bound = std::chrono::milliseconds(platform::EngineWaitMs(milliseconds));
    CsLockGuard guard(lock);
    // The wait ends with a record, with wake(), or at the bound. take then returns null unless a
    // record is there; a waiting record is taken even when wake() also holds.
    changed.wait_for(lock, bound, [&] { return !items.empty() || (wake && wake()); });
    return take();
  }
  void waitForWake(uint32_t milliseconds, const std::function<bool()>& wake) {
    const auto bound = std::chrono::milliseconds(platform::EngineWaitMs(milliseconds));
    CsLockGuard guard(lock);
    changed.wait_for(lock, bound, wake);
  }
  void wakeAll() {
    { CsLockGuard guard(lock); }  // a waiter between its check and its sleep is not missed
    changed.notify_all();
  }

 private:
  // Under the lock.
  std::unique_ptr<Record> take() {
    if (items.empty()) return nullptr;
    // The back of the vector is taken, so the newest record comes first.
    Record* top = items.back();
    items.pop_back();
    return std::unique_ptr<Record>(top);
  }
};

// Detached workers may still push while the process ends: the stacks are never torn down.
RecordStack<DownloadTask>& TaskStack() {
  // NeverDestroyed keeps the stack alive through process exit.
  static NeverDestroyed<RecordStack<DownloadTask>> stack;
  return stack.get();
}

RecordStack<DownloadResult>& ResultStack() {
  static NeverDestroyed<RecordStack<DownloadResult>> stack;
  return stack.get();
}

// Pre-incremented, so the first call returns 1. The counter is atomic, so concurrent callers get
// distinct numbers.
std::atomic<int64_t> gGeneration{0};

}  // namespace

// Copies the task's identity and its generation, so a consumer can discard results of an earlier
// call. errorCode and errorText stay at their defaults.
DownloadResult::DownloadResult(const DownloadTask& task, int resultType, int64_t bytes,
                               int64_t worker)
    : Path(task.Path),
      Version(task.Version),
      Md5(task.Md5),
      Size(task.Size),
      url(task.url),
      localPath(task.localPath),
      downloaded(bytes),
      type(resultType),
      workerId(worker),
      generation(task.generation) {}

void InitDownloadQueues() {
  // Constructs both stacks now, before any worker uses them.
  TaskStack();
  ResultStack();
}

int64_t NewDownloadGeneration() { return ++gGeneration; }

void PushDownloadTask(std::unique_ptr<DownloadTask> task) {
  // A null task is dropped without touching the lock.
  if (task) TaskStack().push(std::move(task));
}

std::unique_ptr<DownloadTask> PopDownloadTask() { return TaskStack().pop(); }

void PushDownloadResult(std::unique_ptr<DownloadResult> result) {
  if (result) ResultStack().push(std::move(result));
}

std::unique_ptr<DownloadResult> PopDownloadResult() { return ResultStack().pop(); }

std::unique_ptr<DownloadTask> WaitDownloadTask(uint32_t milliseconds,
                                               const std::function<bool()>& wake) {
  return TaskStack().wait(milliseconds, wake);
}

std::unique_ptr<DownloadResult> WaitDownloadResult(uint32_t milliseconds,
                                                   const std::function<bool()>& wake) {
  return ResultStack().wait(milliseconds, wake);
}

void WaitDownloadWake(uint32_t milliseconds, const std::function<bool()>& wake) {
  // Uses the task stack's condition, so that a task push or WakeDownloadWaiters reaches a paused
  // worker.
  TaskStack().waitForWake(milliseconds, wake);
}

void WakeDownloadWaiters() {
  TaskStack().wakeAll();
  ResultStack().wakeAll();
}
