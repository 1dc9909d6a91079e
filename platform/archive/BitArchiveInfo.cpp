#include "platform/archive/BitArchiveInfo.h"

#include <cstring>
#include <unordered_set>

#include "platform/archive/BitException.h"
#include "platform/os/text/CodePage.h"

BitArchiveInfo::BitArchiveInfo(const Bit7zLibrary& library, const std::u16string& archivePath,
                               BitFormat)
    : library_(library), path_(platform::archive::KitSystemPath(archivePath)) {
  char message[512] = {};
  const int result = library.totalSize()(path_.c_str(), &size_, message, sizeof(message));
  // The module names items in UTF-8; the kit's texts are ANSI like the rest of the program.
  if (result != ARCHIVEKIT_OK) throw BitException(platform::Utf8ToAnsi(message), result);
}

BitArchiveInfo::Names BitArchiveInfo::names() const {
  struct Found {
    Names names;
    std::unordered_set<std::string> seen;
    bool failed = false;
  } found;
  char message[512] = {};
  const int result = library_.items()(
      path_.c_str(),
      [](void* context, const char* name) noexcept {
        auto* into = static_cast<Found*>(context);
        try {
          std::string top(name, std::strcspn(name, "/"));
          if (into->seen.insert(top).second) into->names.tops.push_back(std::move(top));
          std::string held = platform::Utf8ToAnsiExact(name).value_or(name);
          if (held.size() > into->names.longest.size()) into->names.longest = std::move(held);
        } catch (...) {  // no memory: nothing may unwind into the module
          into->failed = true;
        }
      },
      &found, message, sizeof(message));
  if (result != ARCHIVEKIT_OK) throw BitException(platform::Utf8ToAnsi(message), result);
  if (found.failed) throw BitException("out of memory", BitException::kOutOfMemory);
  return std::move(found.names);
}
