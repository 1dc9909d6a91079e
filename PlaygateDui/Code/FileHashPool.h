#pragma once
// Runs one check per listed file (a stat and an MD5 hash, mostly) on a few threads while the
// updater's thread takes the answers strictly in list order, so its posts, logs and results
// come out as they would from one thread. The pool runs only a window ahead of the reader, so
// a paused or stopped reader holds the disk still after that window: a few checks per thread,
// or, when the bytes each check reads are known, as many as keep every thread busy while the
// reader waits for a large file (about a tenth of a second's hashing per thread).
// Internal to PlaygateDui/Code/: windows and tools include its face (see UpdateEngine.h).
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class FileHashPool {
 public:
  // check(i) runs once for every i in [0, count), on a pool thread, in any order; it writes
  // its answer where the caller reads it after Wait(i). threads 0: as many as cores, at most 8.
  // bytes(i), when given, is what check(i) reads (a file's listed size): the window is then
  // counted in bytes too.
  FileHashPool(int count, std::function<void(int index)> check, int threads = 0,
               std::function<uint64_t(int index)> bytes = nullptr);
  // Runs no further checks, waits for those under way.
  ~FileHashPool();
  FileHashPool(const FileHashPool&) = delete;
  FileHashPool& operator=(const FileHashPool&) = delete;

  // Waits until check(index) has run; indexes are asked in ascending order.
  void Wait(int index);

  // As many threads as cores, at most 8 (at least 1).
  static int DefaultThreads();

 private:
  void work();
  // Under the lock: whether the next index is inside the window.
  bool mayClaim() const;
  // Claims the next index and runs its check without the lock; called with the lock held.
  void runNext(std::unique_lock<std::mutex>& lock);

  const int mCount;
  const std::function<void(int)> mCheck;
  const std::function<uint64_t(int)> mBytes;
  int mWindowChecks = 0;      // checks ahead of the reader that are always allowed
  uint64_t mWindowBytes = 0;  // and beyond them, while the checks ahead read less than this

  std::mutex mMutex;
  std::condition_variable mChanged;
  int mNext = 0;             // the next index to claim
  int mReading = 0;          // the index the reader waits for
  uint64_t mBytesAhead = 0;  // read by the claimed checks after mReading
  bool mClosing = false;
  std::vector<char> mDone;
  std::vector<std::thread> mThreads;
};
