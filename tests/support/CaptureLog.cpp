/*
 * A log sink that formats each message into a string and stores it under a mutex, and a scope
 * object that installs two such sinks as the error and normal logs and closes all logs when it
 * ends.
 */
#include "tests/support/CaptureLog.h"

#include <cstdio>

namespace testing_support {

bool CaptureLog::logVa(va_list args, const char* format) {
  va_list measure;
  // The sizing pass uses a copy because a va_list can be read only once; the second vsnprintf gets
  // size + 1 so its NUL lands in the string's terminator slot; a formatting error (n < 0) stores
  // an empty line.
  va_copy(measure, args);
  int n = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::string line(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(line.data(), line.size() + 1, format, args);
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.push_back(std::move(line));
  return true;
}

std::vector<std::string> CaptureLog::lines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

void CaptureLog::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.clear();
}

CapturedLogs::CapturedLogs() : error_(new CaptureLog), normal_(new CaptureLog) {
  // The raw pointers are kept for reading lines back; the LogPtr objects are what get installed.
  LogPtr error(error_);
  SetErrorLog(error);
  LogPtr normal(normal_);
  SetLog(normal);
}

CapturedLogs::~CapturedLogs() { CloseAllLogs(); }

void CapturedLogs::clear() {
  error_->clear();
  normal_->clear();
}

}  // namespace testing_support
