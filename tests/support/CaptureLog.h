#pragma once
// Logs that keep their lines in memory, installed as the process's error and normal logs for
// one scope.
#include <mutex>
#include <string>
#include <vector>

#include "Tabrix/core/Log.h"

namespace testing_support {

class CaptureLog : public SaveTableLog {
 public:
  bool logVa(va_list args, const char* format) override;
  std::vector<std::string> lines() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Installs two capture logs (error, normal); closes all logs when it goes.
class CapturedLogs {
 public:
  CapturedLogs();
  ~CapturedLogs();
  CapturedLogs(const CapturedLogs&) = delete;
  CapturedLogs& operator=(const CapturedLogs&) = delete;

  std::vector<std::string> errors() const { return error_->lines(); }
  std::vector<std::string> normal() const { return normal_->lines(); }
  void clear();

 private:
  CaptureLog* error_;
  CaptureLog* normal_;
};

}  // namespace testing_support
