#pragma once
// Folder listings by entry kind as lstat sees it, and the removals the game clean-up needs.
// Nothing here follows a symbolic link: a link is listed, removed and renamed as a link.
// Failures leave errno set for the caller's last-error text.
#include <string>
#include <vector>

namespace platform::fs {

enum class EntryKind { File, Directory, Link, Other };

struct DirectoryEntry {
  std::string name;  // ANSI, no folder part
  EntryKind kind;
};

// The entries of a folder except "." and ".."; false when it cannot be listed (a link to a
// folder is not listed through).
bool ListDirectory(const char* path, std::vector<DirectoryEntry>* entries);
// Removes a file or a link itself; a folder is refused.
bool RemoveFileEntry(const char* path);
// Removes an empty folder.
bool RemoveEmptyDirectory(const char* path);
// Renames over an existing file.
bool RenameEntry(const char* from, const char* to);
// The entry's kind without following a link; false when there is none.
bool GetEntryKind(const char* path, EntryKind* kind);

}  // namespace platform::fs
