#pragma once
// A small synchronous file log under ./Log, used for the assertion report: each line is
// "[hh:mm:ss] " (blank-padded) plus the message, cut to fit 1024 bytes, ending in LF.
#include <cstdio>

#include "Tabrix/core/CsLock.h"
#include "Tabrix/core/Log.h"

class EasyLog {
 public:
  EasyLog() = default;
  virtual ~EasyLog();
  EasyLog(const EasyLog&) = delete;
  EasyLog& operator=(const EasyLog&) = delete;

  // Opens "./Log/<name>" with the fopen mode, closing any file open before.
  bool open(const char* name, const char* mode);
  // False, with an error line, when the line did not reach the file.
  bool write(const char* format, ...) TABRIX_PRINTF(2, 3);
  // False, with an error line, when a write or the close failed.
  bool close();

  // The process-wide instance behind the assertion report.
  static EasyLog& Instance();

 private:
  std::FILE* file_ = nullptr;
  CsLock lock_;
};
