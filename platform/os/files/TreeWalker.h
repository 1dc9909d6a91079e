#pragma once
// The one walk of a folder tree that the removals share (the uninstaller's, the install
// journal's take-back, the updater's clean-up) and the uninstaller's count of what it will
// remove. It goes through
// folders held open by descriptor and stays on one mount: a link is handed to the file step as
// the entry it is and never entered, a mount point (a bind mount of the same file system too)
// is neither entered nor handed on, only reported. What it skips and what it does with each
// file are the caller's.
#include <functional>
#include <string>
#include <string_view>

#include "platform/os/files/FolderHandle.h"

namespace platform::fs {

// Why an entry stayed without the file step having seen it; errno holds the cause but for a
// mount point.
enum class TreeStop {
  kMountPoint,  // on another mount than the walk's
  kUnreadable,  // a folder that could not be listed (the name is empty: the folder itself)
  kNotEntered,  // a folder that could not be opened (swapped for a link meanwhile, say)
  kNotRemoved,  // a folder emptied by the walk that could not be removed
};

struct TreeWalker {
  // The only mount walked: the root's FolderHandle::MountId.
  unsigned long long mount = 0;
  // Folders are removed once the walk left them empty; otherwise folders are only walked
  // through.
  bool removeFolders = false;
  // A removing walk makes each folder writable before it lists it (a folder's read-only mark
  // never keeps its entries on Windows). Off, every folder keeps the mode it had, and what a
  // read-only folder holds stays unless the caller may remove it anyway.
  bool unlockFolders = true;
  // Entries left as they are (not handed on, not entered, not removed, no stop reported):
  // path is the entry's below the walk's start, '/' between kernel names. None when empty.
  std::function<bool(const FolderEntry& entry, std::string_view path)> skip;
  // Every entry that is no real folder: a file, a link, a FIFO, a socket, a device node. False
  // when it stayed; the step says why itself.
  std::function<bool(const FolderHandle& folder, const FolderEntry& entry)> file;
  // Told of each entry that stayed for one of the reasons above; none when empty.
  std::function<void(const FolderHandle& folder, const std::string& name, TreeStop why)> stopped;

  // Everything below the folder; true when nothing stayed but what skip left.
  bool WalkBelow(const FolderHandle& folder) const;
  // One entry of the folder, as WalkBelow meets it: a folder is walked and, when removing,
  // removed itself. The entry as FolderHandle::Stat or List gave it.
  bool WalkEntry(const FolderHandle& folder, const FolderEntry& entry) const;

 private:
  // skipped: set when something below stays because skip left it.
  bool walkBelow(const FolderHandle& folder, std::string* path, bool* skipped) const;
  bool walkEntry(const FolderHandle& folder, const FolderEntry& entry, std::string* path,
                 bool* skipped) const;
  bool stop(const FolderHandle& folder, const std::string& name, TreeStop why) const;
};

}  // namespace platform::fs
