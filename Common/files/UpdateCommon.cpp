/*
 * Deletes and copies files even when they are read-only or held open elsewhere, finds a path's
 * parent without cutting a GBK character, compares dotted versions as numbers and form-encodes
 * report values. ForceDeleteFile opens the path's parent folder and passes the last name to
 * ForceDeleteEntry. ForceCopyFile makes the target's folders from GetParentPath before copying,
 * and nothing is kept between calls.
 */
#include "Common/files/UpdateCommon.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "Common/files/InstallNames.h"
#include "Tabrix/core/Array.h"
#include "Tabrix/core/FileDataStream.h"
#include "Tabrix/core/Log.h"
#include "platform/http/UrlEncoding.h"
#include "platform/os/files/FileSystem.h"
#include "platform/os/files/FolderHandle.h"
#include "platform/os/text/AnsiText.h"

namespace {

// AString::Split's limit as GetParentPath uses it.
constexpr std::size_t kMaxPieces = 100;

constexpr const char* kSource = "UpdateCommon";
// Only the first 62 characters of a version take part.
constexpr std::size_t kVersionChars = 62;

bool IsVersionText(const char* text) {
  if (text == nullptr || *text == '\0') return false;
  return std::strspn(text, "0123456789.") == std::strlen(text);
}

// The dot-separated numbers of a version (empty parts skipped), each at most INT_MAX.
std::vector<int> VersionParts(const char* text) {
  // Each digit extends the current number, and a dot or the end closes it. A value of -1 marks no
  // digits yet, so empty parts are skipped: 1.10..3 gives 1, 10, 3. Clamping at each step keeps
  // 99999999999 at INT_MAX, and characters past the 62nd are ignored.
  std::vector<int> parts;
  const std::size_t length = std::min(std::strlen(text), kVersionChars);
  long long value = -1;
  for (std::size_t i = 0; i <= length; ++i) {
    if (i == length || text[i] == '.') {
      if (value >= 0) parts.push_back(static_cast<int>(value));
      value = -1;
      continue;
    }
    value = std::min<long long>((value < 0 ? 0 : value * 10) + (text[i] - '0'), INT_MAX);
  }
  return parts;
}

void LogCopyFailure(const char* message, const char* source, const char* target) {
  ErrorLine(kSource, __LINE__, "UpdateCommon::ForceCopyFile",
            "Copy File Fail %s SourceFile=%s TargetFile = %s", message, source, target);
}

}  // namespace

bool UpdateCommon::ForceDeleteEntry(const platform::fs::FolderHandle& folder,
                                    const std::string& name) {
  platform::fs::FolderEntry entry;
  // A failed stat counts as success only when nothing exists at the name; any other error leaves
  // the answer false.
  if (!folder.Stat(name, &entry)) return errno == ENOENT;
  if (entry.kind == platform::fs::EntryKind::Directory) {
    errno = EISDIR;
    return false;
  }
  if (folder.RemoveEntry(name)) return true;
  const int error = errno;
  const std::string side = name + kSideSuffix;
  // A side name left by an earlier attempt would block the rename, so it goes first. The saved
  // errno is the first removal's, restored when the rename fails too.
  if (folder.Stat(side, &entry)) folder.RemoveEntry(side);
  if (folder.RenameEntry(name, side)) return folder.RemoveEntry(side);
  errno = error;  // why the entry itself could not go
  return false;
}

bool UpdateCommon::ForceDeleteFile(const char* path) {
  std::string system;
  if (path == nullptr || *path == '\0' || !platform::fs::ToSystemPath(path, &system)) return false;
  // For /x/y/b.txt the folder is /x/y, and /b.txt gives the root. A bare b.txt gives the current
  // folder, and there slash + 1 wraps npos to 0, so the whole text is the name.
  const std::size_t slash = system.rfind('/');
  const std::string parent = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : system.substr(0, slash);
  platform::fs::FolderHandle folder;
  // No folder there holds no file either.
  if (!folder.OpenFollowingLinks(parent)) return errno == ENOENT || errno == ENOTDIR;
  return ForceDeleteEntry(folder, system.substr(slash + 1));
}

bool UpdateCommon::ForceCopyFile(const char* source, const char* target) {
  if (!platform::fs::IsValidPath(source) || !platform::fs::IsValidPath(target) ||
      !platform::fs::Exists(source))
    return false;
  std::string parent = GetParentPath(target, "\\").c_str();
  platform::AnsiSlashes(&parent);
  if (!parent.empty()) CreateMultiDirectory(parent.c_str());

  AString from = source;
  AString to = target;
  from.replace('/', '\\');
  to.replace('/', '\\');
  // Clears a read-only mark so that CopyFileA, told not to fail on an existing file, can overwrite
  // it. For a missing target this call just fails, and its result is ignored.
  SetFileAttributesA(to.c_str(), FILE_ATTRIBUTE_NORMAL);
  try {
    if (CopyFileA(from.c_str(), to.c_str(), FALSE)) return true;
    // Callers report the copy's own error after this line, which may change it.
    const DWORD code = GetLastError();
    ErrorLine(kSource, __LINE__, "UpdateCommon::ForceCopyFile",
              "Copy File Fail ErrorCode=%d SourceFile=%s TargetFile = %s", static_cast<int>(code),
              from.c_str(), to.c_str());
    SetLastError(code);
  } catch (const std::exception& e) {
    LogCopyFailure(e.what(), from.c_str(), to.c_str());
  }
  return false;
}

AString UpdateCommon::GetParentPath(const char* path, const char* separator) {
  AString parent;
  if (path == nullptr || separator == nullptr || *separator == '\0') return parent;
  const std::string_view text(path);
  const std::string_view cut(separator);
  // The pieces of AString::Split (at most 100), cut only where a separator starts a character:
  // in GBK a backslash may be the second byte of one.
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  std::size_t i = 0;
  while (pieces.size() + 1 < kMaxPieces) {
    while (i < text.size() && text.compare(i, cut.size(), cut) != 0) {
      // A byte of 0x81 or above with a byte after it opens a two-byte character. It is stepped
      // over whole, so a trailing 0x5C is never taken for the separator.
      i += static_cast<unsigned char>(text[i]) >= 0x81 && i + 1 < text.size() ? 2 : 1;
    }
    if (i >= text.size()) break;
    pieces.push_back(text.substr(start, i - start));
    start = i = i + cut.size();
  }
  if (start < text.size()) pieces.push_back(text.substr(start));
  if (pieces.size() < 2) return parent;
  for (std::size_t k = 0; k + 1 < pieces.size(); ++k) {
    parent += std::string(pieces[k]).c_str();
    parent += separator;
  }
  return parent;
}

bool UpdateCommon::CompareVersion(const char* a, const char* b, int& result) {
  if (!IsVersionText(a) || !IsVersionText(b)) return false;
  const std::vector<int> left = VersionParts(a);
  const std::vector<int> right = VersionParts(b);
  result = 0;
  // A shorter version counts as padded with zeros, so 1.2 equals 1.2.0. Parts compare as numbers,
  // so 1.10 is newer than 1.9.
  for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
    const int x = i < left.size() ? left[i] : 0;
    const int y = i < right.size() ? right[i] : 0;
    if (x != y) {
      result = x > y ? 1 : -1;
      break;
    }
  }
  return true;
}

char UpdateCommon::ToHexDigit(unsigned char value) {
  return static_cast<char>(value < 10 ? '0' + value : 'A' + (value - 10));
}

AString UpdateCommon::UrlEncode(const char* text) {
  // Form encoding: '~' kept, a space as '+'.
  return AString(platform::PercentEncode(text != nullptr ? text : "", "-_.~", true).c_str());
}
