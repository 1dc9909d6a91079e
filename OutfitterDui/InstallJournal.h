#pragma once
// What an installation has made in its install folder, recorded before each thing is made, so
// that a failed or stopped installation takes exactly those things back and leaves what was
// there before. The record is a file in the install folder, one name a line, held locked for
// the journal's life: a run cut off by a kill leaves it behind, and only then, once that run is
// gone, does the next run into the folder take it over; that run's end settles both:
// everything stays when it completes, everything recorded goes when it fails. The install
// folder is held open from the start, and what the run makes is made through it: no link put
// in the folder since leads a write elsewhere.
#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

#include "Common/files/InstallNames.h"
#include "Tabrix/core/AutoString.h"
#include "platform/os/files/FolderHandle.h"
#include "platform/os/files/LockedFile.h"

namespace platform::fs {
struct TreeWalker;
}  // namespace platform::fs

class InstallJournal {
 public:
  // The record's file name in the install folder.
  static constexpr const char* kRecordName = kInstallRecordFile;
  // Far more than runs ever record (a few names under the install folder, each shorter than a
  // path): a longer record is damaged, and is neither read nor taken over.
  static constexpr std::size_t kMaxRecordBytes = 1 << 20;

  enum class Hold {
    kHeld,         // this journal's for its life
    kBusy,         // another run, in this process or another, holds it
    kDamaged,      // longer than any run writes
    kUnavailable,  // cannot be opened or made
    kSettled,      // was held until Undo or Commit settled it: nothing more is noted
  };

  // installFolder: ANSI, as the installation uses it; a link standing for it is no folder to
  // hold. Takes the record (made when missing) and reads what a cut-off run recorded; hold()
  // tells whether it could, the log why not.
  explicit InstallJournal(const char* installFolder);

  Hold hold() const { return mHold; }
  // The user's message when the record is not held; empty when it is. One that cannot be made
  // or read gives kUnwritableHeading, the path at fault as a window shows it, and why.
  AString RefusalText() const;
  // The first line of the user's message when the record cannot be made or written.
  static constexpr const char* kUnwritableHeading = "无法在该目录中写入安装记录";
  // The user's message when a note failed: kUnwritableHeading, what could not be made or
  // written or stood in the way (a link named as one) and why; or one naming the mount point
  // that stood where the run would write.
  AString NoteRefusalText() const;
  // That message for a mount point, by the path a window shows.
  static constexpr const char* kMountPointBox = "无法写入挂载点\r\n%s\r\n请更换安装目录";
  // The kernel names of a name's parts ('/' or '\' separators, ANSI; empty and "." parts left
  // out), as the journal takes a name below the install folder.
  static std::vector<std::string> KernelParts(const char* name);

  // Records the outermost part of the name (under the install folder, '/' or '\' separators)
  // that does not exist yet; nothing when it all exists, or a file or anything unreadable stands
  // in the way. Called before the caller makes it. False, logged, when the name leaves the
  // folder, names the folder itself, passes through a link or a mount point (a bind mount of
  // the same file system too) or holds a line break, or the record is not held or cannot be
  // written: the caller must not make it then.
  bool Note(const char* name);
  // Makes the folders the name lies in where missing, each recorded as made (it goes on Undo
  // only of what the run put there, once nothing else is in it), opened from the install
  // folder without following a link, and records the name's last part when it is missing;
  // *folder: the folder that holds that part. False, logged, as Note, or when a folder cannot
  // be made or opened (a link or a mount point in its place).
  bool NoteFile(const char* name, platform::fs::FolderHandle* folder);
  // The same for a folder: every part made as a folder; *folder is the named one.
  bool NoteFolder(const char* name, platform::fs::FolderHandle* folder);
  // What the name of a kept file's copy adds to the file's.
  static constexpr const char* kKeptSuffix = ".kept";
  // NoteFile for a file the caller replaces whole: a regular file standing at the name is first
  // copied beside it (kKeptSuffix, mode and times too) and recorded as kept, so Undo puts its
  // bytes back and Commit drops the copy. A copy a cut-off run made is kept as it is: it holds
  // the file from before that run. False, logged, also when the copy cannot be made.
  bool NoteKeptFile(const char* name, platform::fs::FolderHandle* folder);
  // Records an entry (one kernel name) of a folder under the install folder when it is missing,
  // before the caller makes it there.
  bool NoteEntry(const char* folder, const std::string& entry);
  // The install folder itself was made for this installation, and as many folders above it
  // (parents, the outermost first in the record): each goes on Undo once what the record names
  // is gone and nothing else is in it.
  bool NoteInstallFolder(std::size_t parents = 0);
  // Removes what the record names, newest first, then the record: a folder named goes with
  // everything in it, one recorded as made only once empty; links are removed as links, never
  // followed, and a mount point is passed over. False, logged, when something stayed: the record
  // then stays too, for the next run.
  bool Undo();
  // The installation is complete: the record is emptied, then goes; everything it named stays.
  // Emptied first, so a kill at any point leaves no record naming a complete installation.
  // False, logged, when it could be neither emptied nor removed.
  bool Commit();

  const std::vector<std::string>& names() const { return mNames; }

 private:
  bool add(std::string name);
  // The name's parts (kernel names); false, logged, for a name Note refuses.
  bool nameParts(const char* name, std::vector<std::string>* parts);
  bool noteParts(const std::vector<std::string>& parts);
  // whole: the name is a folder to open too; else the folder holding its last part.
  bool noteAndOpen(const char* name, bool whole, platform::fs::FolderHandle* folder);
  // Records the entry of the folder (folderName under the install folder) when it is missing.
  bool noteEntry(const platform::fs::FolderHandle& folder, const std::string& folderName,
                 const std::string& entry);
  bool removeMadeFolder(const platform::fs::FolderHandle& folder, const std::string& name,
                        const platform::fs::TreeWalker& walker);
  // The folders made above the install folder, innermost first, each only when empty.
  bool removeParents(std::size_t parents) const;
  // Removals stay on the install folder's mount: nothing on another one is entered or removed.
  bool removeNamed(const platform::fs::FolderHandle& root, const std::string& name,
                   const platform::fs::TreeWalker& walker);
  bool removeEntry(const platform::fs::FolderHandle& folder, const std::string& name,
                   const platform::fs::TreeWalker& walker);

  // Puts back the file a kept line names (name: the file's) from its copy, then drops the copy.
  bool restoreKept(const std::string& name) const;
  // The copies of the kept files, once the installation is complete; what stays is logged.
  void dropKeptCopies() const;

  // Logs the mount point at the name in the folder, which NoteRefusalText names; always false.
  bool refuseMountPoint(const platform::fs::FolderHandle& folder, const std::string& name);
  // Logs what could not be made or opened at the name in the folder; always false.
  bool unmade(const platform::fs::FolderHandle& folder, const std::string& name);
  // Keeps the path at fault (the name in the folder; the folder itself for an empty name) and
  // the error, taken before anything since could change errno, for the boxes; always false.
  bool fault(const platform::fs::FolderHandle& folder, const std::string& name, int error);
  bool fault(std::string shownPath, int error);
  // A name (ANSI, under the install folder) Note refuses; always false.
  bool refuseName(const std::string& name);
  bool held(const char* method) const;
  // The record is gone or names nothing: let go of it, so nothing is written into it again.
  void settle();

  AString mFolder;
  AString mRecordPath;
  // Where the hold or the last note failed, as a window shows it, and why: an errno, ELOOP
  // for a link, EXDEV for a mount point, EBADF for a record not held.
  std::string mFaultPath;
  int mFaultError = EBADF;
  platform::fs::FolderHandle mRoot;
  platform::fs::LockedFile mRecord;
  Hold mHold = Hold::kUnavailable;
  // The record's bytes up to the end of its last whole line: where the next name goes.
  long long mRecordLength = 0;
  // Kernel names, '/' separators, oldest first; "." is the install folder itself, ".." its
  // parent, "../.." the one above; "Trunk/." a folder made for the run; "Resources/OptSet.ini//"
  // a file kept (NoteKeptFile).
  std::vector<std::string> mNames;
};
