#pragma once
// A regular file held open under an exclusive lock between processes (flock, as FileLock) and
// read and written in place through that hold: the lock lasts as long as the object, whatever
// is written, where a replace by rename would leave it on the old file. Failures leave errno
// set.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform::fs {

class FolderHandle;

class LockedFile {
 public:
  LockedFile() = default;
  ~LockedFile() { Close(); }
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

  // Opens the regular file at the name (kernel bytes) in the held folder (made, empty, when
  // missing) and takes its lock at once or not at all. Anything else at the name (a link, a
  // file with another name too, a FIFO or device node) is removed as it stands and a new file
  // made: nothing is ever written through it, nor waited on. False: EWOULDBLOCK when another
  // holder has the lock, EISDIR for a folder, EXDEV for a mount point, which stays.
  bool TryOpen(const FolderHandle& folder, const std::string& name);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // The whole file; false with EFBIG, reading nothing, when it holds more than limit bytes.
  bool ReadAll(std::size_t limit, std::string* bytes) const;
  // Every byte written at the offset, or false.
  bool WriteAt(long long offset, std::string_view bytes) const;
  bool Truncate(long long length) const;

 private:
  // The file at the name, open for reading and writing, or -1: errno EAGAIN when the name
  // changed meanwhile and the caller should look again.
  static int openRegular(const FolderHandle& folder, const std::string& name);
  // Open, and not failed by the test hook for writes (ENOSPC).
  bool writable() const;

  int fd_ = -1;
  std::string path_;  // kernel path, for the file fault hook
};

}  // namespace platform::fs
