#pragma once
// A memory stream that takes the first N bytes written to it and refuses every write after
// them, as a disk that fills up: the save paths must notice and answer false.
#include "Tabrix/core/DataBuffer.h"

namespace testing_support {

class FailingStream : public DataBuffer {
 public:
  explicit FailingStream(int limit) : limit_(limit) {}

  // A write that would pass the limit writes nothing and fails, and so does every later one.
  bool _write(const void* src, int len) override;

  int accepted() const { return accepted_; }

 private:
  int limit_;
  int accepted_ = 0;
};

}  // namespace testing_support
