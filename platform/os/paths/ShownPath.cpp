#include "platform/os/paths/ShownPath.h"

#include <optional>
#include <vector>

#include "platform/os/files/FileSystem.h"
#include "platform/os/paths/DrivePath.h"
#include "platform/os/paths/DriveTable.h"
#include "platform/os/paths/ResolvedFolder.h"
#include "platform/os/shell/ShellFolder.h"
#include "platform/os/text/CodePage.h"

namespace platform::fs {
namespace {

// A folder shown by a word where its own name cannot be.
struct ShownRoot {
  std::string word;  // ANSI
  std::string root;  // kernel path
};

std::vector<ShownRoot> ShownRoots() {
  std::vector<ShownRoot> roots = {{"~", HomeFolder()}};
  for (const Drive& drive : ShellFolderDrives())
    if (const char* word = ShellFolderDriveWord(drive.letter)) roots.push_back({word, drive.root});
  return roots;
}

// The part of path after root, from its '/' on ("" for the root itself); false when root is
// not a prefix of whole components.
bool After(std::string_view path, std::string_view root, std::string_view* rest) {
  std::string_view below;
  if (root == "/" || !PathBelow(path, root, &below)) return false;
  *rest = path.substr(root.size());
  return true;
}

}  // namespace

// The kernel's own mapping, so what is shown is exactly where the files go.
std::string ToShownPath(std::string_view path) {
  std::string system;
  if (!ToSystemFolderPath(path, &system)) return std::string(path);
  if (std::optional<std::string> shown = Utf8ToAnsiExact(system)) return *shown;
  // The deepest folder shown by its word below which the rest can be shown.
  std::optional<std::string> best;
  std::size_t bestLength = 0;
  for (const ShownRoot& root : ShownRoots()) {
    std::string_view rest;
    if (root.root.size() <= bestLength || !After(system, root.root, &rest)) continue;
    if (std::optional<std::string> shown = Utf8ToAnsiExact(rest)) {
      best = root.word + *shown;
      bestLength = root.root.size();
    }
  }
  return best ? *best : std::string(path);
}

std::string ToShownSystemPath(std::string_view system_path) {
  std::string held;
  if (FromSystemPathExactly(system_path, &held)) return ToShownPath(held);
  return FromSystemPath(system_path);
}

ShownPathError FromShownPath(std::string_view shown, std::string* path) {
  std::string system = AnsiToUtf8(shown);
  // Bytes that are no GBK text name no folder the user could have meant.
  if (FromSystemPath(system) != shown) return ShownPathError::UnmappableName;
  for (const ShownRoot& root : ShownRoots()) {
    const std::string_view word = root.word;
    if (shown.substr(0, word.size()) == word &&
        (shown.size() == word.size() || shown[word.size()] == '/')) {
      system = root.root + AnsiToUtf8(shown.substr(word.size()));
      break;
    }
  }
  return ToDrivePath(system, path);
}

}  // namespace platform::fs
