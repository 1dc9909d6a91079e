/*
 * Checks the module and file lists the server sends before the updater acts on them, and turns
 * their names into local paths, URL path segments and paths of bookkeeping files below the game
 * folder. ParseModuleList and ParseFileList refuse a whole list over one unconvertible, reserved
 * or repeated name and report that name through refused. EncodeEntryNames and ParseEntryNames
 * write and read back the record of names that stood in a folder. UpdateFiles builds every path
 * from the one game folder it holds, and its Cache counts on the version having passed
 * LocalVersion already.
 */
#include "PlaygateDui/Code/UpdateLists.h"

#include <climits>
#include <cstring>
#include <set>
#include <string_view>
#include <unordered_set>

#include "Common/files/FileHelpers.h"
#include "PlaygateDui/Code/GameFolder.h"
#include "PlaygateDui/Code/HttpClient.h"
#include "platform/os/files/FileSystem.h"
#include "platform/os/files/WholeFile.h"
#include "platform/os/system/LastError.h"

namespace update_lists {

namespace {

// Appended to a version's local name by TorrentFilePath; the assert keeps it no longer than
// kCachePrefix, so the room LocalVersion leaves for that prefix covers this suffix too.
constexpr std::string_view kTorrentSuffix = ".Res.torrent";
// The room LocalVersion keeps is sized for the longest name built on a version.
static_assert(kTorrentSuffix.size() <= std::string_view(kCachePrefix).size());

// The top segment of a local name: "Data/a.pak" gives "Data", and a name without '/' is returned
// whole, since substr up to npos takes the rest.
std::string FirstPart(const std::string& local) { return local.substr(0, local.find('/')); }

// Names the updater keeps in "VersionFile" itself; a module's folder must not be one of them.
bool IsBookkeepingName(const std::string& name, const std::string& moduleList) {
  // The prefix test also covers every cache record, as "VersionListTemp.pb.1.0" starts with
  // "VersionListTemp.pb", so no module folder can collide with one.
  return name == moduleList || name == kVersionNumFile || name == kExperienceList ||
         name == kLockFile || name == kJournalFile || name == kStagingFolder ||
         name == kExperienceMarker || name == kPriorEntriesFile ||
         name.rfind(kModuleListTemp, 0) == 0;
}

// A folder entry's name, or one in the bookkeeping folder after "VersionFile/".
bool IsRecordedName(std::string_view name) {
  const std::string_view folder = std::string_view(kVersionFolder);
  // Only one "VersionFile/" is stripped: "VersionFile/VersionNum.bin" becomes "VersionNum.bin",
  // while "VersionFile/a/b" keeps a '/' and is refused below; a bare "VersionFile" is left as a
  // top-level name.
  if (name.size() > folder.size() && name.starts_with(folder) && name[folder.size()] == '/')
    name.remove_prefix(folder.size() + 1);
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

}  // namespace

// Empty whenever GameFolder::LocalName refuses the name.
std::string LocalName(const std::string& utf8) {
  std::string local;
  return GameFolder::LocalName(utf8, &local) ? local : std::string();
}

bool LocalVersion(const std::string& version, std::string* local) {
  // The bound passed is 255 less the 19 bytes of kCachePrefix, that is 236, so the prefix plus the
  // version stays within 255.
  return GameFolder::LocalPart(version, local, 255 - std::strlen(kCachePrefix));
}

std::string TorrentFilePath(const std::string& version) {
  std::string local;
  if (!LocalVersion(version, &local)) return std::string();
  // Version "1.2.3" gives "TtsFile/1.2.3.Res.torrent".
  return std::string(kTorrentFolder).append("/").append(local).append(kTorrentSuffix);
}

// Either separator becomes '/', and each segment between them is encoded alone; consecutive or
// trailing separators keep their empty segments, so "a\\b/" becomes "a/b/".
std::string UrlPath(const std::string& text) {
  std::string out;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find_first_of("/\\", start);
    // With end at npos the length wraps, but substr clamps it and takes the rest of the text.
    out += HttpClient::UrlEncode(text.substr(start, end - start), true);
    if (end == std::string::npos) return out;
    out += '/';
    start = end + 1;
  }
}

// The separator is skipped only while the output is still empty, so Join({"", "x"}) gives "x"
// while Join({"a", "", "b"}) gives "a//b".
std::string Join(std::initializer_list<std::string> parts) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

bool ParseModuleList(const std::string& bytes, const std::string& moduleList, pb::VersionList* list,
                     std::string* refused) {
  // A parse failure or an empty list returns false with *refused left untouched.
  if (!list->ParseFromString(bytes) || list->datas_size() == 0) return false;
  std::set<std::string> seen;
  for (const pb::VersionDetail& module : list->datas()) {
    std::string local;
    if (!GameFolder::LocalName(module.name(), &local) ||
        IsBookkeepingName(FirstPart(local), moduleList) || !seen.insert(local).second) {
      if (refused != nullptr) *refused = module.name();
      return false;
    }
  }
  return true;
}

bool ParseFileList(const std::string& bytes, pb::VersionInfoList* list, std::string* refused,
                   std::vector<std::string>* locals) {
  if (!list->ParseFromString(bytes) || list->verlist_size() == 0) return false;
  const size_t count = static_cast<size_t>(list->verlist_size());
  // Sized before the loop and never grown, so the views held by seen stay valid.
  std::vector<std::string> names(count);
  // Views of the names above, which are not moved while the set lives.
  std::unordered_set<std::string_view> seen;
  seen.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const std::string& path = list->verlist(static_cast<int>(i)).path();
    if (!GameFolder::LocalName(path, &names[i]) ||
        std::string_view(names[i]).substr(0, names[i].find('/')) == kVersionFolder ||
        !seen.insert(names[i]).second) {
      if (refused != nullptr) *refused = path;
      return false;
    }
  }
  // *locals is written only on success and is left as it was on any refusal.
  if (locals != nullptr) *locals = std::move(names);
  return true;
}

std::string EncodeEntryNames(const std::vector<std::string>& names) {
  // {"a", "b"} encodes as "2\n", then "a", NUL, "b", NUL.
  std::string bytes = std::to_string(names.size()) + "\n";
  for (const std::string& name : names) {
    bytes += name;
    bytes += '\0';
  }
  return bytes;
}

bool ParseEntryNames(std::string_view bytes, std::vector<std::string>* names) {
  const size_t line = bytes.find('\n');
  // The count line must hold 1 to 19 characters; the loop below then refuses any non-digit.
  if (line == std::string_view::npos || line == 0 || line > 19) return false;
  size_t count = 0;
  for (const char c : bytes.substr(0, line)) {
    if (c < '0' || c > '9') return false;
    count = count * 10 + static_cast<size_t>(c - '0');
  }
  // Each name takes two bytes at least: no count can promise more.
  if (count > bytes.size() / 2) return false;
  std::unordered_set<std::string_view> seen;
  seen.reserve(count);
  // Cleared before reading, so on a false return *names holds the names read so far.
  names->clear();
  names->reserve(count);
  size_t start = line + 1;
  for (size_t i = 0; i < count; ++i) {
    const size_t end = bytes.find('\0', start);
    if (end == std::string_view::npos) return false;
    const std::string_view name = bytes.substr(start, end - start);
    // The views in seen point into bytes, which outlives the loop.
    if (!IsRecordedName(name) || !seen.insert(name).second) return false;
    names->emplace_back(name);
    start = end + 1;
  }
  // Bytes after the last counted name refuse the record: "1\na" followed by NUL and "x" fails
  // here.
  return start == bytes.size();
}

bool ReadBytes(const char* path, std::string* bytes) {
  std::string systemPath;
  // The regular-file test runs first, so a folder or a missing path fails before any conversion or
  // read.
  return GetRegularFileLength(path) >= 0 && platform::fs::ToSystemPath(path, &systemPath) &&
         platform::ReadWholeFile(systemPath, bytes);
}

bool WriteBytes(const AString& path, const std::string& bytes) {
  // WriteFileData takes an int length; ERROR_BAD_LENGTH is set so a caller reading the last error
  // gets a reason for this refusal too.
  if (bytes.size() > static_cast<size_t>(INT_MAX)) {
    SetLastError(ERROR_BAD_LENGTH);
    return false;
  }
  return WriteFileData(path.c_str(), bytes.data(), static_cast<int>(bytes.size()));
}

int64_t SumSizes(const pb::VersionInfoList& list) {
  int64_t sum = 0;
  // Zero for a list with no entries.
  for (const pb::VersionInfo& file : list.verlist()) sum += static_cast<int64_t>(file.size());
  return sum;
}

AString UpdateFiles::Version(const char* name) const {
  // With game folder "C:/G", Version() gives "C:/G/VersionFile" and Version("x") gives
  // "C:/G/VersionFile/x".
  AString path = mGameFolder.c_str();
  path += "/";
  path += kVersionFolder;
  if (name != nullptr) {
    path += "/";
    path += name;
  }
  return path;
}

AString UpdateFiles::Module(const std::string& moduleName, const char* name) const {
  // The module's Name is converted with LocalName before it becomes a folder name.
  AString path = Version(LocalName(moduleName).c_str());
  if (name != nullptr) {
    path += "/";
    path += name;
  }
  return path;
}

AString UpdateFiles::Cache(const std::string& version) const {
  std::string local;
  // The result is ignored: the version passed LocalVersion when it was fetched.
  LocalVersion(version, &local);  // checked when the version came
  // Version "1.0" gives "<game folder>/VersionFile/VersionListTemp.pb.1.0".
  return Version((kCachePrefix + local).c_str());
}

}  // namespace update_lists
