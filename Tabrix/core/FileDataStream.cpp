#include "Tabrix/core/FileDataStream.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "Tabrix/core/Log.h"
#include "platform/os/files/FileSystem.h"
#include "platform/os/text/AnsiText.h"

namespace {

constexpr const char* kSource = "Tabrix/FileDataStream";

const char* ModeText(int mode) {
  switch (mode) {
    case 1:
    case 3:
      return "rb+";
    case 2:
      return "wb";
    default:
      return "rb";
  }
}

// The stream interface counts in int; longer files answer the largest int.
int ClampToInt(long long n) { return n > INT_MAX ? INT_MAX : static_cast<int>(n); }

// One folder of the path. A file (or anything else) in its place is no folder: it is left
// alone and the last error says so.
bool MakeFolder(const char* folder) {
  if (platform::fs::IsDirectory(folder) || platform::fs::MakeDirectory(folder)) return true;
  const DWORD cause = GetLastError();
  if (platform::fs::IsDirectory(folder)) return true;  // made meanwhile by someone else
  SetLastError(platform::fs::Exists(folder) ? static_cast<DWORD>(ENOTDIR) : cause);
  return false;
}

}  // namespace

bool FileDataStream::open(const char* path, int mode) {
  close();
  if (path == nullptr) return false;
  mpFile = platform::fs::OpenFile(path, ModeText(mode));
  if (mpFile == nullptr) return false;
  const long long length = platform::fs::FileLength(mpFile);
  if (length < 0) ErrorLine(kSource, 118, "FileDataStream::size64", "File get size fail.");
  mLength = length > 0 ? static_cast<unsigned long long>(length) : 0;
  seek(0);
  return true;
}

bool FileDataStream::close() {
  if (mpFile == nullptr) return true;
  // A write that failed may have emptied the buffer already; its error flag remains.
  const bool writeFailed = std::ferror(mpFile) != 0;
  const bool closed = std::fclose(mpFile) == 0;
  mpFile = nullptr;
  mLength = 0;
  if (writeFailed || !closed) {
    ErrorLine(kSource, __LINE__, "FileDataStream::close", "File write or close fail.");
    return false;
  }
  return true;
}

int FileDataStream::tell() const {
  return mpFile != nullptr ? ClampToInt(platform::fs::FileTell(mpFile)) : 0;
}

bool FileDataStream::seek(int pos) { return platform::fs::FileSeek(mpFile, pos); }

int FileDataStream::size() const { return ClampToInt(static_cast<long long>(size64())); }

bool FileDataStream::_write(const void* src, int len) {
  if (mpFile == nullptr) return false;
  if (len <= 0) return true;
  if (std::fwrite(src, 1, static_cast<std::size_t>(len), mpFile) != static_cast<std::size_t>(len))
    return false;
  const long long end = platform::fs::FileTell(mpFile);
  if (end > 0 && static_cast<unsigned long long>(end) > mLength)
    mLength = static_cast<unsigned long long>(end);
  return true;
}

bool FileDataStream::_read(void* dst, int len) {
  if (mpFile == nullptr || len < 0) return false;
  return std::fread(dst, 1, static_cast<std::size_t>(len), mpFile) == static_cast<std::size_t>(len);
}

bool FileDataStream::readLine(AString& out) {
  if (mpFile == nullptr || std::feof(mpFile)) return false;
  char line[kLineBuffer];
  if (std::fgets(line, sizeof(line), mpFile) == nullptr) return false;
  char* end = std::strstr(line, "\r\n");
  if (end == nullptr) end = std::strchr(line, '\n');
  if (end != nullptr) *end = '\0';
  out = line;
  return true;
}

bool CreateMultiDirectory(const char* path) {
  constexpr std::size_t kMaxPath = 256;
  if (path == nullptr) return false;
  const std::size_t length = std::strlen(path);
  if (length == 0 || length >= kMaxPath) return false;
  // Only a backslash that is a character of its own separates: in GBK it may be the second
  // byte of a character.
  std::string slashed(path, length);
  platform::AnsiSlashes(&slashed);
  char folder[kMaxPath + 1];
  std::memcpy(folder, slashed.c_str(), length + 1);
  if (length < kMaxPath - 2 && folder[length - 1] != '/') {
    folder[length] = '/';
    folder[length + 1] = '\0';
  }

  for (std::size_t i = 0; folder[i] != '\0' && i < kMaxPath - 1; ++i) {
    if (folder[i] == ':') {
      ++i;  // the separator after a drive letter
      if (folder[i] == '\0') break;
      continue;
    }
    // A leading '/' is the root, which always exists.
    if (folder[i] != '/' || i == 0) continue;
    folder[i] = '\0';
    const bool made = MakeFolder(folder);
    folder[i] = '/';
    if (!made) return false;
  }
  return platform::fs::IsDirectory(path);
}
