#pragma once
// The records between the game updater and its HTTP download workers, and the two
// process-wide stacks that carry them. Tasks and results carry the generation of the
// download call that made them, so a later call neither fetches nor counts what an earlier
// one left on the stacks.
// Internal to PlaygateDui/Code/: windows and tools include its face (see UpdateEngine.h).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct DownloadTask {
  std::string Path;  // relative to the game folder, as the list has it
  std::string Version;
  std::string Md5;  // lower-case hex; empty: no check
  uint64_t Size = 0;
  std::string url;
  std::string localPath;  // the target with "._down_" appended
  int64_t generation = 0;
};

enum DownloadResultType { DownloadProgress = 1, DownloadDone = 2, DownloadFailed = 3 };

struct DownloadResult {
  std::string Path;
  std::string Version;
  std::string Md5;
  uint64_t Size = 0;
  std::string url;
  std::string localPath;
  int64_t downloaded = 0;
  int type = DownloadProgress;
  int errorCode = 0;
  std::string errorText;
  int64_t workerId = 0;
  int64_t generation = 0;

  DownloadResult() = default;
  DownloadResult(const DownloadTask& task, int resultType, int64_t bytes, int64_t worker);
};

// Once at program start, before any worker runs (later calls do nothing).
void InitDownloadQueues();
// A new generation number for one download call (1, 2, 3, ...).
int64_t NewDownloadGeneration();

// Last in, first out; each operation holds its stack's lock for itself only.
void PushDownloadTask(std::unique_ptr<DownloadTask> task);
std::unique_ptr<DownloadTask> PopDownloadTask();
void PushDownloadResult(std::unique_ptr<DownloadResult> result);
std::unique_ptr<DownloadResult> PopDownloadResult();

// The same pops, waiting up to milliseconds (scaled like EngineSleep) for a record; a wait
// also ends, with none, once wake() holds. wake is asked under the stack's lock, so a flag
// set before WakeDownloadWaiters is never missed.
std::unique_ptr<DownloadTask> WaitDownloadTask(uint32_t milliseconds,
                                               const std::function<bool()>& wake);
std::unique_ptr<DownloadResult> WaitDownloadResult(uint32_t milliseconds,
                                                   const std::function<bool()>& wake);
// Waits up to milliseconds (scaled) on the task stack's condition until wake() holds; takes
// nothing. For a paused worker, whose resume or stop wakes it.
void WaitDownloadWake(uint32_t milliseconds, const std::function<bool()>& wake);
// Lets every waiter ask its wake() again (after a stop, pause or resume).
void WakeDownloadWaiters();
