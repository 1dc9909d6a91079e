#pragma once
// Writes items under the output folder through real folders only: every part of an item's
// name is opened from its parent with openat and O_NOFOLLOW, so no symbolic link planted in
// the folder is ever followed, and whatever is in the way of an
// item (a file, a link, an empty folder) is removed first. A mount point (a bind mount of the
// same file system too) is never written into. Files are new inodes with mode
// 0644, or 0755 when the item was executable; no set-id bits, no owner.
// Internal to platform/: system code and tools never include it (scripts/check-layers.sh).
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/archive/EntryName.h"

namespace archive_kit {

// An open file being written; removed again unless finished.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(int folder, std::string name, int fd)
      : folder_(folder), name_(std::move(name)), fd_(fd) {}
  ~OutputFile();
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;

  bool open() const { return fd_ >= 0; }
  // Writes the bytes at the offset (data of sparse items comes in pieces with holes).
  bool Write(const void* data, std::size_t size, std::int64_t offset);
  // Where the data written so far ends.
  std::int64_t end() const { return end_; }
  // Sets the final length (never below end()), mode and time and closes the file; false when
  // any step fails.
  bool Finish(std::int64_t length, bool executable, const std::timespec* modified);

 private:
  void discard();

  int folder_ = -1;  // its own descriptor of the file's folder
  std::string name_;
  int fd_ = -1;
  std::int64_t end_ = 0;
};

class OutputFolder {
 public:
  OutputFolder() = default;
  ~OutputFolder();
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  // The output folder itself is taken as given.
  bool Open(const char* path);

  bool MakeFolder(const NameParts& parts);
  // A new, empty file in place of whatever stood there.
  OutputFile CreateFile(const NameParts& parts);

  // errno's text of the last failure with the item's name.
  const std::string& Error() const { return error_; }

 private:
  // The descriptor of the folder holding the first count parts, made where missing; -1 on
  // failure. Descriptors of the last folder path are kept, since items come folder by folder.
  int folderOf(const NameParts& parts, std::size_t count);
  int openChild(int parent, const std::string& name);
  // Removes a file, link or empty folder standing at name; true when nothing stands there.
  bool clear(int folder, const std::string& name);
  bool fail(const NameParts& parts, const char* what);
  void closeFrom(std::size_t depth);

  int root_ = -1;
  NameParts openParts_;
  std::vector<int> openFds_;
  std::string error_;
};

}  // namespace archive_kit
