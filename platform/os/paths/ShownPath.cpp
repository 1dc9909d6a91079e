#include "platform/os/paths/ShownPath.h"

#include <optional>

#include "platform/os/files/FileSystem.h"
#include "platform/os/paths/DrivePath.h"
#include "platform/os/text/CodePage.h"

namespace platform::fs {

// The kernel's own mapping, so what is shown is exactly where the files go.
std::string ToShownPath(std::string_view path) {
  std::string system;
  if (!ToSystemFolderPath(path, &system)) return std::string(path);
  std::optional<std::string> shown = Utf8ToAnsiExact(system);
  return shown ? *shown : std::string(path);
}

ShownPathError FromShownPath(std::string_view shown, std::string* path) {
  const std::string system = AnsiToUtf8(shown);
  // Bytes that are no GBK text name no folder the user could have meant.
  if (FromSystemPath(system) != shown) return ShownPathError::UnmappableName;
  return ToDrivePath(system, path);
}

}  // namespace platform::fs
