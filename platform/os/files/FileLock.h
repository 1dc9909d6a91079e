#pragma once
// An exclusive lock on a file between processes (and between two opens in one process):
// flock on the file, opened without following a link and created when missing. The lock
// goes with the object or Unlock; the file stays, since removing it would let a later
// locker hold a different file than one still waiting on the old.
#include <string>

namespace platform::fs {

class FileLock {
 public:
  FileLock() = default;
  ~FileLock() { Unlock(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Takes the lock at once or not at all: false with errno set, EWOULDBLOCK when someone else
  // holds it, ELOOP when the path's last part is a link.
  bool TryLock(const char* path);
  void Unlock();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace platform::fs
