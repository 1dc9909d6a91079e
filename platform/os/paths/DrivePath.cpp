#include "platform/os/paths/DrivePath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/os/paths/DriveTable.h"
#include "platform/os/paths/ResolvedFolder.h"
#include "platform/os/shell/ShellFolder.h"
#include "platform/os/text/CodePage.h"

namespace platform::fs {
namespace {

std::string_view WithoutTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

// The drive whose root is the longest prefix of the absolute path, with the part below it; a
// drive at the system's root only withSystemRoot, and never one whose root the drive form
// cannot carry. Null when none is.
const Drive* LongestRoot(std::string_view path, const std::vector<Drive>& drives,
                         bool withSystemRoot, std::string_view* rest) {
  const Drive* best = nullptr;
  std::size_t bestLength = 0;
  for (const Drive& drive : drives) {
    const std::string_view root = WithoutTrailingSlashes(drive.root);
    std::string_view below;
    if (root.empty() || root[0] != '/' || (root == "/" && !withSystemRoot) ||
        !UsableDriveRoot(root) || !PathBelow(path, root, &below))
      continue;
    if (best == nullptr || root.size() > bestLength) {
      best = &drive;
      *rest = below;
      bestLength = root.size();
    }
  }
  return best;
}

// The part of a path that is turned back to a kernel path, in ANSI; nothing when the code page
// cannot carry it or a name in it holds '\', which the way back takes for a separator. In
// UTF-8 a '\' is always a character of its own, never part of another.
std::optional<std::string> Carried(std::string_view part) {
  if (part.find('\\') != std::string_view::npos) return std::nullopt;
  return Utf8ToAnsiExact(part);
}

// "X:" and the part below the root in ANSI, joined by the separator; nothing when that part
// cannot be carried (the root may hold any name: it is never converted).
std::optional<std::string> OnDrive(char letter, std::string_view rest, char separator) {
  std::optional<std::string> ansi = Carried(rest);
  if (!ansi) return std::nullopt;
  // '/' is never the trail byte of a double-byte character, so the bytes can be turned.
  for (char& c : *ansi)
    if (c == '/') c = separator;
  return std::string(1, letter) + ":" + separator + *ansi;
}

// The path in the form the programs hold: on the table's drive with the longest root, else
// (withSystemRoot false) as it stands, else on a shell folder's own drive.
std::optional<std::string> Held(std::string_view path, bool withSystemRoot, char separator) {
  std::string_view rest;
  const std::vector<Drive> table = DriveTable();
  if (const Drive* drive = LongestRoot(path, table, withSystemRoot, &rest)) {
    if (std::optional<std::string> held = OnDrive(drive->letter, rest, separator)) return held;
  } else if (!withSystemRoot) {
    if (std::optional<std::string> held = Carried(path)) return held;
  }
  // A folder the code page cannot carry below its drive is a drive of its own.
  const std::vector<Drive> shell = ShellFolderDrives();
  if (const Drive* drive = LongestRoot(path, shell, false, &rest))
    return OnDrive(drive->letter, rest, separator);
  return std::nullopt;
}

bool IsRealFolder(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The absolute path without empty and "." parts, each ".." taking away the real folder before
// it (after a link the kernel's ".." goes elsewhere, and after a missing part it goes
// nowhere); false when one cannot.
bool Canonical(std::string_view path, std::string* canonical) {
  std::string out;
  for (const std::string_view part : PathParts(path)) {
    if (part != "..") {
      out.push_back('/');
      out.append(part);
      continue;
    }
    if (out.empty()) continue;  // "/.." is "/"
    if (!IsRealFolder(out)) return false;
    out.erase(out.rfind('/'));
  }
  *canonical = out.empty() ? "/" : out;
  return true;
}

}  // namespace

ShownPathError ToDrivePath(std::string_view system_path, std::string* drive_path) {
  if (system_path.empty() || system_path[0] != '/') return ShownPathError::NoDrive;
  // Said apart from other names that cannot be held: a '\' would make a sub-folder.
  if (system_path.find('\\') != std::string_view::npos) return ShownPathError::BackslashInName;
  std::string path;
  if (!Canonical(system_path, &path)) return ShownPathError::ParentPart;
  if (std::optional<std::string> held = Held(path, true, '\\')) {
    *drive_path = std::move(*held);
    return ShownPathError::None;
  }
  std::string_view rest;
  const std::vector<Drive> table = DriveTable();
  return LongestRoot(path, table, true, &rest) != nullptr ? ShownPathError::UnmappableName
                                                          : ShownPathError::NoDrive;
}

bool FromSystemPathExactly(std::string_view system_path, std::string* path) {
  std::string absolute(system_path);
  if (absolute.empty() || absolute[0] != '/') {
    // On Linux "d:stage" is a folder's name, never a drive.
    char* working = ::getcwd(nullptr, 0);
    if (working == nullptr) return false;
    absolute = std::string(working) + "/" + absolute;
    std::free(working);
  }
  std::optional<std::string> held = Held(absolute, false, '/');
  if (!held) return false;
  *path = std::move(*held);
  return true;
}

}  // namespace platform::fs
