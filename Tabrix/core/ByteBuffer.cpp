/*
 * Manages one pooled byte block and its count. resize always copies into a fresh block from the
 * pool and frees the old one only after the copy, so a refusal leaves the buffer untouched. The
 * three bit methods share one bounds check that turns a bit index into a byte offset and a mask.
 */
#include "Tabrix/core/ByteBuffer.h"

#include <cstring>

#include "Tabrix/core/PoolAllocator.h"

ByteBuffer::ByteBuffer(int n) {
  if (n > 0) resize(static_cast<unsigned int>(n));
}

bool ByteBuffer::resize(unsigned int n, unsigned char fill) {
  if (n == mCount) return true;
  if (n == 0) {
    PoolAllocator::Free(mpBytes);
    mpBytes = nullptr;
    mCount = 0;
    return true;
  }
  // A fresh block is taken even when shrinking. Because the old block is freed only after the
  // copy, a null here leaves bytes and count as they were.
  auto* fresh = static_cast<char*>(PoolAllocator::Alloc(n));
  if (fresh == nullptr) return false;
  unsigned int keep = n < mCount ? n : mCount;
  if (keep != 0) std::memcpy(fresh, mpBytes, keep);
  std::memset(fresh + keep, fill, n - keep);
  PoolAllocator::Free(mpBytes);
  mpBytes = fresh;
  mCount = n;
  return true;
}

bool ByteBuffer::bitAt(int i, std::size_t* byte, unsigned char* mask) const {
  // Bit 13 of a 2-byte buffer passes (13 < 16) and maps to byte 1 with mask 1 << 5 = 0x20, while
  // bit 16 fails. Computing 8 * mCount in 64 bits keeps it from wrapping.
  if (i < 0 || static_cast<unsigned long long>(i) >= 8ull * mCount) return false;
  *byte = static_cast<std::size_t>(i) / 8;
  *mask = static_cast<unsigned char>(1u << (i % 8));
  return true;
}

bool ByteBuffer::setBit(int i) {
  std::size_t byte;
  unsigned char mask;
  if (!bitAt(i, &byte, &mask)) return false;
  mpBytes[byte] = static_cast<char>(mpBytes[byte] | mask);
  return true;
}

bool ByteBuffer::clearBit(int i) {
  std::size_t byte;
  unsigned char mask;
  if (!bitAt(i, &byte, &mask)) return false;
  mpBytes[byte] = static_cast<char>(mpBytes[byte] & ~mask);
  return true;
}

bool ByteBuffer::testBit(int i) const {
  std::size_t byte;
  unsigned char mask;
  return bitAt(i, &byte, &mask) && (static_cast<unsigned char>(mpBytes[byte]) & mask) != 0;
}

void ByteBuffer::attach(char* bytes, unsigned int n) {
  // Any owned block is freed first. A null block gives count 0, whatever n says.
  resize(0);
  mpBytes = bytes;
  mCount = bytes != nullptr ? n : 0;
}

void ByteBuffer::detach() {
  mpBytes = nullptr;
  mCount = 0;
}
