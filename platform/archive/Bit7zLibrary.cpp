#include "platform/archive/Bit7zLibrary.h"

#include <dlfcn.h>

#include "platform/archive/BitException.h"
#include "platform/os/files/FileSystem.h"
#include "platform/os/text/CodePage.h"

Bit7zLibrary::Bit7zLibrary(const std::string& path) {
  std::string systemPath;
  if (!platform::fs::ToSystemPath(path, &systemPath))
    throw BitException(path + ": unknown drive", BitException::kLibraryUnavailable);
  module_ = ::dlopen(systemPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module_ == nullptr) {
    const char* cause = ::dlerror();
    throw BitException(path + ": " + (cause != nullptr ? cause : "cannot be loaded"),
                       BitException::kLibraryUnavailable);
  }
  totalSize_ = reinterpret_cast<ArchiveKit_TotalSize_Fn>(::dlsym(module_, "ArchiveKit_TotalSize"));
  extract_ = reinterpret_cast<ArchiveKit_Extract_Fn>(::dlsym(module_, "ArchiveKit_Extract"));
  items_ = reinterpret_cast<ArchiveKit_Items_Fn>(::dlsym(module_, "ArchiveKit_Items"));
  if (totalSize_ == nullptr || extract_ == nullptr || items_ == nullptr) {
    ::dlclose(module_);
    throw BitException(path + ": not an archive module", BitException::kLibraryUnavailable);
  }
}

Bit7zLibrary::~Bit7zLibrary() { ::dlclose(module_); }

namespace platform::archive {

std::string KitSystemPath(const std::u16string& path) {
  const std::string ansi = FromUtf16(Encoding::Ansi, path);
  std::string systemPath;
  if (!fs::ToSystemPath(ansi, &systemPath))
    throw BitException(ansi + ": unknown drive", BitException::kReadFailed);
  return systemPath;
}

}  // namespace platform::archive
