#pragma once
// The archive module loaded for one use: the archive kit's objects are made on it. The module
// is an ELF shared object named "7z64.dll" that the installer writes beside itself; it is
// loaded by its full path and unloaded when the object goes.
#include <string>

#include "platform/archive/ArchiveKit.h"

// The kit recognises an archive by its content.
enum class BitFormat { Auto };

class Bit7zLibrary {
 public:
  // path: ANSI, drive prefix and '\' allowed. Throws BitException when the module cannot be
  // loaded or lacks an operation.
  explicit Bit7zLibrary(const std::string& path);
  ~Bit7zLibrary();
  Bit7zLibrary(const Bit7zLibrary&) = delete;
  Bit7zLibrary& operator=(const Bit7zLibrary&) = delete;

  ArchiveKit_TotalSize_Fn totalSize() const { return totalSize_; }
  ArchiveKit_Extract_Fn extract() const { return extract_; }
  ArchiveKit_Items_Fn items() const { return items_; }

 private:
  void* module_ = nullptr;
  ArchiveKit_TotalSize_Fn totalSize_ = nullptr;
  ArchiveKit_Extract_Fn extract_ = nullptr;
  ArchiveKit_Items_Fn items_ = nullptr;
};

namespace platform::archive {

// The kernel path of an ANSI path given as UTF-16; throws BitException for an unknown drive.
std::string KitSystemPath(const std::u16string& path);

}  // namespace platform::archive
