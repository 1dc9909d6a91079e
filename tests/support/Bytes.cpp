/*
 * Byte helpers: deterministic pseudorandom data, raw copies of a stream's bytes or an int's
 * memory, and buffers loaded with bytes and rewound to 0.
 */
#include "tests/support/Bytes.h"

#include "Tabrix/core/DataBuffer.h"

namespace testing_support {

std::string PseudorandomBytes(std::size_t n) {
  std::string bytes(n, '\0');
  // Fixed seed, so every call with the same n gives the same bytes; each byte is the low 8 bits of
  // the 32-bit state after one 13/17/5 xorshift step.
  unsigned x = 2463534242u;
  for (char& c : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return bytes;
}

std::string Bytes(const DataStream& stream) {
  return std::string(stream.data(), static_cast<std::size_t>(stream.dataSize()));
}

// Copies the int's four bytes in host byte order.
std::string Int32(int value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

void Fill(DataBuffer& buffer, const std::string& bytes) {
  buffer.set(bytes.data(), static_cast<int>(bytes.size()));
  buffer.seek(0);
}

Auto<DataStream> BufferOf(const std::string& bytes) {
  Auto<DataStream> buffer(new DataBuffer());
  buffer->_write(bytes.data(), static_cast<int>(bytes.size()));
  buffer->seek(0);
  return buffer;
}

}  // namespace testing_support
