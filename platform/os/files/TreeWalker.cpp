#include "platform/os/files/TreeWalker.h"

#include <cerrno>
#include <vector>

namespace platform::fs {

bool TreeWalker::WalkBelow(const FolderHandle& folder) const {
  std::string path;
  bool skipped = false;
  return walkBelow(folder, &path, &skipped);
}

bool TreeWalker::WalkEntry(const FolderHandle& folder, const FolderEntry& entry) const {
  std::string path;
  bool skipped = false;
  return walkEntry(folder, entry, &path, &skipped);
}

bool TreeWalker::walkBelow(const FolderHandle& folder, std::string* path, bool* skipped) const {
  if (removeFolders && unlockFolders) folder.MakeWritable();
  std::vector<FolderEntry> entries;
  if (!folder.List(&entries)) return stop(folder, std::string(), TreeStop::kUnreadable);
  bool whole = true;
  const std::size_t length = path->size();
  for (const FolderEntry& entry : entries) {
    whole = walkEntry(folder, entry, path, skipped) && whole;
    path->resize(length);
  }
  return whole;
}

bool TreeWalker::walkEntry(const FolderHandle& folder, const FolderEntry& entry, std::string* path,
                           bool* skipped) const {
  if (!path->empty()) path->push_back('/');
  path->append(entry.name);
  if (skip && skip(entry, *path)) {
    *skipped = true;
    return true;
  }
  if (entry.mount != mount) return stop(folder, entry.name, TreeStop::kMountPoint);
  if (entry.kind != EntryKind::Directory) return file(folder, entry);
  FolderHandle child;
  // Listed as a folder of this mount, but something else may have been put at the name since:
  // a mount point is refused as it is opened.
  if (!folder.OpenChild(entry.name, &child)) {
    if (errno == ENOENT) return true;
    return stop(folder, entry.name, errno == EXDEV ? TreeStop::kMountPoint : TreeStop::kNotEntered);
  }
  bool kept = false;
  const bool whole = walkBelow(child, path, &kept);
  *skipped = *skipped || kept;
  // A folder that still holds something is no failure of its own: what stayed said why.
  if (!removeFolders || !whole || kept) return whole;
  return folder.RemoveEmptyFolder(entry.name) || errno == ENOENT ||
         stop(folder, entry.name, TreeStop::kNotRemoved);
}

bool TreeWalker::stop(const FolderHandle& folder, const std::string& name, TreeStop why) const {
  if (stopped) {
    const int error = errno;
    stopped(folder, name, why);
    errno = error;
  }
  return false;
}

}  // namespace platform::fs
