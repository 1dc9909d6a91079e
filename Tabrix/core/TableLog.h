#pragma once
// The file logs the programs install: producers format a line into a recycled buffer and
// queue it; a writer thread writes whole batches to the file, echoes every line to standard
// output and flushes once per batch, so logging never waits for the disk.
#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "Tabrix/core/Array.h"
#include "Tabrix/core/CsLock.h"
#include "Tabrix/core/Log.h"
#include "Tabrix/core/WorkThread.h"

// The writer thread of one log and the line buffers it shares with the producers. A line
// buffer holds the terminated line in its first 1024 bytes; its last byte is the echo flag.
class LogThreadManager : public WorkThread {
 public:
  static constexpr int kLineText = 1024;
  static constexpr int kLineBuffer = kLineText + 1;
  static constexpr DWORD kWaitMs = 10000;

  LogThreadManager();
  // Stops the writer, writes what is still queued, closes the file and frees every buffer.
  ~LogThreadManager() override;

  // Closes any open file, then opens the path; true when open.
  bool openFile(const char* path, const char* mode);
  // Closes any open file, then writes to the one given (null: none), which it closes in turn.
  bool takeFile(std::FILE* file);
  // False when a line or the close did not reach the file.
  bool closeFile();
  bool isOpen();
  // Whether a line failed to reach the open file (a full disk); the log then answers false.
  bool writeFailed() const { return mWriteFailed.load(); }

  // A free buffer for a producer (recycled when possible); null when none can be made.
  char* takeLineBuffer();
  // Queues a filled buffer and wakes the writer; 0 when the writer was signalled.
  int pushLine(char* line);

  void run() override;
  void wake() override;
  // Whether the writer waits for the wake event before each pass.
  virtual bool waitsForWake() { return true; }
  // False when the line did not reach the open file.
  virtual bool writeLine(const char* line);

 private:
  // One pass of the writer: takes the queue, echoes and writes it, returns the buffers.
  void writeQueued();
  // The first failure of a file is reported once, to the error log.
  void reportWriteFailure(const char* function);
  static void FreeLines(Array<char*>& lines);

  std::FILE* mpFile = nullptr;
  std::atomic<bool> mWriteFailed{false};
  CsLock mFileLock;  // the file may be reopened while the writer runs
  CsLock mQueueLock;
  Array<char*> mQueue;
  HANDLE mWakeEvent;
  Array<char*> mRecycled;
  CsLock mRecycledLock;
  Array<char*> mFree;
  CsLock mFreeLock;
  Array<char*> mBatch;  // the writer's own list
};

// A file log: formats lines as "[MM-DD hh:mm:ss] message\r\n" and hands them to its writer.
class ThreadLog {
 public:
  // Opens the file and starts the writer; without a file, lines are still echoed.
  ThreadLog(const char* path, const char* mode);
  // The same on a file opened already (null: none); the log closes it.
  explicit ThreadLog(std::FILE* file);
  virtual ~ThreadLog();
  ThreadLog(const ThreadLog&) = delete;
  ThreadLog& operator=(const ThreadLog&) = delete;

  bool open(const char* path, const char* mode);
  // Whether a file is open (without one, lines are only echoed).
  bool isOpen() const;
  // 0 when the line was queued and the writer signalled, and no earlier line failed to reach
  // the file. A message that does not fit the line is cut.
  virtual int log(va_list args, const char* format, bool flag);

 private:
  LogThreadManager* mpManager;
};

// The installed form of a file log: folder/fileName, the path whole, opened with the fopen
// mode; a file that does not open is said in an echoed line naming it (the lines are then only
// echoed).
class TableLog : public SaveTableLog {
 public:
  TableLog(const char* folder, const char* fileName, const char* mode);
  // A file opened already (null when it could not be), path naming it in the echoed line.
  TableLog(std::FILE* file, const char* path);
  ~TableLog() override;
  TableLog(const TableLog&) = delete;
  TableLog& operator=(const TableLog&) = delete;

  bool logWithFlag(bool flag, va_list args, const char* format) override;
  bool logVa(va_list args, const char* format) override;

 private:
  ThreadLog* mpLog;
};
