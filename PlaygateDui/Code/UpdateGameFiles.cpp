/*
 * Implements the file seam with C stdio over the platform layer. Reads first check the entry kind,
 * so only regular files are read or measured, and writes create or replace the target. On failure
 * a call records errno, or EIO when errno is zero, in a per-thread slot that LastErrorCode and
 * LastErrorText read. ForceCopy is a whole-file ReadAll followed by WriteBytes, so the source is
 * held in memory, while ReadText folds CR LF after the read and ReportAction does nothing.
 */
#include "PlaygateDui/Code/UpdateGameFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "Tabrix/core/MD5.h"
#include "platform/os/DirectoryListing.h"
#include "platform/os/FileSystem.h"
#include "platform/os/SystemError.h"

namespace update_files {

namespace {

// 64 KiB per read while hashing; FileMd5 keeps it in a vector rather than on the stack.
constexpr std::size_t kChunk = 1 << 16;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Per thread, so one thread's failure never replaces the code another thread is about to read; a
// successful call leaves it at its last value.
thread_local int tLastError = 0;

// Always false, so callers can return Failed() directly; an errno of 0 becomes EIO so a recorded
// failure is never code 0.
bool Failed() {
  tLastError = errno != 0 ? errno : EIO;
  return false;
}

// Reads a regular file whole; a link or folder is not read.
bool ReadAll(const char* path, std::string* bytes) {
  platform::fs::EntryKind kind;
  if (!platform::fs::GetEntryKind(path, &kind)) return Failed();
  if (kind != platform::fs::EntryKind::File) {
    errno = EINVAL;
    return Failed();
  }
  FilePtr file(platform::fs::OpenFile(path, "rb"));
  if (!file) return Failed();
  bytes->clear();
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof(chunk), file.get())) > 0) bytes->append(chunk, n);
  // An error rather than end of file records the error; the bytes read before it stay in *bytes.
  return std::ferror(file.get()) == 0 || Failed();
}

}  // namespace

AString ReadText(const char* path) {
  std::string bytes;
  if (!ReadAll(path, &bytes)) return AString();
  std::string text;
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Only a CR directly followed by LF is dropped; a lone CR or a final CR stays, so "a\r\nb\r"
    // becomes "a\nb\r".
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text.push_back(bytes[i]);
  }
  AString result;
  result.assign(text.c_str(), static_cast<int>(std::strlen(text.c_str())));
  return result;
}

bool WriteBytes(const char* path, const void* bytes, std::size_t length) {
  // Cleared first so that Failed falls back to EIO when the platform call leaves errno untouched.
  errno = 0;
  std::FILE* raw = platform::fs::CreateFileForWriting(path);
  if (raw == nullptr) return Failed();
  const bool written = length == 0 || std::fwrite(bytes, 1, length, raw) == length;
  // Saved before fclose, which may change errno, so a failed write reports the write's own error.
  const int error = errno;
  if (std::fclose(raw) != 0 || !written) {
    errno = error;
    return Failed();
  }
  return true;
}

bool ForceDelete(const char* path) {
  errno = 0;
  // A file that is already missing counts as deleted.
  if (platform::fs::RemoveFileEntry(path) || errno == ENOENT) return true;
  return Failed();
}

bool ForceCopy(const char* source, const char* target) {
  std::string bytes;
  if (!ReadAll(source, &bytes)) return false;
  return WriteBytes(target, bytes.data(), bytes.size());
}

std::string FileMd5(const char* path) {
  FilePtr file(platform::fs::OpenFile(path, "rb"));
  if (!file) return std::string();
  MD5 md5;
  std::vector<char> chunk(kChunk);
  size_t n;
  while ((n = std::fread(chunk.data(), 1, chunk.size(), file.get())) > 0) md5.update(chunk.data(), n);
  if (std::ferror(file.get()) != 0) return std::string();
  return md5.toString().c_str();
}

long long FileLength(const char* path) {
  platform::fs::EntryKind kind;
  if (!platform::fs::GetEntryKind(path, &kind) || kind != platform::fs::EntryKind::File) return -1;
  FilePtr file(platform::fs::OpenFile(path, "rb"));
  if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return -1;
  // The end position is the length; the kind check above keeps links and folders at -1.
  return std::ftell(file.get());
}

void CaptureLastError() { Failed(); }

int LastErrorCode() { return tLastError; }

AString LastErrorText() { return AString(platform::SystemErrorText(tLastError).c_str()); }

void ReportAction(const char*, int) {}

}  // namespace update_files
