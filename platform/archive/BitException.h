#pragma once
// The archive kit's one failure, its text ANSI: the module could not be loaded, the archive
// could not be read or was refused, an item could not be written, or the caller stopped.
#include <stdexcept>
#include <string>

class BitException : public std::runtime_error {
 public:
  enum Code {
    kLibraryUnavailable = 100,
    // The rest are the module's result codes.
    kReadFailed = 1,
    kRefused = 2,
    kWriteFailed = 3,
    kStopped = 4,
    kOutOfMemory = 5,
  };

  BitException(const std::string& message, int code) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};
