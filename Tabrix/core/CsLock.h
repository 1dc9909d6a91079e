#pragma once
// The library's lock: one critical section of its own, created and destroyed with the object.
#include "platform/os/threads/CriticalSection.h"

class CsLock {
 public:
  CsLock() : cs_(new CRITICAL_SECTION) { InitializeCriticalSection(cs_); }
  ~CsLock() {
    DeleteCriticalSection(cs_);
    delete cs_;
  }
  CsLock(const CsLock&) = delete;
  CsLock& operator=(const CsLock&) = delete;

  void lock() { EnterCriticalSection(cs_); }
  void unlock() { LeaveCriticalSection(cs_); }

 private:
  CRITICAL_SECTION* cs_;
};

// Holds a CsLock for one scope.
class CsLockGuard {
 public:
  explicit CsLockGuard(CsLock& lock) : lock_(lock) { lock_.lock(); }
  ~CsLockGuard() { lock_.unlock(); }
  CsLockGuard(const CsLockGuard&) = delete;
  CsLockGuard& operator=(const CsLockGuard&) = delete;

 private:
  CsLock& lock_;
};
