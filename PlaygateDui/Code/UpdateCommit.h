#pragma once
// The game updater's hold on the game folder and its commit: the update lock, the journal
// that marks an unfinished update, the new lists and version put into place, and the
// clean-up of every file no committed list names.
// Internal to PlaygateDui/Code/: windows and tools include its face (see UpdateEngine.h).
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "PlaygateDui/Code/UpdateCheck.h"
#include "PlaygateDui/Code/UpdateRun.h"
#include "Tabrix/core/AutoString.h"
#include "platform/os/files/FileLock.h"

class UpdateCommit {
 public:
  explicit UpdateCommit(UpdateRun& run) : mRun(run) {}

  // Notes, before the run writes anything, how much of the game folder is the game's own, so
  // that what stood in a folder before a first install stays: all of a folder that holds a
  // committed version, is not there yet (the run makes it) or is the installation's own game
  // folder; else the bookkeeping folder when the run makes that; else nothing. The clean-up
  // deletes in no other folder, and never through a link at the folder's end.
  void NoteGameFolder();
  // Takes the game folder's update lock (held until Unlock); false, having failed, when
  // another update holds it or it cannot be made.
  bool LockGameFolder();
  // With the lock held and nothing written yet but the lock: in the folder the run writes into,
  // a link at its end followed, when it held no committed version, records once the names at
  // its top and in a bookkeeping folder that stood there, so that every later clean-up passes
  // over them for good; a folder the run made is recorded as holding nothing. A first install
  // cut off and run again keeps the record its first run wrote. False, having failed, when the
  // record cannot be made.
  bool RecordPriorEntries();
  void Unlock() { mLock.Unlock(); }
  // The journal naming the version the game folder is being changed to; false, having
  // failed, when it cannot be written.
  bool WriteJournal(const std::string& version);
  // Puts the fetched lists and the version into place, posts the success and cleans up.
  bool Commit(const UpdateCheckResult& check);
  // False when an unreadable list or record of prior entries cancelled the clean-up; true also
  // when nothing of the folder is the game's own (NoteGameFolder) and nothing was deleted.
  bool RemoveStaleFiles();

  // Relative ANSI paths ('/' between parts) below the game folder; looked up by view.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
      return std::hash<std::string_view>{}(name);
    }
  };
  using ListedNames = std::unordered_set<std::string, NameHash, std::equal_to<>>;

 private:
  bool copyList(const AString& source, const AString& target, UpdateFailure failure);
  // The names RecordPriorEntries wrote (none without a record); false, logged, when the record
  // cannot be read whole.
  bool readPriorEntries(ListedNames* prior) const;
  // Deletes every file below the game folder that keep does not name, and every folder that
  // left empty, passing over the entries at its top that prior names; what stays is an error
  // line.
  void deleteUnlisted(const ListedNames& keep, const ListedNames& prior);

  enum class Own { kNothing, kBookkeeping, kGameFolder };

  UpdateRun& mRun;
  platform::fs::FileLock mLock;
  Own mOwn = Own::kNothing;
  bool mPriorEntries = false;  // the folder held no committed version
};
