#include "Tabrix/core/DataBuffer.h"

#include <algorithm>
#include <climits>

#include "Tabrix/core/Log.h"

namespace {
constexpr const char* kSource = "Tabrix/DataBuffer";
}  // namespace

bool DataBuffer::seek(int pos) {
  if (pos < 0 || pos > size()) return false;
  mPos = pos;
  if (mDataSize < pos) mDataSize = pos;
  return true;
}

bool DataBuffer::setDataSize(int n) {
  if (n < 0 || n > size()) return false;
  mDataSize = n;
  return true;
}

bool DataBuffer::resize(int n, char fill) {
  if (n < 0) return false;
  const long long rounded = (static_cast<long long>(n) + kGrowStep - 1) / kGrowStep * kGrowStep;
  if (rounded > INT_MAX) return false;
  if (!mBytes.resize(static_cast<unsigned int>(rounded), static_cast<unsigned char>(fill)))
    return false;
  // Position and data size never lie past the bytes.
  if (mPos > size()) mPos = size();
  if (mDataSize > size()) mDataSize = size();
  return true;
}

void DataBuffer::clear(bool freeMemory) {
  if (freeMemory) mBytes.resize(0);
  else if (mBytes.size() != 0) std::memset(mBytes.data(), 0, mBytes.size());
  mPos = 0;
  mDataSize = 0;
}

// The stream's own steps, on the fields: these are the hot path of every serialised value.
bool DataBuffer::_write(const void* src, int len) {
  if (len <= 0) return len == 0;
  const long long end = static_cast<long long>(mPos) + len;
  if (end > size() && !grow(end)) return false;
  std::memcpy(mBytes.data() + mPos, src, static_cast<std::size_t>(len));
  mPos = static_cast<int>(end);
  if (mDataSize < mPos) mDataSize = mPos;
  return true;
}

// Grows by at least half the current size (in 128-byte steps), so that building a large
// image from many small writes costs amortised linear time instead of a copy per step.
bool DataBuffer::grow(long long end) {
  if (end > INT_MAX) return false;
  const long long wanted = std::max<long long>(end, size() + size() / 2);
  return resize(static_cast<int>(std::min<long long>(wanted, INT_MAX - kGrowStep)), 0) &&
         size() >= end;
}

bool DataBuffer::_read(void* dst, int len) {
  if (len <= 0) return len == 0;
  if (mDataSize - mPos < len) return false;
  std::memcpy(dst, mBytes.data() + mPos, static_cast<std::size_t>(len));
  mPos += len;
  return true;
}

bool DataBuffer::set(const void* src, int len) {
  if (len < 0 || !resize(len, 0)) return false;
  mPos = 0;
  mDataSize = 0;
  return _write(src, len);
}

TempDataBuffer::TempDataBuffer(void* memory, int size) {
  mBytes.attach(static_cast<char*>(memory), size > 0 ? static_cast<unsigned int>(size) : 0);
  mDataSize = static_cast<int>(mBytes.size());
}

bool TempDataBuffer::resize(int n, char fill) {
  ErrorLine(kSource, 300, "TempDataBuffer::resize", "Not can use TempDataBuffer::resize");
  return false;
}
