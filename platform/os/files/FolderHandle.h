#pragma once
// A folder held open by descriptor, whose entries are looked at and removed through it: no
// path is resolved again between looking at an entry and removing it, so a folder swapped for
// a link meanwhile is never walked through. Entry names are the kernel's bytes, so every entry
// can be addressed whatever the ANSI code page can show. Failures leave errno set.
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/files/DirectoryListing.h"
#include "platform/os/paths/ShownPath.h"

namespace platform::fs {

struct EntryIdentity {
  unsigned long long device = 0;
  unsigned long long inode = 0;

  bool operator==(const EntryIdentity&) const = default;
};

struct FolderEntry {
  std::string name;                   // kernel bytes, no folder part
  EntryKind kind = EntryKind::Other;  // as lstat sees it
  EntryIdentity identity;
  // The mount the entry lies on: a mount point (a bind mount of the same file system too)
  // answers the mount on it, not its folder's (platform/os/files/MountPoint.h).
  unsigned long long mount = 0;
};

// The entry at an ANSI path as lstat sees it (a link is not followed); false when none.
bool GetEntryIdentity(const char* path, EntryIdentity* identity);

// Whether an entry's name (kernel bytes) is that of the temporary a writer of the file at the
// name makes beside it while it replaces the file whole (a killed writer leaves it there).
bool IsWriterTemporary(const std::string& entry, const std::string& name);

// The folder an ANSI path names with every link on the way followed, its last part's too, in
// the drive form ("D:\Games\Morvane"); false when no link leads it to another folder (*error
// None; a link to a file leads to none), or where it leads cannot be held in that form: *error
// then says why, and *resolved is that folder as a window shows it (ToShownSystemPath).
bool ResolveFolderLink(const char* path, std::string* resolved, ShownPathError* error = nullptr);

class FolderHandle {
 public:
  FolderHandle() = default;
  ~FolderHandle();
  FolderHandle(FolderHandle&& other) noexcept;
  FolderHandle& operator=(FolderHandle&& other) noexcept;
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;

  // The folder at an ANSI path; false when it is missing, not a folder, or a link.
  bool Open(const char* path);
  // The same for a kernel path.
  bool OpenSystemPath(std::string path);
  // A folder of the user's own at a kernel path (the data home, a shell folder), links on the
  // way and at its end followed: a dotfile manager may keep it elsewhere. Below it the caller
  // goes on by OpenChild, which follows none.
  bool OpenFollowingLinks(const std::string& path);
  // A real sub-folder on this folder's mount; false for a link or anything else standing at
  // the name, with errno EXDEV for a mount point (a bind mount of the same file system too):
  // nothing reached from a held folder leads into another mount.
  bool OpenChild(const std::string& name, FolderHandle* child) const;
  // This folder once more, held on its own.
  bool Reopen(FolderHandle* copy) const;
  // The same, the folder made first (mode less the umask) when nothing stands at the name.
  bool MakeChild(const std::string& name, unsigned mode, FolderHandle* child) const;
  bool IsOpen() const { return fd_ >= 0; }
  EntryIdentity Identity() const;
  // The mount the folder lies on, as FolderEntry::mount; 0 when it cannot be asked.
  unsigned long long MountId() const;
  // The kernel path the folder was reached by (messages, the file fault hook).
  const std::string& SystemPath() const { return path_; }
  // A kernel path that reaches this very folder while it is held, whatever is renamed or
  // linked in place of the path it was reached by; for code that takes paths only.
  std::string HeldPath() const;

  // Every entry but "." and ".."; false when the folder cannot be read.
  bool List(std::vector<FolderEntry>* entries) const;
  // One entry; false when there is none.
  bool Stat(const std::string& name, FolderEntry* entry) const;
  // Removes a file, link, FIFO, socket or device node as it stands, never opening it and never
  // changing its mode: a read-only file goes too, since another name of it (a hard link) may be
  // someone else's file. A folder is refused.
  bool RemoveEntry(const std::string& name) const;
  bool RemoveEmptyFolder(const std::string& name) const;
  // Removes what a writer of the file at the name, killed while it replaced the file, left in
  // this folder: its temporary, unless a live writer still holds it. With a suffix, only the
  // temporaries of the writer that names them so (platform/os/files/TempBeside.h). errno is
  // kept.
  void RemoveAbandonedTemporaries(const std::string& name, const char* suffix = nullptr) const;
  // Replaces the file at the name whole with the bytes, or with a copy of a regular file (ANSI
  // path; its mode too), through a temporary in this folder renamed over it: a link at the name
  // is replaced, never written through, and a cut write leaves what was there.
  bool WriteFileIn(const std::string& name, std::string_view bytes, unsigned mode) const;
  bool CopyFileIn(const char* from, const std::string& name) const;
  // Creates or truncates the regular file at the name for writing ("wb"), never through a
  // link or a mount point; null when it cannot, or anything else stands there (a FIFO is
  // refused, never waited on).
  std::FILE* CreateFileIn(const std::string& name) const;
  // Reads no more than limit bytes of the regular file at the name, never through a link or a
  // mount point (a FIFO is refused, never waited on); a longer file gives its first bytes.
  bool ReadFileIn(const std::string& name, std::size_t limit, std::string* bytes) const;
  // Renames within the folder; an existing target is refused.
  bool RenameEntry(const std::string& from, const std::string& to) const;
  // Gives the folder itself its owner's write and search bits, so its entries can be removed
  // (a folder's read-only mark never keeps its entries on Windows).
  bool MakeWritable() const;

 private:
  friend class LockedFile;

  std::string childPath(const std::string& name) const;
  // The regular file at the name (platform/os/files/RegularFile.h), never through a link or a
  // mount point (EXDEV); -1 when it cannot be opened so.
  int openFile(const std::string& name, int flags, unsigned mode) const;

  int fd_ = -1;
  std::string path_;
};

}  // namespace platform::fs
