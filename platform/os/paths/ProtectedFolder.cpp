/*
 * Decides whether a folder is one an installation may not take. The path is mapped to its kernel
 * form, and its lexical form and, where it exists, its link-resolved form are compared with the
 * same forms of every guarded folder. A path counts as protected when any of its forms equals a
 * guarded form or lies above one.
 */
#include "platform/os/paths/ProtectedFolder.h"

#include <limits.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/os/files/FileSystem.h"
#include "platform/os/paths/DriveTable.h"
#include "platform/os/shell/ShellFolder.h"

namespace platform::fs {
namespace {

// The path without empty and "." parts, ".." applied, no trailing '/'; "/" for the root.
std::string Lexical(const std::string& path) {
  // Example: "/a/./b/../c/" gives the parts "a", "c" and so "/a/c"; a ".." at the root is dropped.
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The test is "<=" so the part after the last '/' is read; a trailing '/' yields an empty part,
  // which is skipped.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

// The lexical form and, for a folder that exists, the form with its links resolved.
void AddForms(const std::string& path, std::vector<std::string>* forms) {
  // An empty or relative folder, such as an unset one, adds no form.
  if (path.empty() || path[0] != '/') return;
  forms->push_back(Lexical(path));
  char resolved[PATH_MAX];
  // realpath fails for a folder that does not exist, which then has its lexical form alone.
  if (::realpath(path.c_str(), resolved) != nullptr) forms->push_back(resolved);
}

std::vector<std::string> ProtectedForms() {
  std::vector<std::string> folders = {"/", HomeFolder(), ShellFolderSystemPath(CSIDL_PROGRAMS),
                                      ShellFolderSystemPath(CSIDL_STARTUP),
                                      ProgramTempSystemFolder()};
  for (const Drive& drive : DriveTable()) folders.push_back(drive.root);
  for (const std::string& folder : XdgBaseFolders()) folders.push_back(folder);
  for (const std::string& folder : XdgUserFolders()) folders.push_back(folder);
  const char* temp = std::getenv("TMPDIR");
  // An unset or relative TMPDIR counts as "/tmp".
  folders.push_back(temp != nullptr && temp[0] == '/' ? temp : "/tmp");
  std::vector<std::string> forms;
  for (const std::string& folder : folders) AddForms(folder, &forms);
  return forms;
}

// The folder is the protected one or lies above it.
bool Covers(const std::string& folder, const std::string& guarded) {
  // The root lies above every folder.
  if (folder == "/") return true;
  // Prefixes match by whole names: "/home/u" covers "/home/u/x" but not "/home/user".
  return guarded.compare(0, folder.size(), folder) == 0 &&
         (guarded.size() == folder.size() || guarded[folder.size()] == '/');
}

}  // namespace

bool IsProtectedFolder(const char* path) {
  std::string system;
  // A null, empty or unmappable path, or one that maps to no absolute path, counts as protected.
  if (path == nullptr || *path == '\0' || !ToSystemPath(path, &system) || system[0] != '/')
    return true;
  std::vector<std::string> candidate;
  AddForms(system, &candidate);
  const std::vector<std::string> guarded = ProtectedForms();
  // Every pair of forms is compared, so a link to the home folder is caught by its resolved form
  // even when its lexical form differs.
  for (const std::string& form : candidate)
    for (const std::string& folder : guarded)
      if (Covers(form, folder)) return true;
  return false;
}

}  // namespace platform::fs
