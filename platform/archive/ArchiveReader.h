#pragma once
// One pass over an archive with libarchive, limited to the formats the installer accepts: 7z,
// zip, rar, rar5, cab and tar (plain, gzip, bzip2, xz, zstd). Never mtree, whose entries name
// files of the local machine, nor raw data. Zip names without the UTF-8 flag are GBK.
// Internal to platform/: system code and tools never include it (scripts/check-layers.sh).
#include <cstddef>
#include <cstdint>
#include <string>

struct archive;
struct archive_entry;

namespace archive_kit {

// libarchive turns entry names into the thread's locale: without a UTF-8 locale every name
// outside ASCII would come back null. Held for the whole of an operation.
class Utf8Locale {
 public:
  Utf8Locale();
  ~Utf8Locale();
  Utf8Locale(const Utf8Locale&) = delete;
  Utf8Locale& operator=(const Utf8Locale&) = delete;
  bool ok() const { return locale_ != nullptr; }

 private:
  void* locale_ = nullptr;
  void* previous_ = nullptr;
};

class ArchiveReader {
 public:
  enum Step { kFailed = -1, kEnd = 0, kMore = 1 };

  ArchiveReader();
  ~ArchiveReader();
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  bool Open(const char* path);
  // The next item's header; its data is skipped unless read with ReadBlock first.
  Step Next(archive_entry** entry);
  // The next block of the current item's data at its offset in the item; at kEnd, offset is
  // where the item's data ends (past a final hole of a sparse item).
  Step ReadBlock(const void** data, std::size_t* size, std::int64_t* offset);
  // What libarchive said about the last failure.
  std::string Error() const;
  // The same, after the archive's path: for failures of the archive as a whole.
  std::string ArchiveError() const;

 private:
  archive* archive_;
  std::string path_;
};

}  // namespace archive_kit
