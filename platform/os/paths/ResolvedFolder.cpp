/*
 * Puts absolute paths in one form: ResolvedFolder resolves links through the kernel while the path
 * exists and goes on lexically after that. PathParts splits a path into names for ResolvedFolder
 * and its callers, and PathBelow tests containment by whole names.
 */
#include "platform/os/paths/ResolvedFolder.h"

#include <limits.h>
#include <stdlib.h>

namespace platform {

std::string ResolvedFolder(std::string_view path) {
  if (path.empty() || path[0] != '/') return std::string(path);
  std::string resolved;  // "" stands for "/"
  bool exists = true;    // whether resolved names a folder the kernel resolved
  // Each prefix is resolved through realpath, so a ".." after a link follows the kernel; after the
  // first prefix that fails, parts are applied by their names alone.
  for (const std::string_view part : PathParts(path)) {
    const std::string next = resolved + "/" + std::string(part);
    if (exists) {
      char real[PATH_MAX];
      if (::realpath(next.c_str(), real) != nullptr) {
        // The root is held as "" so the next join gives "/x", not "//x".
        resolved = std::string_view(real) == "/" ? std::string() : std::string(real);
        continue;
      }
      exists = false;
    }
    // Example: with "/a" existing and "/a/m" missing, "/a/m/../b" gives "/a/m", then "/a", then
    // "/a/b"; a ".." on "" leaves it empty.
    if (part != "..") resolved = next;
    else resolved.erase(resolved.empty() ? 0 : resolved.rfind('/'));
  }
  return resolved.empty() ? "/" : resolved;
}

bool PathBelow(std::string_view path, std::string_view root, std::string_view* rest) {
  if (root == "/") {
    *rest = path.substr(path.empty() ? 0 : 1);
    return !path.empty() && path[0] == '/';
  }
  if (root.empty() || path.substr(0, root.size()) != root) return false;
  // A match ending mid-name fails: "/home/user" is not below "/home/u".
  if (path.size() > root.size() && path[root.size()] != '/') return false;
  *rest = path.substr(path.size() > root.size() ? root.size() + 1 : root.size());
  return true;
}

std::vector<std::string_view> PathParts(std::string_view path) {
  std::vector<std::string_view> parts;
  // The leading '/' of an absolute path is skipped; a relative path starts at its first name.
  std::size_t start = path.empty() || path[0] != '/' ? 0 : 1;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    start = end + 1;
    if (!part.empty() && part != ".") parts.push_back(part);
  }
  return parts;
}

}  // namespace platform
