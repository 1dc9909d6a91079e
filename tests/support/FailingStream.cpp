/*
 * Counts the bytes it accepts and refuses any write that would pass the limit, after which the
 * stream stays full.
 */
#include "tests/support/FailingStream.h"

namespace testing_support {

bool FailingStream::_write(const void* src, int len) {
  // Subtracting instead of adding avoids int overflow: with limit 10, accepted 8 and len 3, 3 > 2
  // fails and accepted becomes 10, so every later nonzero write fails while zero-length writes
  // still pass.
  if (len > 0 && (accepted_ >= limit_ || len > limit_ - accepted_)) {
    accepted_ = limit_;  // full: nothing fits any more
    return false;
  }
  if (!DataBuffer::_write(src, len)) return false;
  accepted_ += len > 0 ? len : 0;
  return true;
}

}  // namespace testing_support
