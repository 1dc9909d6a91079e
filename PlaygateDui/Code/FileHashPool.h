#pragma once
// Runs one check per listed file (a stat and an MD5 hash, mostly) on a few threads while the
// updater's thread takes the answers strictly in list order, so its posts, logs and results
// come out as they would from one thread. The pool runs at most a small window ahead of the
// reader: a paused or stopped reader holds the disk still after that window.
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
  FileHashPool(int count, std::function<void(int index)> check, int threads = 0);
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
  // Claims the next index and runs its check without the lock; called with the lock held.
  void runNext(std::unique_lock<std::mutex>& lock);

  const int mCount;
  const std::function<void(int)> mCheck;
  int mWindow = 0;  // how far past the reader the pool may run

  std::mutex mMutex;
  std::condition_variable mChanged;
  int mNext = 0;     // the next index to claim
  int mReading = 0;  // the index the reader waits for
  bool mClosing = false;
  std::vector<char> mDone;
  std::vector<std::thread> mThreads;
};
