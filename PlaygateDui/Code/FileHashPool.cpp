#include "PlaygateDui/Code/FileHashPool.h"

#include <algorithm>
#include <system_error>

#include "platform/os/threads/Thread.h"

namespace {

constexpr int kMaxThreads = 8;
constexpr int kWindowPerThread = 4;
// About a tenth of a second of hashing per thread: while the reader waits for one large
// file, the other threads go on through the files after it.
constexpr uint64_t kWindowBytesPerThread = 64ull << 20;

}  // namespace

int FileHashPool::DefaultThreads() {
  return std::clamp(platform::UsableProcessorCount(), 1, kMaxThreads);
}

FileHashPool::FileHashPool(int count, std::function<void(int index)> check, int threads,
                           std::function<uint64_t(int index)> bytes)
    : mCount(count),
      mCheck(std::move(check)),
      mBytes(std::move(bytes)),
      mDone(static_cast<size_t>(std::max(count, 0))) {
  if (threads <= 0) threads = DefaultThreads();
  threads = std::min(threads, mCount);
  mWindowChecks = std::max(threads, 1) * kWindowPerThread;
  if (mBytes) mWindowBytes = static_cast<uint64_t>(std::max(threads, 1)) * kWindowBytesPerThread;
  for (int i = 0; i < threads; ++i) {
    try {
      mThreads.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;  // fewer threads; with none, Wait runs the checks itself
    }
  }
}

FileHashPool::~FileHashPool() {
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mClosing = true;
  }
  mChanged.notify_all();
  for (std::thread& thread : mThreads) thread.join();
}

bool FileHashPool::mayClaim() const {
  return mNext < mReading + mWindowChecks || mBytesAhead < mWindowBytes;
}

void FileHashPool::work() {
  std::unique_lock<std::mutex> lock(mMutex);
  for (;;) {
    mChanged.wait(lock, [&] { return mClosing || mNext >= mCount || mayClaim(); });
    if (mClosing || mNext >= mCount) return;
    runNext(lock);
    mChanged.notify_all();
  }
}

void FileHashPool::runNext(std::unique_lock<std::mutex>& lock) {
  const int index = mNext++;
  if (mBytes && index > mReading) mBytesAhead += mBytes(index);
  lock.unlock();
  mCheck(index);
  lock.lock();
  mDone[static_cast<size_t>(index)] = 1;
}

void FileHashPool::Wait(int index) {
  if (index < 0 || index >= mCount) return;
  std::unique_lock<std::mutex> lock(mMutex);
  // The file the reader waits for, and those it passed, no longer count against the window.
  while (mReading < index) {
    ++mReading;
    if (mBytes && mReading < mNext) mBytesAhead -= mBytes(mReading);
  }
  if (mThreads.empty()) {
    // No thread could be started: the reader checks what nobody claimed.
    while (mNext <= index) runNext(lock);
  }
  mChanged.notify_all();
  mChanged.wait(lock, [&] { return mDone[static_cast<size_t>(index)] != 0; });
}
