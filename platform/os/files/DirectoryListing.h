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
  // False for a name the code page cannot carry: name then holds '?' for what it lacks and
  // names another entry, or none; such an entry is counted, never opened or removed by name.
  bool carried = true;
};

// The entries of a folder except "." and ".."; false when it cannot be listed (a link to a
// folder is not listed through).
bool ListDirectory(const char* path, std::vector<DirectoryEntry>* entries);
// Removes a file or a link itself; a folder is refused.
bool RemoveFileEntry(const char* path);
// Removes an empty folder.
bool RemoveEmptyDirectory(const char* path);
// Renames over an existing file (the file fault hook may refuse it, asked with either name).
bool RenameEntry(const char* from, const char* to);
// The entry's kind without following a link; false when there is none.
bool GetEntryKind(const char* path, EntryKind* kind);
// Length and modification time (nanoseconds since 1970) of a regular file, not through a link
// in its last part; false for anything else.
bool GetFileStamp(const char* path, long long* length, long long* modified);

// Paths below a folder the program was given (root, taken as it is) and a relative path with
// '/' between its parts.
// Creates every missing folder of the relative path, opening each part without following a
// link. False with errno set (ELOOP for a link, ENOTDIR for anything else where a folder
// belongs) and *failed the path of the part that stood in the way (root + "/" + parts).
bool MakeDirectoriesBelow(const char* root, const std::string& relative, std::string* failed);
// The path (root + "/" + parts) of the first part of the relative path, the last included,
// that is a link; empty when there is none up to the first part that does not exist.
std::string FindLinkBelow(const char* root, const std::string& relative);

}  // namespace platform::fs
