#pragma once
// One HTTP download worker of the game updater: takes tasks from the shared task stack,
// fetches each into its temporary file with an MD5 check and answers through the result
// stack. Pausing or stopping aborts the transfer and puts the task back unreported.
// Internal to PlaygateDui/Code/: windows and tools include its face (see UpdateEngine.h).
#include <cstdint>
#include <memory>

#include "Common/threads/BaseThread.h"
#include "PlaygateDui/Code/DownloadTask.h"
#include "PlaygateDui/Code/HttpClient.h"

class DownloadThread : public BaseThread {
 public:
  // Serves tasks of this generation; older ones are dropped unfetched.
  explicit DownloadThread(int64_t generation) : mGeneration(generation) {}

  // Only a worker that never started is destroyed; a started one belongs to the registry.
  virtual ~DownloadThread() = default;

  void Run() override;
  // Waits while paused on the task stack's condition, so a resume or stop is seen at once.
  bool CheckPause() override;
  void Stop() override;
  void Pause() override;
  void Resume() override;

  static void OnProgress(void* owner, uint64_t totalToDownload, uint64_t downloaded,
                         uint64_t totalToUpload, uint64_t uploaded);

 private:
  // Waits up to ten poll steps for a task of this generation, waking as one is pushed; null
  // when none came or on stop or pause.
  std::unique_ptr<DownloadTask> takeTask();
  // False when the task was not this worker's to fetch (it was dropped or handed back).
  bool ownsTask(std::unique_ptr<DownloadTask>& task);
  void fetch(std::unique_ptr<DownloadTask> task);

  const int64_t mGeneration;
  HttpClient mClient;
  std::unique_ptr<DownloadTask> mCurrent;
  int64_t mLastProgressSecond = 0;
  bool mObsolete = false;  // a newer call's task was seen: this worker's call is over
};
