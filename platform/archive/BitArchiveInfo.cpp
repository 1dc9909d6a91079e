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

std::vector<std::string> BitArchiveInfo::topNames() const {
  struct Names {
    std::vector<std::string> list;
    std::unordered_set<std::string> seen;
    bool failed = false;
  } names;
  char message[512] = {};
  const int result = library_.items()(
      path_.c_str(),
      [](void* context, const char* name) noexcept {
        auto* found = static_cast<Names*>(context);
        try {
          std::string top(name, std::strcspn(name, "/"));
          if (found->seen.insert(top).second) found->list.push_back(std::move(top));
        } catch (...) {  // no memory: nothing may unwind into the module
          found->failed = true;
        }
      },
      &names, message, sizeof(message));
  if (result != ARCHIVEKIT_OK) throw BitException(platform::Utf8ToAnsi(message), result);
  if (names.failed) throw BitException("out of memory", BitException::kOutOfMemory);
  return names.list;
}
