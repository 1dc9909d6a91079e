#include "platform/os/DrivePath.h"

#include "platform/os/CodePage.h"
#include "platform/os/FileSystem.h"

namespace platform::fs {
namespace {

std::string_view WithoutTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

// The rest of the path below root ("" for the root itself); false when root is no prefix of
// whole components.
bool Below(std::string_view path, std::string_view root, std::string_view* rest) {
  if (root == "/") {
    *rest = path.substr(1);
    return true;
  }
  if (path.substr(0, root.size()) != root) return false;
  if (path.size() > root.size() && path[root.size()] != '/') return false;
  *rest = path.substr(path.size() > root.size() ? root.size() + 1 : root.size());
  return true;
}

}  // namespace

ShownPathError ToDrivePath(std::string_view system_path, std::string* drive_path) {
  if (system_path.empty() || system_path[0] != '/') return ShownPathError::NoDrive;
  // In UTF-8 a '\' is always a character of its own, never part of another.
  if (system_path.find('\\') != std::string_view::npos) return ShownPathError::BackslashInName;
  if (AnsiToUtf8(FromSystemPath(system_path)) != system_path) return ShownPathError::UnmappableName;
  const std::string_view path = WithoutTrailingSlashes(system_path);
  const Drive* best = nullptr;
  std::string_view bestRest;
  std::size_t bestLength = 0;
  const std::vector<Drive> drives = DriveTable();
  for (const Drive& drive : drives) {
    const std::string_view root = WithoutTrailingSlashes(drive.root);
    std::string_view rest;
    if (root.empty() || root[0] != '/' || !Below(path, root, &rest)) continue;
    if (best == nullptr || root.size() > bestLength) {
      best = &drive;
      bestRest = rest;
      bestLength = root.size();
    }
  }
  if (best == nullptr) return ShownPathError::NoDrive;
  // '/' is never the trail byte of a double-byte character, so the bytes can be turned.
  std::string out = std::string(1, best->letter) + ":\\" + FromSystemPath(bestRest);
  for (char& c : out)
    if (c == '/') c = '\\';
  *drive_path = std::move(out);
  return ShownPathError::None;
}

}  // namespace platform::fs
