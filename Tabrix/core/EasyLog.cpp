/*
 * Writes timestamped lines to one file under ./Log, through a single instance made on first use.
 * The lock_ member guards open, close and write. A line is built in one static buffer while the
 * lock is held, and it is cut short to fit. Failures are reported as error lines after the lock is
 * let go.
 */
#include "Tabrix/core/EasyLog.h"

#include <cstdarg>
#include <ctime>
#include <new>

#include "Tabrix/core/NeverDestroyed.h"
#include "platform/os/files/FileSystem.h"
#include "platform/os/threads/Clock.h"

namespace {

constexpr const char* kSource = "Tabrix/EasyLog";
constexpr int kLineSize = 1024;
char g_line[kLineSize];  // one line at a time, under the log's lock

}  // namespace

EasyLog::~EasyLog() { close(); }

EasyLog& EasyLog::Instance() {
  // Never destroyed: an assertion may fire while other statics are torn down.
  static NeverDestroyed<EasyLog> log;
  return log.get();
}

bool EasyLog::open(const char* name, const char* mode) {
  char path[300];
  // The name is capped at 259 characters so that "./Log/" plus the name always fits the 300-byte
  // path.
  std::snprintf(path, sizeof(path), "./Log/%.259s", name);
  CsLockGuard guard(lock_);
  if (file_ != nullptr) std::fclose(file_);
  file_ = platform::fs::OpenFile(path, mode);
  return file_ != nullptr;
}

bool EasyLog::close() {
  bool closed = true;
  {
    CsLockGuard guard(lock_);
    if (file_ != nullptr) closed = std::ferror(file_) == 0 && std::fclose(file_) == 0;
    file_ = nullptr;
  }
  if (!closed) ErrorLine(kSource, __LINE__, "EasyLog::close", "Write log file fail");
  return closed;
}

bool EasyLog::write(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  // The length is measured on a copy because a va_list can be walked only once, and args is needed
  // again below.
  int n = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::tm now{};
  platform::LocalTime(platform::TimeNow(), &now);

  bool written;
  {
    CsLockGuard guard(lock_);
    int p = std::snprintf(g_line, kLineSize, "[%2d:%2d:%2d] ", now.tm_hour, now.tm_min, now.tm_sec);
    if (n < 0) n = 0;
    // Example: the prefix "[12: 5: 3] " makes p 11; a 2000-byte message gives n = 1024 - 2 - 11 =
    // 1011, so the text ends at 1021, LF at 1022 and NUL at 1023.
    if (p + n + 2 > kLineSize) n = kLineSize - 2 - p;
    std::vsnprintf(g_line + p, static_cast<size_t>(n) + 1, format, args);
    va_end(args);
    g_line[p + n] = '\n';
    g_line[p + n + 1] = '\0';
    // With no file open the call answers false and writes no error line.
    if (file_ == nullptr) return false;
    written = std::fputs(g_line, file_) >= 0 && std::fflush(file_) == 0;
  }
  // Reported outside the lock: the error line goes through another log's locks.
  if (!written) ErrorLine(kSource, __LINE__, "EasyLog::write", "Write log file fail");
  return written;
}
