/*
 * Small file and text helpers over the platform layer. They split paths with care for GBK trail
 * bytes, read a whole file with line ends normalised, write atomically and refuse entries that are
 * not files, and can compress before writing. They also read file length, MD5 and version, and run
 * two regex checks through one length-limited matcher. Nothing is kept between calls except the
 * function-local compiled patterns.
 */
#include "Common/files/FileHelpers.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <string_view>

#include "Tabrix/core/DataBuffer.h"
#include "Tabrix/core/MD5.h"
#include "platform/os/files/DirectoryListing.h"
#include "platform/os/files/FileSystem.h"
#include "platform/os/process/Version.h"
#include "platform/os/system/LastError.h"
#include "platform/os/text/AnsiText.h"

namespace {

// The last '\\' or '/' that is a character of its own (in GBK a '\\' may be a trail byte).
const char* LastSeparator(const char* path) {
  const std::string_view text(path);
  // AnsiFindLast steps over double-byte characters, so a trail byte equal to '\' is not taken for
  // a separator; the later of the two separators wins.
  const std::size_t back = platform::AnsiFindLast(text, '\\');
  const std::size_t slash = text.rfind('/');
  if (back == std::string_view::npos && slash == std::string_view::npos) return nullptr;
  if (back == std::string_view::npos) return path + slash;
  if (slash == std::string_view::npos) return path + back;
  return path + std::max(back, slash);
}

// A text too long for any real address only makes the recursive matcher go deep.
constexpr std::size_t kMaxContactLength = 254;

bool FullMatch(const char* text, const std::regex& pattern) {
  // regex_match needs the whole text to match; a text over 254 characters and a regex_error both
  // count as no match.
  if (text == nullptr || std::strlen(text) > kMaxContactLength) return false;
  try {
    return std::regex_match(text, pattern);
  } catch (const std::regex_error&) {
    return false;
  }
}

// Turns every CR LF into LF in place; answers the new length.
std::size_t JoinLineEnds(char* text, std::size_t length) {
  std::size_t out = 0;
  for (std::size_t i = 0; i < length; ++i) {
    // Only a CR directly before an LF is dropped: "a\r\nb\r" becomes "a\nb\r".
    if (text[i] == '\r' && i + 1 < length && text[i + 1] == '\n') continue;
    text[out++] = text[i];
  }
  return out;
}

}  // namespace

AString GetPathDirectory(const char* path) {
  if (path == nullptr) return AString();
  const char* separator = LastSeparator(path);
  if (separator == nullptr) return AString(path);
  AString directory;
  // The separator itself is dropped: C:\a\b.txt gives C:\a, and \x gives an empty text.
  directory.assign(path, static_cast<int>(separator - path));
  return directory;
}

AString GetPathFileName(const char* path) {
  if (path == nullptr) return AString();
  const char* separator = LastSeparator(path);
  return AString(separator == nullptr ? path : separator + 1);
}

AString ReadFileText(const char* path) {
  AString text;
  std::FILE* file = platform::fs::OpenFile(path, "rb");
  if (file == nullptr) return text;
  long long length = 0;
  if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
  // An unreadable or empty length, or one of INT_MAX/2 or more, leaves the text empty. The text
  // ends after the bytes actually read, even when that is fewer than the measured length.
  if (length > 0 && length < INT_MAX / 2 && std::fseek(file, 0, SEEK_SET) == 0) {
    char* room = text.freshRoom(length + 1);
    if (room != nullptr) {
      const std::size_t got = std::fread(room, 1, static_cast<std::size_t>(length), file);
      room[JoinLineEnds(room, got)] = '\0';
    }
  }
  std::fclose(file);
  return text;
}

bool WriteFileData(const char* path, const void* bytes, int length) {
  // A null path, or null bytes with a positive length, fails; a length of 0 or less writes an
  // empty file.
  if (path == nullptr || (length > 0 && bytes == nullptr)) return false;
  // Something other than a file in its place (a link, a folder) is refused, not replaced.
  platform::fs::EntryKind kind;
  // Only an entry whose kind can be read and is not a file refuses the write.
  if (platform::fs::GetEntryKind(path, &kind) && kind != platform::fs::EntryKind::File)
    return false;
  const std::string_view data(static_cast<const char*>(bytes),
                              length > 0 ? static_cast<std::size_t>(length) : 0);
  return platform::fs::WriteFileAtomically(path, data, 0644);
}

bool WriteCompressedData(const char* path, const void* bytes, int length) {
  if (bytes == nullptr || length < 0) return false;
  // The source is only read.
  TempDataBuffer source(const_cast<void*>(bytes), length);
  Auto<DataStream> packed;
  const int packedLength = source.zip(packed, 0, 0, length, true);
  if (packedLength <= 0 || !packed.valid()) return false;
  return WriteFileData(path, packed->data(), packedLength);
}

long long GetRegularFileLength(const char* path) {
  platform::fs::EntryKind kind;
  // The kind is checked before opening, so a folder or link gives -1 rather than a length.
  if (!platform::fs::GetEntryKind(path, &kind) || kind != platform::fs::EntryKind::File) return -1;
  std::FILE* file = platform::fs::OpenFile(path, "rb");
  if (file == nullptr) return -1;
  const long long length = platform::fs::FileLength(file);
  std::fclose(file);
  return length;
}

AString GetFileMd5(const char* path) {
  std::FILE* file = platform::fs::OpenFile(path, "rb");
  if (file == nullptr) return AString();
  MD5 md5;
  char block[65536];
  std::size_t n = 0;
  while ((n = std::fread(block, 1, sizeof(block), file)) > 0) md5.update(block, n);
  // A read error gives an empty text instead of the digest of a partial read; an empty file still
  // gives a digest.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  return failed ? AString() : md5.toString();
}

AString GetFileVersionText(const char* path, VersionBlockRule rule) {
  const bool fixedOnly = rule == VersionBlockRule::kFixedOnly;
  constexpr DWORD kFixedOnlyBlockLimit = 1024;
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(path, &handle);
  // The fixed-only rule takes only blocks of up to 1024 bytes whose root value is exactly one
  // VS_FIXEDFILEINFO; the default rule instead needs a non-empty translation entry.
  if (size == 0 || (fixedOnly && size > kFixedOnlyBlockLimit)) return AString();
  std::string block(size, '\0');
  void* root = nullptr;
  UINT length = 0;
  if (!GetFileVersionInfoA(path, handle, size, block.data()) ||
      !VerQueryValueA(block.data(), "\\", &root, &length) || length < sizeof(VS_FIXEDFILEINFO) ||
      (fixedOnly && length != sizeof(VS_FIXEDFILEINFO)))
    return AString();
  void* translation = nullptr;
  if (!fixedOnly &&
      (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &translation, &length) ||
       length == 0))
    return AString();
  VS_FIXEDFILEINFO info;
  std::memcpy(&info, root, sizeof(info));
  AString text;
  text.Format("%d.%d.%d.%d", static_cast<int>(info.dwFileVersionMS >> 16),
              static_cast<int>(info.dwFileVersionMS & 0xFFFF),
              static_cast<int>(info.dwFileVersionLS >> 16),
              static_cast<int>(info.dwFileVersionLS & 0xFFFF));
  return text;
}

bool IsMobileNumber(const char* text) {
  // Eleven digits, starting with 1 and an allowed second-and-third pair: "13812345678" matches,
  // "14812345678" does not.
  static const std::regex pattern(R"(^1(3\d|47|5([0-3]|[5-9])|8([0-4]|[5-9]))\d{8}$)",
                                  std::regex::ECMAScript);
  return FullMatch(text, pattern);
}

bool IsEmailAddress(const char* text) {
  static const std::regex pattern(R"(([0-9A-Za-z\-_\.]+)@([0-9a-z]+\.[a-z]{2,3}(\.[a-z]{2})?))",
                                  std::regex::ECMAScript);
  return FullMatch(text, pattern);
}

AString GetLastErrorText() {
  // The code is read first, before any call that could change it.
  const DWORD code = GetLastError();
  return AString(platform::ErrorText(code).c_str());
}
