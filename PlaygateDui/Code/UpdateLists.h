#pragma once
// The game updater's lists and bookkeeping files: which module and file lists it may act on,
// the names it keeps in "VersionFile", and list names turned into local and URL paths.
// Internal to PlaygateDui/Code/: windows and tools include its face (see UpdateEngine.h).
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "Tabrix/core/AutoString.h"
#include "Tabrix/nicedata/pbVersionInfo.pb.h"

namespace update_lists {

// The bookkeeping folder below the game folder, and what the updater keeps in it.
inline constexpr const char* kVersionFolder = "VersionFile";
inline constexpr const char* kVersionNumFile = "VersionNum.bin";
inline constexpr const char* kModuleListTemp = "VersionListTemp.pb";
inline constexpr const char* kFileListTemp = "VersionTemp.pb";
inline constexpr const char* kExperienceList = "VersionListExperience.pb";
inline constexpr const char* kExperienceMarker = "VersionNumExperience.bin";
inline constexpr const char* kCachePrefix = "VersionListTemp.pb.";
inline constexpr const char* kLockFile = "UpdateGame.lock";
// Written before the first change of the game folder, removed after the clean-up: while it
// exists an update is unfinished, whatever "VersionNum.bin" says.
inline constexpr const char* kJournalFile = "VersionNumUpdating.bin";
// The names that stood at the top of the game folder, and in a bookkeeping folder there, before
// the game's first install there (a folder of the user's named as the game folder), written
// before that run changes anything and kept while the game is installed: every later clean-up
// passes over them.
inline constexpr const char* kPriorEntriesFile = "PriorEntries.bin";
// Where files being downloaded wait: in the bookkeeping folder, so that no temporary name can
// be a listed name, and on the game folder's file system, so that placing one is a rename.
inline constexpr const char* kStagingFolder = "Downloading";
// Where each version's torrent is kept, beside the game's files.
inline constexpr const char* kTorrentFolder = "TtsFile";

// A checked list name as the relative ANSI path the file layer takes; empty for a name that
// cannot be one (lists are checked when they are parsed, so that never reaches a path).
std::string LocalName(const std::string& utf8);
// A version as part of a local file name, with room for the longest name built on it.
bool LocalVersion(const std::string& version, std::string* local);
// A version's torrent relative to the game folder ("TtsFile/<version>.Res.torrent"); empty
// when LocalVersion refuses the version.
std::string TorrentFilePath(const std::string& version);
// Server text as URL path segments: every byte outside the unreserved set is escaped, so
// that '#', '?' or '%' in a name reach the server as part of it; '/' (and '\', a separator
// in lists) stays between segments.
std::string UrlPath(const std::string& text);
std::string Join(std::initializer_list<std::string> parts);

// A module list the updater may act on: it parses, is not empty (an empty list would be
// committed and the clean-up would then delete the game), and every Name is a folder of its
// own below "VersionFile". *refused names the first Name that is not.
bool ParseModuleList(const std::string& bytes, const std::string& moduleList, pb::VersionList* list,
                     std::string* refused);
// A file list the updater may act on: it parses, is not empty, and every Path is a distinct
// game file outside the bookkeeping folder. *locals, when given, gets the Paths' local names
// in list order.
bool ParseFileList(const std::string& bytes, pb::VersionInfoList* list, std::string* refused,
                   std::vector<std::string>* locals = nullptr);

// The record of the names that stood in a folder: their count on a line, then each name (kernel
// bytes: anything but '/' and NUL; one in the bookkeeping folder after "VersionFile/") ended
// by a NUL.
std::string EncodeEntryNames(const std::vector<std::string>& names);
// The names of a whole record; false for one cut short, with bytes after its last name, or
// with a name no folder entry can have or one twice.
bool ParseEntryNames(std::string_view bytes, std::vector<std::string>* names);

// A whole list file as raw bytes; false when it is not a regular file or cannot be read.
bool ReadBytes(const char* path, std::string* bytes);
// Creates or replaces the file with the bytes; true when every byte was written.
bool WriteBytes(const AString& path, const std::string& bytes);

int64_t SumSizes(const pb::VersionInfoList& list);

// The bookkeeping files of one game folder.
class UpdateFiles {
 public:
  explicit UpdateFiles(std::string gameFolder) : mGameFolder(std::move(gameFolder)) {}

  // "VersionFile", or a file in it.
  AString Version(const char* name = nullptr) const;
  // A module's folder in "VersionFile", or a file in it.
  AString Module(const std::string& moduleName, const char* name = nullptr) const;
  // The verified-files record of a version.
  AString Cache(const std::string& version) const;

 private:
  std::string mGameFolder;
};

}  // namespace update_lists
