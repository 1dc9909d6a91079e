#pragma once
// Test bytes that repeat no pattern (xorshift): no block length divides them and zlib
// cannot shrink them.
#include <cstddef>
#include <string>

namespace testing_support {

std::string PseudorandomBytes(std::size_t n);

}  // namespace testing_support
