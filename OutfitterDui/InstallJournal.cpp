#include "OutfitterDui/InstallJournal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "Common/files/FileHelpers.h"
#include "Tabrix/core/Log.h"
#include "platform/os/files/DirectoryListing.h"
#include "platform/os/files/FileSystem.h"
#include "platform/os/files/FolderHandle.h"
#include "platform/os/files/TreeWalker.h"
#include "platform/os/files/WholeFile.h"
#include "platform/os/paths/ShownPath.h"
#include "platform/os/text/AnsiText.h"
#include "platform/os/text/CodePage.h"

namespace {

constexpr const char* kSource = "OutfitterDui/InstallJournal";
constexpr const char* kFolderItself = ".";

std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(separator, start), text.size());
    parts.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The parts of a name that stays under the folder; false for an empty name, an empty, "." or
// ".." part, or a leading separator. A part holding a zero byte would name a shorter one to the
// system, and one holding a line break cannot be recorded as one line.
bool NameParts(std::string_view name, std::vector<std::string>* parts) {
  *parts = Split(name, '/');
  for (const std::string& part : *parts)
    if (part.empty() || part == "." || part == ".." ||
        part.find_first_of(std::string_view("\0\n", 2)) != std::string::npos)
      return false;
  return true;
}

// The folder a line such as "Trunk/." names: made by the run, it goes once what the run put
// there is gone and nothing else is in it.
constexpr std::string_view kMadeMark = "/.";

std::string MadeFolder(std::string_view line) {
  return std::string(line.substr(0, line.size() - kMadeMark.size()));
}

// A line such as "Resources/OptSet.ini//" names a file that stood before the run, whose bytes
// wait in a copy beside it until the run is settled. No name ends so: a reader of records
// without such lines passes over them.
constexpr std::string_view kKeptMark = "//";

std::string KeptFile(std::string_view line) {
  return std::string(line.substr(0, line.size() - kKeptMark.size()));
}

// How many folders above the install folder a line such as "../.." names; 0 for any other.
std::size_t ParentDepth(std::string_view line) {
  std::size_t depth = 0;
  for (const std::string& part : Split(line, '/')) {
    if (part != "..") return 0;
    ++depth;
  }
  return depth;
}

// A line a record may hold: the folder itself, one above it, or a name under it (made, made as
// a folder, or kept).
bool IsRecordLine(const std::string& line) {
  std::vector<std::string> parts;
  return line == kFolderItself || ParentDepth(line) > 0 || NameParts(line, &parts) ||
         (line.ends_with(kMadeMark) && NameParts(MadeFolder(line), &parts)) ||
         (line.ends_with(kKeptMark) && NameParts(KeptFile(line), &parts));
}

std::string Joined(const std::vector<std::string>& parts, std::size_t count) {
  std::string name;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) name.push_back('/');
    name += parts[i];
  }
  return name;
}

// The ANSI path of a name in the folder, for messages; the folder's own for an empty name.
std::string EntryPath(const platform::fs::FolderHandle& folder, const std::string& name) {
  std::string path = platform::fs::FromSystemPath(folder.SystemPath());
  if (!name.empty()) {
    path.push_back('/');
    path += platform::Utf8ToAnsi(name);
  }
  return path;
}

// Log what could not be removed, or the mount point that was passed over; always false.
bool Failed(const platform::fs::FolderHandle& folder, const std::string& name) {
  const AString cause = GetLastErrorText();
  ErrorLine(kSource, __LINE__, "InstallJournal::Undo", "删除失败: %s, %s",
            EntryPath(folder, name).c_str(), cause.c_str());
  return false;
}

// Why the path at fault could not be made, opened or written, for the user.
std::string Why(int error) {
  switch (error) {
    case ELOOP:
      return "该位置是链接";
    case EXDEV:
      return "该位置是挂载点";
    case EISDIR:
      return "该位置已有同名文件夹";
    case ENOTDIR:
      return "该位置已有同名文件";
    case EACCES:
    case EPERM:
    case EROFS:
      return "没有写入权限";
    case ENOENT:
      return "目录不存在";
    case ENOSPC:
      return "磁盘空间不足";
    case EINVAL:
      return "名称无效";
    case EBADF:
      return "安装记录未被持有";
    default:
      break;
  }
  const std::string text = platform::ErrorText(static_cast<DWORD>(error));
  return text.empty() ? "未知错误" : text;
}

AString UnwritableBox(const std::string& shownPath, int error) {
  AString text;
  text.Format("%s\r\n%s\r\n%s\r\n请更换安装目录", InstallJournal::kUnwritableHeading,
              shownPath.c_str(), Why(error).c_str());
  return text;
}

bool MountedOver(const platform::fs::FolderHandle& folder, const std::string& name) {
  ErrorLine(kSource, __LINE__, "InstallJournal::Undo", "跳过挂载点: %s",
            EntryPath(folder, name).c_str());
  return false;
}

// Removes what it walks on the install folder's mount, links as links; what stays is logged.
platform::fs::TreeWalker RemovalWalker(unsigned long long mount) {
  return {.mount = mount,
          .removeFolders = true,
          .skip = nullptr,
          .file =
              [](const platform::fs::FolderHandle& folder, const platform::fs::FolderEntry& entry) {
                return folder.RemoveEntry(entry.name) || Failed(folder, entry.name);
              },
          .stopped =
              [](const platform::fs::FolderHandle& folder, const std::string& name,
                 platform::fs::TreeStop why) {
                if (why == platform::fs::TreeStop::kMountPoint) MountedOver(folder, name);
                else Failed(folder, name);
              }};
}

}  // namespace

InstallJournal::InstallJournal(const char* installFolder) : mFolder(installFolder) {
  constexpr const char* kMethod = "InstallJournal::InstallJournal";
  mRecordPath.Format("%s/%s", installFolder, kRecordName);
  mFaultPath = platform::fs::ToShownPath(mRecordPath.c_str());
  // Everything the run makes goes through this hold: a link in the folder's place names
  // another folder, where nothing would be recorded.
  if (!mRoot.Open(installFolder)) {
    int error = errno;
    const AString cause = GetLastErrorText();
    ErrorLine(kSource, __LINE__, kMethod, "打开安装目录失败: %s, %s", installFolder, cause.c_str());
    // The folder is opened as fault() opens one, a link standing for it read as no folder.
    platform::fs::EntryKind kind;
    if (error == ENOTDIR && platform::fs::GetEntryKind(installFolder, &kind) &&
        kind == platform::fs::EntryKind::Link)
      error = ELOOP;
    fault(platform::fs::ToShownPath(installFolder), error);
    return;
  }
  // The lock is held from here to the journal's end, so a record is read only once the run
  // that wrote it is gone. Opened in the held folder: a link in its place names nothing of
  // ours and is replaced, a mount point is refused.
  if (!mRecord.TryOpen(mRoot, kRecordName)) {
    const int error = errno;
    const bool busy = error == EWOULDBLOCK;
    const AString cause = GetLastErrorText();
    mHold = busy ? Hold::kBusy : Hold::kUnavailable;
    ErrorLine(kSource, __LINE__, kMethod,
              busy ? "安装记录正被另一个安装使用: %s" : "打开安装记录失败: %s, %s",
              mRecordPath.c_str(), cause.c_str());
    fault(mRoot, kRecordName, error);
    return;
  }
  std::string text;
  if (!mRecord.ReadAll(kMaxRecordBytes, &text)) {
    const int error = errno;
    const bool damaged = error == EFBIG;
    const AString cause = GetLastErrorText();
    mRecord.Close();
    mHold = damaged ? Hold::kDamaged : Hold::kUnavailable;
    ErrorLine(kSource, __LINE__, kMethod,
              damaged ? "安装记录过大，已损坏: %s" : "读取安装记录失败: %s, %s",
              mRecordPath.c_str(), cause.c_str());
    fault(mRoot, kRecordName, error);
    return;
  }
  mHold = Hold::kHeld;
  // A last line without its line end was cut by a kill while it was noted: nothing was made
  // under it yet, and the next name overwrites it.
  const std::size_t whole = text.rfind('\n') + 1;  // 0 without any
  mRecordLength = static_cast<long long>(whole);
  for (std::string& line : Split(std::string_view(text).substr(0, whole), '\n')) {
    if (IsRecordLine(line)) {
      mNames.push_back(std::move(line));
    } else if (!line.empty()) {
      ErrorLine(kSource, __LINE__, kMethod, "安装记录中的名称无效: %s",
                platform::Utf8ToAnsi(line).c_str());
    }
  }
}

AString InstallJournal::RefusalText() const {
  switch (mHold) {
    case Hold::kHeld:
      return AString();
    case Hold::kBusy:
      return AString("另一个安装程序正在安装到该目录\r\n请等待其结束后再试");
    case Hold::kDamaged:
      return AString(
          "该目录中的安装记录OutfitterInstalling.txt已损坏\r\n请删除该文件或更换安装目录");
    case Hold::kUnavailable:
    case Hold::kSettled:
      break;
  }
  return UnwritableBox(mFaultPath, mFaultError);
}

AString InstallJournal::NoteRefusalText() const {
  if (mFaultError != EXDEV) return UnwritableBox(mFaultPath, mFaultError);
  AString text;
  text.Format(kMountPointBox, mFaultPath.c_str());
  return text;
}

bool InstallJournal::refuseMountPoint(const platform::fs::FolderHandle& folder,
                                      const std::string& name) {
  ErrorLine(kSource, __LINE__, "InstallJournal::Note", "名称经过挂载点, 无法记录: %s",
            EntryPath(folder, name).c_str());
  return fault(folder, name, EXDEV);
}

bool InstallJournal::unmade(const platform::fs::FolderHandle& folder, const std::string& name) {
  const int error = errno;
  const AString cause = GetLastErrorText();
  ErrorLine(kSource, __LINE__, "InstallJournal::Note", "创建目录失败: %s, %s",
            EntryPath(folder, name).c_str(), cause.c_str());
  return fault(folder, name, error);
}

bool InstallJournal::fault(const platform::fs::FolderHandle& folder, const std::string& name,
                           int error) {
  platform::fs::FolderEntry entry;
  // Opened without following a link, a link reads as no folder, as a file does.
  if (error == ENOTDIR && !name.empty() && folder.Stat(name, &entry) &&
      entry.kind == platform::fs::EntryKind::Link)
    error = ELOOP;
  return fault(platform::fs::ToShownSystemPath(name.empty() ? folder.SystemPath()
                                                            : folder.SystemPath() + "/" + name),
               error);
}

bool InstallJournal::fault(std::string shownPath, int error) {
  mFaultPath = std::move(shownPath);
  mFaultError = error;
  return false;
}

bool InstallJournal::held(const char* method) const {
  if (mHold == Hold::kHeld) return true;
  ErrorLine(kSource, __LINE__, method, "安装记录未被持有: %s", mRecordPath.c_str());
  return false;
}

bool InstallJournal::Note(const char* name) {
  std::vector<std::string> parts;
  return held("InstallJournal::Note") && nameParts(name, &parts) && noteParts(parts);
}

bool InstallJournal::refuseName(const std::string& name) {
  return fault(platform::fs::ToShownPath(std::string(mFolder.c_str()) + "/" + name), EINVAL);
}

std::vector<std::string> InstallJournal::KernelParts(const char* name) {
  std::string slashed = name;
  platform::AnsiSlashes(&slashed);
  std::vector<std::string> parts;
  for (const std::string& part : Split(slashed, '/'))
    if (!part.empty() && part != ".") parts.push_back(platform::AnsiToUtf8(part));
  return parts;
}

bool InstallJournal::nameParts(const char* name, std::vector<std::string>* parts) {
  // One name a line: "x\n." would read back as "x" and the whole folder.
  if (std::strchr(name, '\n') != nullptr) {
    ErrorLine(kSource, __LINE__, "InstallJournal::Note", "名称含有换行符, 无法记录");
    return refuseName(name);
  }
  *parts = KernelParts(name);
  // The install folder itself: what the caller makes there would be in no record.
  if (parts->empty()) {
    ErrorLine(kSource, __LINE__, "InstallJournal::Note", "名称未指向安装目录中的项目: \"%s\"",
              name);
    return refuseName(name);
  }
  std::vector<std::string> checked;
  if (!NameParts(Joined(*parts, parts->size()), &checked)) {
    ErrorLine(kSource, __LINE__, "InstallJournal::Note", "名称超出安装目录: %s", name);
    return refuseName(name);
  }
  return true;
}

bool InstallJournal::noteParts(const std::vector<std::string>& parts) {
  platform::fs::FolderHandle folder;
  // Never a success that records nothing: the caller would make what no record names.
  if (!mRoot.Reopen(&folder)) {
    const int error = errno;
    const AString cause = GetLastErrorText();
    ErrorLine(kSource, __LINE__, "InstallJournal::Note", "打开安装目录失败: %s, %s",
              mFolder.c_str(), cause.c_str());
    return fault(mRoot, "", error);
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    platform::fs::FolderEntry entry;
    if (!folder.Stat(parts[i], &entry)) return errno != ENOENT || add(Joined(parts, i + 1));
    if (i + 1 == parts.size()) return true;
    // The caller would make what lies beyond a link wherever it points, where no record reaches
    // and nothing is taken back.
    if (entry.kind == platform::fs::EntryKind::Link) {
      ErrorLine(kSource, __LINE__, "InstallJournal::Note", "名称经过链接, 无法记录: %s",
                EntryPath(folder, parts[i]).c_str());
      return fault(folder, parts[i], ELOOP);
    }
    platform::fs::FolderHandle child;
    // A file in the way: nothing can be made beyond it.
    if (entry.kind != platform::fs::EntryKind::Directory) return true;
    if (!folder.OpenChild(parts[i], &child))
      return errno != EXDEV || refuseMountPoint(folder, parts[i]);
    folder = std::move(child);
  }
  return true;
}

bool InstallJournal::NoteFile(const char* name, platform::fs::FolderHandle* folder) {
  return noteAndOpen(name, false, folder);
}

bool InstallJournal::NoteFolder(const char* name, platform::fs::FolderHandle* folder) {
  return noteAndOpen(name, true, folder);
}

bool InstallJournal::noteAndOpen(const char* name, bool whole, platform::fs::FolderHandle* folder) {
  std::vector<std::string> parts;
  if (!held("InstallJournal::Note") || !nameParts(name, &parts)) return false;
  platform::fs::FolderHandle at;
  if (!mRoot.Reopen(&at)) return unmade(mRoot, "");
  const std::size_t count = whole ? parts.size() : parts.size() - 1;
  for (std::size_t i = 0; i < count; ++i) {
    platform::fs::FolderEntry entry;
    // A folder made here goes on Undo only of what the run put there: what comes into it
    // later (the game's own files) stays.
    if (!at.Stat(parts[i], &entry)) {
      if (errno != ENOENT) return unmade(at, parts[i]);
      if (!add(Joined(parts, i + 1) + std::string(kMadeMark))) return false;
    }
    platform::fs::FolderHandle child;
    // A link, there before or put there since the note, is refused like any other thing in
    // the way; a mount point holds someone else's folder.
    if (!at.MakeChild(parts[i], 0777, &child))
      return errno == EXDEV ? refuseMountPoint(at, parts[i]) : unmade(at, parts[i]);
    at = std::move(child);
  }
  if (!whole && !noteEntry(at, Joined(parts, count), parts.back())) return false;
  *folder = std::move(at);
  return true;
}

bool InstallJournal::NoteEntry(const char* folder, const std::string& entry) {
  std::vector<std::string> parts;
  if (!held("InstallJournal::Note") || !nameParts(folder, &parts)) return false;
  std::vector<std::string> checked;
  if (!NameParts(entry, &checked) || checked.size() != 1) {
    const std::string named = std::string(folder) + "/" + platform::Utf8ToAnsi(entry);
    ErrorLine(kSource, __LINE__, "InstallJournal::Note", "名称超出安装目录: %s", named.c_str());
    return refuseName(named);
  }
  platform::fs::FolderHandle at;
  if (!mRoot.Reopen(&at)) return unmade(mRoot, "");
  for (const std::string& part : parts) {
    platform::fs::FolderHandle child;
    if (!at.OpenChild(part, &child))
      return errno == EXDEV ? refuseMountPoint(at, part) : unmade(at, part);
    at = std::move(child);
  }
  return noteEntry(at, Joined(parts, parts.size()), entry);
}

bool InstallJournal::noteEntry(const platform::fs::FolderHandle& folder,
                               const std::string& folderName, const std::string& entry) {
  platform::fs::FolderEntry found;
  // There before, or not to be looked at: the caller replaces or fails at it, and it stays.
  if (folder.Stat(entry, &found) || errno != ENOENT) return true;
  return add(folderName.empty() ? entry : folderName + "/" + entry);
}

bool InstallJournal::NoteInstallFolder(std::size_t parents) {
  if (!held("InstallJournal::NoteInstallFolder")) return false;
  for (std::size_t depth = parents; depth > 0; --depth) {
    std::string line = "..";
    for (std::size_t i = 1; i < depth; ++i) line += "/..";
    if (!add(std::move(line))) return false;
  }
  return add(kFolderItself);
}

bool InstallJournal::add(std::string name) {
  // One write of the whole line: a kill inside it leaves a line without its end.
  const std::string line = name + "\n";
  if (mRecord.WriteAt(mRecordLength, line)) {
    mRecordLength += static_cast<long long>(line.size());
    mNames.push_back(std::move(name));
    return true;
  }
  const int error = errno;
  const AString cause = GetLastErrorText();
  mRecord.Truncate(mRecordLength);  // a part written is cut off again where it can be
  ErrorLine(kSource, __LINE__, "InstallJournal::Note", "写入安装记录失败: %s, %s",
            mRecordPath.c_str(), cause.c_str());
  return fault(mRoot, kRecordName, error);
}

bool InstallJournal::Undo() {
  if (!held("InstallJournal::Undo")) return false;
  const platform::fs::FolderHandle& root = mRoot;
  const platform::fs::TreeWalker walker = RemovalWalker(root.MountId());
  bool whole = false;
  std::size_t parents = 0;
  bool removed = true;
  for (auto name = mNames.rbegin(); name != mNames.rend(); ++name) {
    if (*name == kFolderItself) {
      whole = true;
    } else if (const std::size_t depth = ParentDepth(*name); depth > 0) {
      parents = std::max(parents, depth);
    } else if (name->ends_with(kKeptMark)) {
      if (!restoreKept(KeptFile(*name))) removed = false;
    } else if (!removeNamed(root, *name, walker)) {
      removed = false;
    }
  }
  if (!removed) return false;
  // The folder made for the run goes only empty: what is in it now that the run's own things
  // are gone came since (a run cut off long ago, the user's files after it), and stays.
  std::vector<platform::fs::FolderEntry> entries;
  if (whole && (!root.List(&entries) || entries.size() != 1 || entries[0].name != kRecordName))
    whole = false;
  if (!removeEntry(root, kRecordName, walker)) return false;
  settle();
  if (whole && !platform::fs::RemoveEmptyDirectory(mFolder.c_str())) {
    const AString cause = GetLastErrorText();
    ErrorLine(kSource, __LINE__, "InstallJournal::Undo", "删除安装目录失败: %s, %s",
              mFolder.c_str(), cause.c_str());
    return false;
  }
  return !whole || removeParents(parents);
}

bool InstallJournal::removeParents(std::size_t parents) const {
  std::string path = mFolder.c_str();
  platform::AnsiSlashes(&path);
  while (!path.empty() && path.back() == '/') path.pop_back();
  for (std::size_t i = 0; i < parents; ++i) {
    // Never a drive's root nor the system's.
    const std::size_t cut = path.find_last_of('/');
    if (cut == std::string::npos || cut == 0 || path[cut - 1] == ':') return true;
    path.erase(cut);
    if (platform::fs::RemoveEmptyDirectory(path.c_str()) || errno == ENOENT) continue;
    // Something came into it since: it stays, and so does every folder above it.
    if (errno == ENOTEMPTY || errno == EEXIST) return true;
    const AString cause = GetLastErrorText();
    ErrorLine(kSource, __LINE__, "InstallJournal::Undo", "删除安装目录失败: %s, %s", path.c_str(),
              cause.c_str());
    return false;
  }
  return true;
}

bool InstallJournal::Commit() {
  if (!held("InstallJournal::Commit")) return false;
  // Emptied first, it names nothing: cut off at any point from here, the record leaves this
  // installation alone when a later run fails.
  const bool emptied = mRecord.Truncate(0);
  if (!emptied) {
    const AString cause = GetLastErrorText();
    ErrorLine(kSource, __LINE__, "InstallJournal::Commit", "清空安装记录失败: %s, %s",
              mRecordPath.c_str(), cause.c_str());
  }
  if (mRoot.RemoveEntry(kRecordName) || errno == ENOENT) {
    dropKeptCopies();
    settle();
    return true;
  }
  const AString cause = GetLastErrorText();
  ErrorLine(kSource, __LINE__, "InstallJournal::Commit", "删除安装记录失败: %s, %s",
            mRecordPath.c_str(), cause.c_str());
  if (!emptied) return false;
  dropKeptCopies();
  settle();
  return true;
}

void InstallJournal::settle() {
  mRecord.Close();
  mRoot = platform::fs::FolderHandle();
  mHold = Hold::kSettled;
  mNames.clear();
  mRecordLength = 0;
}

bool InstallJournal::removeNamed(const platform::fs::FolderHandle& root, const std::string& name,
                                 const platform::fs::TreeWalker& walker) {
  const bool made = name.ends_with(kMadeMark);
  std::vector<std::string> parts;
  NameParts(made ? MadeFolder(name) : name, &parts);
  platform::fs::FolderHandle folder;
  const platform::fs::FolderHandle* parent = &root;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    platform::fs::FolderHandle child;
    // Gone, or no longer a real folder: nothing recorded can be reached below it.
    if (!parent->OpenChild(parts[i], &child))
      return errno != EXDEV || MountedOver(*parent, parts[i]);
    folder = std::move(child);
    parent = &folder;
  }
  return made ? removeMadeFolder(*parent, parts.back(), walker)
              : removeEntry(*parent, parts.back(), walker);
}

bool InstallJournal::removeMadeFolder(const platform::fs::FolderHandle& folder,
                                      const std::string& name,
                                      const platform::fs::TreeWalker& walker) {
  platform::fs::FolderEntry entry;
  if (!folder.Stat(name, &entry)) return errno == ENOENT || Failed(folder, name);
  // Something put in its place since, a link for one, goes as it stands.
  if (entry.kind != platform::fs::EntryKind::Directory) return removeEntry(folder, name, walker);
  if (entry.mount != walker.mount) return MountedOver(folder, name);
  // What is still in it came there since, and stays with it.
  return folder.RemoveEmptyFolder(name) || errno == ENOTEMPTY || errno == EEXIST ||
         Failed(folder, name);
}

bool InstallJournal::removeEntry(const platform::fs::FolderHandle& folder, const std::string& name,
                                 const platform::fs::TreeWalker& walker) {
  // A kill while the file was written beside itself leaves the temporary under another name,
  // there whether the file itself came to be or not.
  folder.RemoveAbandonedTemporaries(name);
  platform::fs::FolderEntry entry;
  if (!folder.Stat(name, &entry)) return errno == ENOENT || Failed(folder, name);
  return walker.WalkEntry(folder, entry);
}

namespace {

// The folder that holds a recorded name's last part, reached from the install folder through
// real folders on its mount. True with *holder closed when one on the way is gone or no real
// folder: nothing recorded lies below it. False, logged, for a mount point.
bool OpenHolder(const platform::fs::FolderHandle& root, const std::vector<std::string>& parts,
                platform::fs::FolderHandle* holder) {
  if (!root.Reopen(holder)) return Failed(root, "");
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    platform::fs::FolderHandle child;
    if (!holder->OpenChild(parts[i], &child)) {
      const bool mounted = errno == EXDEV;
      if (mounted) MountedOver(*holder, parts[i]);
      *holder = platform::fs::FolderHandle();
      return !mounted;
    }
    *holder = std::move(child);
  }
  return true;
}

// The ANSI path by which the file layer reads an entry through the held folder, never by the
// folder's own path.
bool HeldAnsiPath(const platform::fs::FolderHandle& folder, const std::string& name,
                  std::string* path) {
  const std::optional<std::string> ansi = platform::Utf8ToAnsiExact(name);
  if (!ansi) {
    errno = EILSEQ;
    return false;
  }
  *path = folder.HeldPath() + "/" + *ansi;
  return true;
}

// Log a kept file that could not be put back; always false.
bool Unrestored(const platform::fs::FolderHandle& folder, const std::string& name) {
  const AString cause = GetLastErrorText();
  ErrorLine(kSource, __LINE__, "InstallJournal::Undo", "恢复原文件失败: %s, %s",
            EntryPath(folder, name).c_str(), cause.c_str());
  return false;
}

// Both regular files with the same bytes: a file the run never replaced needs no putting back.
bool SameBytes(const platform::fs::FolderHandle& folder, const std::string& file,
               const std::string& copy) {
  platform::fs::FolderEntry entry;
  std::string fileBytes;
  std::string copyBytes;
  return folder.Stat(file, &entry) && entry.kind == platform::fs::EntryKind::File &&
         platform::ReadWholeFile(folder.HeldPath() + "/" + file, &fileBytes) &&
         platform::ReadWholeFile(folder.HeldPath() + "/" + copy, &copyBytes) &&
         fileBytes == copyBytes;
}

}  // namespace

bool InstallJournal::NoteKeptFile(const char* name, platform::fs::FolderHandle* folder) {
  std::vector<std::string> parts;
  platform::fs::FolderHandle at;
  if (!noteAndOpen(name, false, &at) || !nameParts(name, &parts)) return false;
  const std::string file = Joined(parts, parts.size());
  const std::string line = file + std::string(kKeptMark);
  const std::string copy = parts.back() + kKeptSuffix;
  const auto recorded = [&](const std::string& what) {
    return std::find(mNames.begin(), mNames.end(), what) != mNames.end();
  };
  platform::fs::FolderEntry entry;
  // Nothing to keep: a file missing (noted as made just now) or made by a run the record names
  // goes on Undo; what is no regular file is never read.
  const bool standing = at.Stat(parts.back(), &entry) &&
                        entry.kind == platform::fs::EntryKind::File && !recorded(file);
  // A cut-off run's line without its copy: that run stopped before the copy, so before it
  // replaced the file.
  const bool copied =
      recorded(line) && at.Stat(copy, &entry) && entry.kind == platform::fs::EntryKind::File;
  if (standing && !copied) {
    if (!recorded(line) && !add(line)) return false;
    std::string source;
    if (!HeldAnsiPath(at, parts.back(), &source) || !at.CopyFileIn(source.c_str(), copy)) {
      const int error = errno;
      const AString cause = GetLastErrorText();
      ErrorLine(kSource, __LINE__, "InstallJournal::Note", "保留原文件失败: %s, %s",
                EntryPath(at, parts.back()).c_str(), cause.c_str());
      return fault(at, parts.back(), error);
    }
  }
  *folder = std::move(at);
  return true;
}

bool InstallJournal::restoreKept(const std::string& name) const {
  std::vector<std::string> parts;
  NameParts(name, &parts);
  platform::fs::FolderHandle folder;
  if (!OpenHolder(mRoot, parts, &folder)) return false;
  if (!folder.IsOpen()) return true;
  const std::string& file = parts.back();
  const std::string copy = file + kKeptSuffix;
  folder.RemoveAbandonedTemporaries(copy);
  platform::fs::FolderEntry kept;
  // No copy: the run stopped before it made one, so before it replaced the file.
  if (!folder.Stat(copy, &kept)) return errno == ENOENT || Unrestored(folder, copy);
  if (kept.kind != platform::fs::EntryKind::File) {
    errno = EINVAL;  // put there since: never read through, never put in the file's place
    return Unrestored(folder, copy);
  }
  std::string source;
  if (!SameBytes(folder, file, copy) &&
      (!HeldAnsiPath(folder, copy, &source) || !folder.CopyFileIn(source.c_str(), file)))
    return Unrestored(folder, file);
  return folder.RemoveEntry(copy) || Failed(folder, copy);
}

void InstallJournal::dropKeptCopies() const {
  for (const std::string& line : mNames) {
    if (!line.ends_with(kKeptMark)) continue;
    std::vector<std::string> parts;
    NameParts(KeptFile(line), &parts);
    platform::fs::FolderHandle folder;
    if (!OpenHolder(mRoot, parts, &folder) || !folder.IsOpen()) continue;
    const std::string copy = parts.back() + kKeptSuffix;
    folder.RemoveAbandonedTemporaries(copy);
    if (folder.RemoveEntry(copy) || errno == ENOENT) continue;
    const AString cause = GetLastErrorText();
    ErrorLine(kSource, __LINE__, "InstallJournal::Commit", "删除保留的原文件失败: %s, %s",
              EntryPath(folder, copy).c_str(), cause.c_str());
  }
}
