#pragma once
// Whole-file reads and atomic replacement for the small text stores (INI files, the
// registry): a reader sees either the old file or the new one, never a half-written one.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Kernel (UTF-8) paths. False when the file cannot be opened or read, or is no regular file
// (a FIFO is refused, never waited on: errno EINVAL).
bool ReadWholeFile(const std::string& path, std::string* bytes);
// Reads no more than limit bytes of the file; a longer file gives its first limit bytes.
bool ReadFileUpTo(const std::string& path, std::size_t limit, std::string* bytes);
// A store about to be rewritten from what is read: only a file that does not exist reads as
// empty (*existed false). Any other failure answers false with errno kept, and the store must
// then be left as it is, or its other contents would be lost.
bool ReadStoreFile(const std::string& path, std::string* bytes, bool* existed);
// Writes a temporary file beside the target and renames it over the target (a link at the
// target is replaced, never followed). The folder must exist. An existing file keeps its
// permission bits; a new one gets 0666 less the umask. False leaves the target unchanged.
bool ReplaceWholeFile(const std::string& path, std::string_view bytes);

// An exclusive lock, against other processes too, on the folder that holds a file: held
// across one read, change and replace of the file, it leaves no lock file behind (the
// replace gives the file a new inode, so the file itself cannot carry the lock).
class FolderLock {
 public:
  explicit FolderLock(const std::string& filePath);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // False (errno kept) when the folder cannot be opened or locked.
  bool held() const { return fd_ >= 0; }
  // True when this lock is held on the folder that holds that file (the same folder under
  // any name): a lock of its own there would wait for this one.
  bool covers(const std::string& filePath) const;

 private:
  int fd_ = -1;
};

}  // namespace platform
