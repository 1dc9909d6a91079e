/*
 * Runs one download worker: Run takes tasks one at a time and fetches each with the shared
 * HttpClient until it is stopped or sees a newer generation's task. takeTask pops from the shared
 * task stack and uses ownsTask to filter by generation. fetch reports success, or puts the task
 * back, with a failure result only when it was neither stopped nor paused. OnProgress, called by
 * the client during a transfer, cancels it on stop or pause and posts at most one progress result
 * per TimeNow value. Stop and Pause cancel the transfer and wake waiters so the loops notice at
 * once.
 */
#include "PlaygateDui/Code/DownloadThread.h"

#include <algorithm>

#include "platform/os/threads/Clock.h"

namespace {

constexpr int kMaxTries = 5;
constexpr int kFileTimeoutSeconds = 3600;
constexpr uint32_t kIdlePollMs = 100;

}  // namespace

void DownloadThread::Run() {
  mClient.SetMaxTries(kMaxTries);
  mClient.SetProgressCallback(&DownloadThread::OnProgress, this);
  mClient.KeepHashThread();  // ended by the Close below
  while (!CheckPause() && !mObsolete) {
    std::unique_ptr<DownloadTask> task = takeTask();
    if (task) fetch(std::move(task));
  }
  // The object lives on in the registry; a stopped pool keeps no connection open.
  mClient.Close();
}

std::unique_ptr<DownloadTask> DownloadThread::takeTask() {
  std::unique_ptr<DownloadTask> task = PopDownloadTask();
  for (;;) {
    const bool popped = task != nullptr;
    if (popped && ownsTask(task)) return task;
    if (mObsolete) return nullptr;
    if (popped) {
      // No wait here, so a run of stale tasks is drained without 100 ms pauses between them.
      task = PopDownloadTask();  // a stale task was dropped: look again at once
      continue;
    }
    if (CheckPause()) return nullptr;
    // A null result just loops: the pause and obsolete checks run again before the next wait.
    task = WaitDownloadTask(kIdlePollMs, [this] { return IsStopped() || IsPaused(); });
  }
}

bool DownloadThread::CheckPause() {
  for (;;) {
    if (IsStopped()) return true;
    if (!IsPaused()) return false;
    // The bound keeps the 100 ms steps of a paused worker as an upper bound.
    WaitDownloadWake(kIdlePollMs, [this] { return IsStopped() || !IsPaused(); });
  }
}

bool DownloadThread::ownsTask(std::unique_ptr<DownloadTask>& task) {
  if (task->generation == mGeneration) return true;
  // A newer task goes back on the stack for a newer worker, and mObsolete ends this worker's Run
  // loop.
  if (task->generation > mGeneration) {
    PushDownloadTask(std::move(task));
    mObsolete = true;
  }
  task.reset();
  return false;
}

void DownloadThread::fetch(std::unique_ptr<DownloadTask> task) {
  mCurrent = std::move(task);
  mLastProgressSecond = platform::TimeNow();
  mClient.SetExpectedMd5(mCurrent->Md5);
  const int rc =
      mClient.DownloadFile(mCurrent->url.c_str(), mCurrent->localPath.c_str(), kFileTimeoutSeconds);
  // Cleared so a later request on this client does not compare against this task's MD5.
  mClient.SetExpectedMd5("");
  const int64_t bytes = mClient.GetDownloadedSize();
  if (rc == 0) {
    PushDownloadResult(std::make_unique<DownloadResult>(*mCurrent, DownloadDone, bytes, GetId()));
    mCurrent.reset();
    return;
  }
  std::unique_ptr<DownloadResult> failed;
  // On stop or pause, failed stays null, so only the task goes back and no failure is reported.
  if (!IsStopped() && !IsPaused()) {
    failed = std::make_unique<DownloadResult>(*mCurrent, DownloadFailed, bytes, GetId());
    failed->errorCode = mClient.GetErrorCode();
    failed->errorText = mClient.GetErrorMessage() + ", Ip=" + mClient.GetServerIp();
  }
  PushDownloadTask(std::move(mCurrent));
  PushDownloadResult(std::move(failed));
}

void DownloadThread::OnProgress(void* owner, uint64_t, uint64_t downloaded, uint64_t, uint64_t) {
  auto* self = static_cast<DownloadThread*>(owner);
  // A Stop or Pause that came before the client reset its cancel flag would be lost.
  if (self->IsStopped() || self->IsPaused()) self->mClient.Cancel();
  const int64_t now = platform::TimeNow();
  if (now == self->mLastProgressSecond || !self->mCurrent) return;
  self->mLastProgressSecond = now;
  // The clamp caps the count at the listed size: 1200 bytes received for a 1000-byte task reports
  // 1000.
  const uint64_t reported = std::min<uint64_t>(self->mCurrent->Size, downloaded);
  PushDownloadResult(std::make_unique<DownloadResult>(
      *self->mCurrent, DownloadProgress, static_cast<int64_t>(reported), self->GetId()));
}

void DownloadThread::Stop() {
  BaseThread::Stop();
  // The cancel aborts the transfer in flight, and the wake frees waits in takeTask or CheckPause.
  mClient.Cancel();
  WakeDownloadWaiters();
}

void DownloadThread::Pause() {
  BaseThread::Pause();
  mClient.Cancel();
  WakeDownloadWaiters();
}

void DownloadThread::Resume() {
  BaseThread::Resume();
  WakeDownloadWaiters();
}
