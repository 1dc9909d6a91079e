#pragma once
// Byte helpers shared by the suites that check stored images.
#include <cstddef>
#include <string>

#include "Tabrix/core/Auto.h"

class DataBuffer;
class DataStream;

namespace testing_support {

// Test bytes that repeat no pattern (xorshift): no block length divides them and zlib
// cannot shrink them.
std::string PseudorandomBytes(std::size_t n);

// The stream's valid bytes, from its start.
std::string Bytes(const DataStream& stream);
// A little-endian int32 as it is stored.
std::string Int32(int value);
// The buffer holds the bytes, read from the start.
void Fill(DataBuffer& buffer, const std::string& bytes);
// A new buffer holding the bytes, positioned at 0.
Auto<DataStream> BufferOf(const std::string& bytes);

}  // namespace testing_support
