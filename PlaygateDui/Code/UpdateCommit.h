#pragma once
// The game updater's hold on the game folder and its commit: the update lock, the journal
// that marks an unfinished update, the new lists and version put into place, and the
// clean-up of every file no committed list names.
// Internal to PlaygateDui/Code/: windows and tools include its face (see UpdateEngine.h).
#include <string>
#include <unordered_set>

#include "PlaygateDui/Code/UpdateCheck.h"
#include "PlaygateDui/Code/UpdateRun.h"
#include "Tabrix/core/AutoString.h"
#include "platform/os/files/FileLock.h"

class UpdateCommit {
 public:
  explicit UpdateCommit(UpdateRun& run) : mRun(run) {}

  // Takes the game folder's update lock (held until Unlock); false, having failed, when
  // another update holds it or it cannot be made.
  bool LockGameFolder();
  void Unlock() { mLock.Unlock(); }
  // The journal naming the version the game folder is being changed to; false, having
  // failed, when it cannot be written.
  bool WriteJournal(const std::string& version);
  // Puts the fetched lists and the version into place, posts the success and cleans up.
  bool Commit(const UpdateCheckResult& check);
  // False when an unreadable list cancelled the clean-up.
  bool RemoveStaleFiles();
  // True when nothing below the folder was spared.
  bool DeleteDirectoryTree(const std::string& relativeFolder,
                           const std::unordered_set<std::string>& keep);

 private:
  bool copyList(const AString& source, const AString& target, UpdateFailure failure);

  UpdateRun& mRun;
  platform::fs::FileLock mLock;
};
