/*
 * Shares logs among LogPtr holders through a pool block that keeps the log and a count of its
 * holders. Lines go out through three process-wide holders. One shared lock covers every holder's
 * block and count: assign, release and close take it for writing, and logging takes it for
 * reading. A log therefore cannot be deleted while a line is being written to it, and the deletion
 * itself happens after the lock is let go.
 */
#include "Tabrix/core/Log.h"

#include <cstdio>
#include <new>
#include <string>

#include "Tabrix/core/NeverDestroyed.h"
#include "Tabrix/core/PoolAllocator.h"
#include "platform/os/system/PlatformError.h"
#include "platform/os/text/Console.h"
#include "platform/os/threads/SharedLock.h"

namespace {

platform::SharedLock& HolderLock() {
  // Kept forever, like the holders, so that late log calls still find the lock.
  static NeverDestroyed<platform::SharedLock> lock;
  return lock.get();
}

// Deletes a log after the holders' lock was let go: a log's destructor may still write lines.
void DeleteLog(SaveTableLog* log) { delete log; }

// The platform layer's own failures (a file it reads for itself that cannot be read) are error
// lines too, once there is an error log to take them.
void LogPlatformError(const char* source, int line, const char* function, const char* message) {
  ErrorLine(source, line, function, "%s", message);
}

}  // namespace

bool SaveTableLog::log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  bool ok = logVa(args, format);
  va_end(args);
  return ok;
}

// Ownership of the log passes in every case: if no pool block is available, the log is deleted and
// the holder stays empty.
LogPtr::LogPtr(SaveTableLog* log) {
  if (log == nullptr) return;
  void* mem = SmallBlockPool().alloc();
  if (mem == nullptr) {
    delete log;
    return;
  }
  block_ = static_cast<CountBlock*>(mem);
  block_->log = log;
  block_->count = 1;
}

// The copy goes through operator=, so joining the count happens under the lock.
LogPtr::LogPtr(const LogPtr& other) { *this = other; }

LogPtr::~LogPtr() { release(); }

LogPtr& LogPtr::operator=(const LogPtr& other) {
  SaveTableLog* dead;
  {
    platform::WriteGuard guard(HolderLock());
    dead = assignLocked(other);
  }
  DeleteLog(dead);
  return *this;
}

void LogPtr::release() {
  SaveTableLog* dead;
  {
    platform::WriteGuard guard(HolderLock());
    dead = releaseLocked();
  }
  DeleteLog(dead);
}

bool LogPtr::valid() const { return block_ != nullptr && block_->log != nullptr; }

SaveTableLog* LogPtr::get() const { return block_ != nullptr ? block_->log : nullptr; }

SaveTableLog* LogPtr::assignLocked(const LogPtr& other) {
  // Self-assignment, or a holder already sharing the block, changes nothing. Releasing first could
  // drop a count of 1 to 0 and delete the very log that is about to be shared.
  if (this == &other || (block_ == other.block_ && get() == other.get())) return nullptr;
  SaveTableLog* dead = releaseLocked();
  // An empty holder, or a block whose log was closed early, is not joined, so this holder stays
  // empty.
  if (other.valid()) {
    block_ = other.block_;
    ++block_->count;
  }
  return dead;
}

SaveTableLog* LogPtr::releaseLocked() {
  if (block_ == nullptr) return nullptr;
  SaveTableLog* dead = nullptr;
  CountBlock* block = block_;
  block_ = nullptr;
  // A live block counts holders upward; the last holder takes the log out for deletion and frees
  // the block.
  if (block->log != nullptr) {
    if (--block->count == 0) {
      dead = block->log;
      block->log = nullptr;
      SmallBlockPool().free(block);
    }
  } else if (++block->count == 0) {
    SmallBlockPool().free(block);  // the last holder of a log closed early
  }
  return dead;
}

bool LogVaThrough(LogPtr& holder, bool flag, const char* format, va_list args) {
  // The read lock lasts for the whole line, so release and close, which need the write lock, wait
  // until the line is done.
  platform::ReadGuard guard(HolderLock());
  SaveTableLog* log = holder.get();
  if (log == nullptr) return false;
  return log->logWithFlag(flag, args, format);
}

bool LogV(int flag, const char* format, va_list args) {
  return LogVaThrough(NormalLogHolder(), flag != 0, format, args);
}

bool LogErrorV(const char* format, va_list args) {
  return LogVaThrough(ErrorLogHolder(), true, format, args);
}

bool Log(int flag, const char* format, ...) {
  va_list args;
  va_start(args, format);
  bool ok = LogV(flag, format, args);
  va_end(args);
  return ok;
}

bool LogError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  bool ok = LogErrorV(format, args);
  va_end(args);
  return ok;
}

// The global holder takes a share first and the caller's share is dropped after, so the log moves
// into the global holder and the argument ends up empty.
void SetLog(LogPtr& holder) {
  NormalLogHolder() = holder;
  holder.release();
}

void SetErrorLog(LogPtr& holder) {
  ErrorLogHolder() = holder;
  holder.release();
  platform::SetPlatformErrorHandler(&LogPlatformError);
}

void CloseLog(LogPtr& holder) {
  SaveTableLog* dead = nullptr;
  {
    platform::WriteGuard guard(HolderLock());
    if (!holder.valid()) return;
    // A sole holder takes the ordinary path, which frees both the log and the block.
    if (holder.block_->count == 1) {
      dead = holder.releaseLocked();
    } else {
      // Other holders remain: the log goes now, they only free the block later.
      dead = holder.block_->log;
      holder.block_->log = nullptr;
      // Example: with 3 holders, this holder leaves, the count becomes -2, and the remaining 2
      // releases bring it to -1 and then to 0, which frees the block.
      holder.block_->count = 1 - holder.block_->count;
      holder.block_ = nullptr;
    }
  }
  DeleteLog(dead);
}

void CloseAllLogs() {
  CloseLog(NormalLogHolder());
  CloseLog(ErrorLogHolder());
  CloseLog(ThirdLogHolder());
}

// Never destroyed: detached threads may still log while static objects are torn down.
LogPtr& NormalLogHolder() {
  static LogPtr* holder = new LogPtr();
  return *holder;
}

LogPtr& ErrorLogHolder() {
  static LogPtr* holder = new LogPtr();
  return *holder;
}

LogPtr& ThirdLogHolder() {
  static LogPtr* holder = new LogPtr();
  return *holder;
}

void ConsoleTextRed() { platform::SetConsoleTextColor(platform::ConsoleColor::BrightRed); }
void ConsoleTextWhite() { platform::SetConsoleTextColor(platform::ConsoleColor::White); }

namespace {

std::string LineTemplate(const char* pattern, const char* source, int line, const char* function,
                         const char* message) {
  // A failed or empty measurement gives an empty format, so the line carries no text.
  int n = std::snprintf(nullptr, 0, pattern, source, line, function, message);
  if (n <= 0) return std::string();
  std::string text(static_cast<size_t>(n), '\0');
  std::snprintf(text.data(), text.size() + 1, pattern, source, line, function, message);
  return text;
}

}  // namespace

void ErrorLine(const char* source, int line, const char* function, const char* message, ...) {
  std::string format =
      LineTemplate("ERROR [%s]>[%d], [%s]\r\n   X: %s", source, line, function, message);
  va_list args;
  va_start(args, message);
  LogErrorV(format.c_str(), args);
  va_end(args);
}

void WarnLine(const char* source, int line, const char* function, const char* message, ...) {
  std::string format =
      LineTemplate("WARN [%s]>[%d], [%s]\r\n   WARN: %s", source, line, function, message);
  va_list args;
  va_start(args, message);
  // Warnings go to the normal log with flag 0, while error lines go to the error log with the flag
  // set.
  LogV(0, format.c_str(), args);
  va_end(args);
}
