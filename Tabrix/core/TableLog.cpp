/*
 * Runs a queued file log. ThreadLog::log formats a timestamped line into a buffer from
 * takeLineBuffer, and pushLine queues it and signals the writer thread. Each writer pass swaps the
 * queue into mBatch, echoes and writes the lines under mFileLock, flushes once, and moves the
 * buffers to mRecycled. takeLineBuffer swaps mRecycled into mFree when it runs dry. Each list has
 * its own lock, so producers and writer contend only for swaps. TableLog builds the path and wraps
 * a ThreadLog as an installable SaveTableLog.
 */
#include "Tabrix/core/TableLog.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "Tabrix/core/TimeManager.h"
#include "platform/os/files/FileSystem.h"
#include "platform/os/text/Console.h"

namespace {

constexpr const char* kSource = "Tabrix/TableLog";

void Say(ThreadLog& log, const char* format, ...) TABRIX_PRINTF(2, 3);
void Say(ThreadLog& log, const char* format, ...) {
  va_list args;
  va_start(args, format);
  log.log(args, format, true);
  va_end(args);
}

}  // namespace

LogThreadManager::LogThreadManager() : mWakeEvent(CreateEventHandle(false, true)) {}

// The writer is stopped first, so no pass can run alongside the final writeQueued or the freeing
// of the lists.
LogThreadManager::~LogThreadManager() {
  CloseAndWait();
  writeQueued();  // lines that arrived after the writer's last pass
  closeFile();
  FreeLines(mQueue);
  FreeLines(mBatch);
  FreeLines(mRecycled);
  FreeLines(mFree);
  CloseHandle(mWakeEvent);
}

void LogThreadManager::FreeLines(Array<char*>& lines) {
  for (unsigned int i = 0; i < lines.size(); ++i) std::free(lines[i]);
  lines.clear(true);
}

// closeFile takes mFileLock itself and may report to the error log, so it runs before this lock is
// taken. Resetting the flag lets a new file's first failure be reported too.
bool LogThreadManager::openFile(const char* path, const char* mode) {
  closeFile();
  CsLockGuard guard(mFileLock);
  mpFile = platform::fs::OpenFile(path, mode);
  mWriteFailed = false;
  return mpFile != nullptr;
}

bool LogThreadManager::takeFile(std::FILE* file) {
  closeFile();
  CsLockGuard guard(mFileLock);
  mpFile = file;
  mWriteFailed = false;
  return mpFile != nullptr;
}

bool LogThreadManager::isOpen() {
  CsLockGuard guard(mFileLock);
  return mpFile != nullptr;
}

bool LogThreadManager::closeFile() {
  bool closed = true;
  {
    CsLockGuard guard(mFileLock);
    // A pending stream error counts as a failed close. The pointer is cleared even then, so a
    // failed file is never written again.
    if (mpFile != nullptr) closed = std::ferror(mpFile) == 0 && std::fclose(mpFile) == 0;
    mpFile = nullptr;
  }
  if (!closed) reportWriteFailure("LogThreadManager::closeFile");
  return closed;
}

void LogThreadManager::reportWriteFailure(const char* function) {
  // exchange lets only the first failing caller report, until openFile or takeFile resets the
  // flag.
  if (!mWriteFailed.exchange(true)) ErrorLine(kSource, __LINE__, function, "Write log file fail");
}

// Locks are always taken mFreeLock first, then mRecycledLock. The swap takes every recycled buffer
// at once, keeping the writer's lock hold short. calloc zeroes a new buffer, echo byte included.
char* LogThreadManager::takeLineBuffer() {
  CsLockGuard guard(mFreeLock);
  if (mFree.size() == 0) {
    CsLockGuard recycled(mRecycledLock);
    mFree.swap(mRecycled);
  }
  if (mFree.size() == 0) return static_cast<char*>(std::calloc(1, kLineBuffer));
  char* line = mFree[mFree.size() - 1];
  mFree.pop();
  return line;
}

// If the queue cannot grow, the buffer is freed rather than returned to a list, and the caller
// gets -1.
int LogThreadManager::pushLine(char* line) {
  bool queued;
  {
    CsLockGuard guard(mQueueLock);
    queued = mQueue.push_back(line);
  }
  if (!queued) {
    std::free(line);
    return -1;
  }
  return SignalEvent(mWakeEvent);
}

void LogThreadManager::wake() { SignalEvent(mWakeEvent); }

// Each pass waits up to kWaitMs unless woken, so an unsignalled line waits at most that long.
void LogThreadManager::run() {
  while (!isClosing()) {
    if (waitsForWake()) WaitEvent(mWakeEvent, kWaitMs);
    writeQueued();
  }
  // Lines queued since the last pass are usually the failure lines that preceded the close.
  writeQueued();
}

// With no file open a line counts as written, so echo-only logs never report a failure.
bool LogThreadManager::writeLine(const char* line) {
  return mpFile == nullptr || std::fputs(line, mpFile) >= 0;
}

void LogThreadManager::writeQueued() {
  {
    CsLockGuard guard(mQueueLock);
    // Only the swap is done under the queue lock; mBatch belongs to the writer, so producers can
    // queue while it writes.
    mQueue.swap(mBatch);
  }
  if (mBatch.size() == 0) return;
  bool written = true;
  {
    CsLockGuard guard(mFileLock);
    for (unsigned int i = 0; i < mBatch.size(); ++i) {
      const char* line = mBatch[i];
      if (line[kLineText] != 0) platform::WriteConsoleText(line);  // as text, never as a format
      // The write comes first in the expression, so every line is still tried after a failure.
      written = writeLine(line) && written;
    }
    if (mpFile != nullptr && std::fflush(mpFile) != 0) written = false;
  }
  std::fflush(stdout);
  if (!written) reportWriteFailure("LogThreadManager::writeQueued");
  {
    CsLockGuard guard(mRecycledLock);
    for (unsigned int i = 0; i < mBatch.size(); ++i) {
      // A buffer the recycled list cannot take is freed.
      if (!mRecycled.push_back(mBatch[i])) std::free(mBatch[i]);
    }
  }
  mBatch.clear(false);
}

ThreadLog::ThreadLog(const char* path, const char* mode) : mpManager(new LogThreadManager()) {
  if (mpManager == nullptr) return;
  open(path, mode);
  mpManager->Start();
}

ThreadLog::ThreadLog(std::FILE* file) : mpManager(new LogThreadManager()) {
  mpManager->takeFile(file);
  mpManager->Start();
}

ThreadLog::~ThreadLog() { delete mpManager; }

bool ThreadLog::isOpen() const { return mpManager != nullptr && mpManager->isOpen(); }

bool ThreadLog::open(const char* path, const char* mode) {
  return mpManager != nullptr && mpManager->openFile(path, mode);
}

// A va_list can be read only once, so each of the two vsnprintf passes, measure and write, gets
// its own copy.
int ThreadLog::log(va_list args, const char* format, bool flag) {
  if (mpManager == nullptr || format == nullptr) return -1;
  char* line = mpManager->takeLineBuffer();
  if (line == nullptr) return -1;

  va_list measure;
  va_copy(measure, args);
  int n = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (n < 0) n = 0;

  int year, month, day, hour, minute, second;
  TimeManager::Instance().getDateTime(year, month, day, hour, minute, second);
  const int p = std::snprintf(line, LogThreadManager::kLineText, "[%02d-%02d %02d:%02d:%02d] ",
                              month + 1, day, hour, minute, second);
  // Room for the prefix, the message, CR, LF and the terminator in the line's 1024 bytes.
  if (p + n + 3 > LogThreadManager::kLineText) n = LogThreadManager::kLineText - 3 - p;
  va_list text;
  va_copy(text, args);
  // The size n + 1 limits vsnprintf to n characters plus a terminator, which the CR then
  // overwrites. With p = 17 and a 1010-character message, n becomes 1004 and the terminator lands
  // at index 1023.
  const int written = std::vsnprintf(line + p, static_cast<std::size_t>(n) + 1, format, text);
  va_end(text);
  if (written < n) n = written < 0 ? 0 : written;  // the arguments changed since measuring
  line[p + n] = '\r';
  line[p + n + 1] = '\n';
  line[p + n + 2] = '\0';
  line[LogThreadManager::kLineText] = 1;  // every line is echoed, whatever the flag
  const int queued = mpManager->pushLine(line);
  return mpManager->writeFailed() ? -1 : queued;
}

TableLog::TableLog(const char* folder, const char* fileName, const char* mode) {
  // The whole path: a cut one names another file, beside the folder or in no folder at all.
  std::string path = folder != nullptr ? folder : "";
  path += '/';
  path += fileName != nullptr ? fileName : "";
  // The log is built even if the file fails to open; its lines are then only echoed.
  mpLog = new ThreadLog(path.c_str(), mode);
  // Said through the log's own echo: it may be the error log, not installed yet.
  if (!mpLog->isOpen()) Say(*mpLog, "Open log file fail: %s", path.c_str());
}

TableLog::TableLog(std::FILE* file, const char* path) : mpLog(new ThreadLog(file)) {
  if (!mpLog->isOpen()) Say(*mpLog, "Open log file fail: %s", path != nullptr ? path : "");
}

TableLog::~TableLog() { delete mpLog; }

bool TableLog::logWithFlag(bool flag, va_list args, const char* format) {
  // True only when log returns 0, so a failed queue, a failed signal or an earlier write failure
  // all give false.
  return mpLog->log(args, format, flag) == 0;
}

bool TableLog::logVa(va_list args, const char* format) {
  return mpLog->log(args, format, false) == 0;
}
