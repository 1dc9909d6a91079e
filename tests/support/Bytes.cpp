#include "tests/support/Bytes.h"

namespace testing_support {

std::string PseudorandomBytes(std::size_t n) {
  std::string bytes(n, '\0');
  unsigned x = 2463534242u;
  for (char& c : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return bytes;
}

}  // namespace testing_support
