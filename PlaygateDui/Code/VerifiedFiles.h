#pragma once
// The record of files a run of one version has verified or fetched, so that the next run of
// that version need not read them again. It is written whole once the verification is done
// and then grows by appending each batch of downloaded files: a write costs the batch, never
// the whole list. Appended entries are further list entries of the same message, so the
// file stays one serialized list; a kill in the middle of a write loses only the entry it cut.
// Internal to PlaygateDui/Code/: windows and tools include its face (see UpdateEngine.h).
#include <string>

#include "Tabrix/nicedata/pbVersionInfo.pb.h"

class VerifiedFiles {
 public:
  // Entries are handed to the file in batches of this many.
  static constexpr int kBatch = 10;

  explicit VerifiedFiles(std::string path) : mPath(std::move(path)) {}

  // Every complete entry of the file at path; false when the file is missing or holds none
  // that can be read. A tail cut off by a kill is left out.
  static bool Read(const std::string& path, pb::VersionInfoList* list);

  // Replaces the file with the list (its pending entries are dropped first). After a failed
  // rewrite nothing more is appended: the old file may end in a cut entry that would swallow
  // what follows it, or describe files this run changes.
  bool Rewrite(const pb::VersionInfoList& list);
  // Adds one entry; every kBatch entries they are appended to the file.
  void Add(const pb::VersionInfo& entry);
  // Appends what is pending; true when nothing is left to write.
  bool Flush();

 private:
  std::string mPath;
  pb::VersionInfoList mPending;
  bool mAppendable = true;
};
