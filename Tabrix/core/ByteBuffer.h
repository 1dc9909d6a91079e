#pragma once
// A raw block of pooled bytes with its count: the memory behind DataBuffer, and the bit set
// of the tables (bit i is bit i % 8 of byte i / 8, least significant first).
#include <cstddef>

class ByteBuffer {
 public:
  ByteBuffer() = default;
  // n zeroed bytes; none when the pool refuses.
  explicit ByteBuffer(int n);
  ~ByteBuffer() { resize(0); }
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  // The first min(old, n) bytes are kept, further bytes take the fill value. When the pool
  // refuses, bytes and count stay as they were and the answer is false.
  bool resize(unsigned int n, unsigned char fill = 0);
  unsigned int size() const { return mCount; }
  char* data() const { return mpBytes; }

  // A bit outside the bytes answers false and changes nothing.
  bool setBit(int i);
  bool clearBit(int i);
  bool testBit(int i) const;

  // Memory of someone else (TempDataBuffer): it must be detached before this buffer goes or
  // resizes, since it is never freed here.
  void attach(char* bytes, unsigned int n);
  void detach();

 private:
  bool bitAt(int i, std::size_t* byte, unsigned char* mask) const;

  char* mpBytes = nullptr;
  unsigned int mCount = 0;
};
