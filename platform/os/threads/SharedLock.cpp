/*
 * Wraps a pthread read-write lock set, through a glibc extension, to prefer readers, so a thread
 * that already holds a read share can take another while a writer waits.
 */
#include "platform/os/threads/SharedLock.h"

namespace platform {

SharedLock::SharedLock() {
  pthread_rwlockattr_t attr;
  pthread_rwlockattr_init(&attr);
  pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_READER_NP);
  pthread_rwlock_init(&lock_, &attr);
  pthread_rwlockattr_destroy(&attr);
}

SharedLock::~SharedLock() { pthread_rwlock_destroy(&lock_); }

void SharedLock::lockShared() { pthread_rwlock_rdlock(&lock_); }
void SharedLock::unlockShared() { pthread_rwlock_unlock(&lock_); }
void SharedLock::lock() { pthread_rwlock_wrlock(&lock_); }
void SharedLock::unlock() { pthread_rwlock_unlock(&lock_); }

}  // namespace platform
