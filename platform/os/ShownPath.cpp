#include "platform/os/ShownPath.h"

#include <optional>

#include "platform/os/CodePage.h"
#include "platform/os/DrivePath.h"
#include "platform/os/FileSystem.h"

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
