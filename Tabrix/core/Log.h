#pragma once
// The process-wide normal and error logs. A program installs them at start (SetErrorLog,
// then SetLog) and closes them at exit (CloseAllLogs); until then lines are dropped.
//
// Holders are used under a process-wide reader/writer lock: writing a line takes a read share,
// installing or closing a log takes it exclusively, and a log is deleted only after every
// writer has left it, so threads that still log at exit never reach a deleted log.
#include <cstdarg>
#include <cstdint>

#define TABRIX_PRINTF(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))

// Interface of an installed log.
class SaveTableLog {
 public:
  virtual ~SaveTableLog() = default;
  bool log(const char* format, ...) TABRIX_PRINTF(2, 3);
  virtual bool logWithFlag(bool flag, va_list args, const char* format) {
    return logVa(args, format);
  }
  virtual bool logVa(va_list args, const char* format) = 0;
};

// Shared holder of a log: a 16-byte count block {log, holders} from the small-block pool.
// A negative count marks a block whose log was closed early while other holders remained.
class LogPtr {
 public:
  LogPtr() = default;
  explicit LogPtr(SaveTableLog* log);
  LogPtr(const LogPtr& other);
  ~LogPtr();
  LogPtr& operator=(const LogPtr& other);

  void release();
  bool valid() const;
  SaveTableLog* get() const;

 private:
  struct CountBlock {
    SaveTableLog* log;
    std::int32_t count;
  };
  static_assert(sizeof(CountBlock) == 16);

  friend void CloseLog(LogPtr& holder);
  friend bool LogVaThrough(LogPtr& holder, bool flag, const char* format, va_list args);

  // Both expect the holders' lock to be held exclusively; they answer the log to delete.
  SaveTableLog* releaseLocked();
  SaveTableLog* assignLocked(const LogPtr& other);

  CountBlock* block_ = nullptr;
};

bool Log(int flag, const char* format, ...) TABRIX_PRINTF(2, 3);
bool LogError(const char* format, ...) TABRIX_PRINTF(1, 2);
bool LogV(int flag, const char* format, va_list args);
bool LogErrorV(const char* format, va_list args);

void SetLog(LogPtr& holder);
// The error log takes the platform layer's own failure reports (platform/os/system) from then on.
void SetErrorLog(LogPtr& holder);
void CloseLog(LogPtr& holder);
void CloseAllLogs();

// The three process-wide holders (the third is closed with the others but never installed).
LogPtr& NormalLogHolder();
LogPtr& ErrorLogHolder();
LogPtr& ThirdLogHolder();

void ConsoleTextRed();
void ConsoleTextWhite();

// Failure lines: "ERROR [source]>[line], [function]\r\n   X: message" to the error log and
// "WARN [source]>[line], [function]\r\n   WARN: message" to the normal log (flag 0). The
// message keeps its own conversions, filled from the trailing arguments.
void ErrorLine(const char* source, int line, const char* function, const char* message, ...)
    TABRIX_PRINTF(4, 5);
void WarnLine(const char* source, int line, const char* function, const char* message, ...)
    TABRIX_PRINTF(4, 5);
