#pragma once
// A reader/writer lock that lets a thread that already reads take a read share again while a
// writer waits (readers are preferred), so nested reads never deadlock.
#include <pthread.h>

namespace platform {

class SharedLock {
 public:
  SharedLock();
  ~SharedLock();
  SharedLock(const SharedLock&) = delete;
  SharedLock& operator=(const SharedLock&) = delete;

  void lockShared();
  void unlockShared();
  void lock();
  void unlock();

 private:
  pthread_rwlock_t lock_;
};

class ReadGuard {
 public:
  explicit ReadGuard(SharedLock& l) : l_(l) { l_.lockShared(); }
  ~ReadGuard() { l_.unlockShared(); }
  ReadGuard(const ReadGuard&) = delete;
  ReadGuard& operator=(const ReadGuard&) = delete;

 private:
  SharedLock& l_;
};

class WriteGuard {
 public:
  explicit WriteGuard(SharedLock& l) : l_(l) { l_.lock(); }
  ~WriteGuard() { l_.unlock(); }
  WriteGuard(const WriteGuard&) = delete;
  WriteGuard& operator=(const WriteGuard&) = delete;

 private:
  SharedLock& l_;
};

}  // namespace platform
