#include "platform/archive/BitArchiveInfo.h"

#include "platform/archive/BitException.h"
#include "platform/os/text/CodePage.h"

BitArchiveInfo::BitArchiveInfo(const Bit7zLibrary& library, const std::u16string& archivePath,
                               BitFormat) {
  const std::string path = platform::archive::KitSystemPath(archivePath);
  char message[512] = {};
  const int result = library.totalSize()(path.c_str(), &size_, message, sizeof(message));
  // The module names items in UTF-8; the kit's texts are ANSI like the rest of the program.
  if (result != ARCHIVEKIT_OK) throw BitException(platform::Utf8ToAnsi(message), result);
}
