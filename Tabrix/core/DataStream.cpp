/*
 * Implements the stream's shared operations on top of its virtual position, size and data hooks.
 * _write and _read copy through nowData and advance with skip, and reserve grows the store before
 * a write so that multi-part records land whole. The typed encoders (counted texts, UTF-16 texts,
 * string arrays, data blocks, lines) are built on these. zip hands a byte range to zlib's
 * compress2 and grows the target until the output fits.
 */
#include "Tabrix/core/DataStream.h"

#include <zlib.h>

#include <climits>
#include <cstring>
#include <string>

#include "Tabrix/core/Assertx.h"
#include "Tabrix/core/DataBuffer.h"
#include "Tabrix/core/Log.h"

namespace {

constexpr const char* kSource = "Tabrix/DataStream";
constexpr int kMaxTextLength = 0xffff;

// The line that starts at p: its length, and the bytes it takes with its end (LF or CR LF).
int LineLength(const char* p, int left, int* consumed) {
  // For "ab\r\ncd" this gives length 2 and consumed 4. For "ab\rcd" the lone CR stays in the line:
  // length 5 and consumed 5.
  for (int i = 0; i < left; ++i) {
    if (p[i] == '\n') {
      *consumed = i + 1;
      return i;
    }
    // A CR as the last byte counts as a character, since no LF that could follow lies in the data.
    if (p[i] == '\r' && i + 1 < left && p[i + 1] == '\n') {
      *consumed = i + 2;
      return i;
    }
  }
  *consumed = left;
  return left;
}

// The joined text is built in a fresh, unshared string and moved into out, so a block that out
// shares with copies is never written. When the pool refuses, out stays as it was.
void AppendBytes(AString& out, const char* bytes, int len) {
  if (len == 0) return;
  const int old = out.length();
  AString joined;
  char* room = joined.freshRoom(static_cast<long long>(old) + len + 1);
  if (room == nullptr) return;
  std::memcpy(room, out.c_str(), static_cast<std::size_t>(old));
  std::memcpy(room + old, bytes, static_cast<std::size_t>(len));
  room[old + len] = '\0';
  out = std::move(joined);
}

}  // namespace

char* DataStream::nowData() const {
  char* bytes = data();
  int pos = tell();
  // A position equal to the size is the end, where no byte lies, so the answer there is null
  // rather than a pointer past the bytes.
  if (bytes == nullptr || pos >= size()) return nullptr;
  return bytes + pos;
}

bool DataStream::skip(int n) {
  if (n == 0) return true;
  // The sum is taken in 64 bits so that a large n cannot wrap an int. For example, tell 10 with n
  // -11 gives -1 and fails.
  const long long to = static_cast<long long>(tell()) + n;
  if (to < 0 || to > size()) return false;
  return seek(static_cast<int>(to));
}

bool DataStream::seekRelative(int n) {
  const long long to = static_cast<long long>(tell()) + n;
  // Unlike skip, only the int range is checked here; the upper bound is left to the seek override.
  return to >= 0 && to <= INT_MAX && seek(static_cast<int>(to));
}

bool DataStream::reserve(int len) {
  // resize is asked for tell + len bytes. At tell 100 and size 120, a len of 40 asks for 140,
  // which DataBuffer rounds up to 256.
  if (spareSize() >= len) return true;
  const long long end = static_cast<long long>(tell()) + len;
  return end <= INT_MAX && resize(static_cast<int>(end), 0);
}

bool DataStream::_write(const void* src, int len) {
  if (len <= 0) return len == 0;
  // This is the path for streams that do not override _write: room first, then a copy at the
  // position, then skip moves past it.
  if (!reserve(len)) return false;
  char* at = nowData();
  if (at == nullptr) return false;
  std::memcpy(at, src, static_cast<std::size_t>(len));
  return skip(len);
}

bool DataStream::_read(void* dst, int len) {
  if (len <= 0) return len == 0;
  // The read is bounded by the data size, not the capacity, so bytes beyond what was written are
  // never read.
  if (lastDataSize() < len) return false;
  const char* at = nowData();
  if (at == nullptr) return false;
  std::memcpy(dst, at, static_cast<std::size_t>(len));
  return skip(len);
}

char* DataStream::getData(int& size) const {
  size = dataSize();
  return data();
}

bool DataStream::writeString(const char* text) {
  if (text == nullptr) text = "";
  const std::size_t scrLength = std::strlen(text);
  if (scrLength > kMaxTextLength)
    AssertRaise(kSource, 80, "DataStream::writeString", "scrLength<=0xffff",
                "序列化字符串最大支持长度65535");
  const int n = static_cast<int>(scrLength);
  // Reserving 2 + n first keeps the count from being written without its bytes. For example, "abc"
  // becomes 03 00 'a' 'b' 'c'.
  return reserve(2 + n) && write(static_cast<unsigned short>(n)) && _write(text, n);
}

bool DataStream::writeString(const AString& text) { return writeString(text.c_str()); }

bool DataStream::readString(AString& out) {
  unsigned short n;
  if (!read(n)) return false;
  // The old text is dropped once a count has been read, so a later failure still leaves out empty.
  out.release();
  if (n == 0) return true;
  if (lastDataSize() < n) return false;  // before the room is taken for bytes that are not there
  // The extra byte is room for the terminator after the n bytes read.
  char* room = out.freshRoom(n + 1);
  if (room == nullptr || !_read(room, n)) {
    out.release();
    return false;
  }
  return true;
}

AString DataStream::readString() {
  AString text;
  readString(text);
  return text;
}

bool DataStream::writeWString(const char16_t* text) {
  if (text == nullptr) text = u"";
  std::size_t units = 0;
  while (text[units] != 0) ++units;
  // The zero unit is written too, so "hi" gives 2 units and 6 bytes.
  const long long bytes = 2 * (static_cast<long long>(units) + 1);
  return bytes <= INT_MAX && _write(text, static_cast<int>(bytes));
}

const char16_t* DataStream::readWString() {
  const char* start = nowData();
  const int left = lastDataSize();
  if (start == nullptr) return nullptr;
  // The scan moves in whole 2-byte steps from the position, so only a unit-aligned zero pair ends
  // the text; an odd final byte is never examined.
  for (int i = 0; i + 1 < left; i += 2) {
    if (start[i] == 0 && start[i + 1] == 0) {
      skip(i + 2);
      return reinterpret_cast<const char16_t*>(start);
    }
  }
  return nullptr;
}

bool DataStream::writeStringArray(const Array<AString>& items) {
  if (!write(static_cast<int>(items.size()))) return false;
  for (unsigned int i = 0; i < items.size(); ++i) {
    if (!writeString(items[i])) return false;
  }
  return true;
}

bool DataStream::readStringArray(Array<AString>& items) {
  int count;
  // Every text takes at least its 2-byte count, which bounds what the data can hold.
  if (!read(count) || count < 0 || static_cast<long long>(count) * 2 > lastDataSize()) {
    WarnLine(kSource, 73, "DataStream::readStringArray", "Read data fail");
    return false;
  }
  if (!items.resize(static_cast<unsigned int>(count))) return false;
  for (int i = 0; i < count; ++i) {
    if (!readString(items[static_cast<unsigned int>(i)])) return false;
  }
  return true;
}

bool DataStream::writeText(const char* text) {
  // A null text writes nothing and still succeeds.
  if (text == nullptr) return true;
  const std::size_t len = std::strlen(text);
  return len <= INT_MAX && _write(text, static_cast<int>(len));
}

bool DataStream::readLine(AString& out) {
  if (empty()) return false;
  const char* at = nowData();
  const int left = lastDataSize();
  // At the end of the data, or for a stream without an address, out gets nothing and the answer is
  // still true.
  if (at == nullptr || left <= 0) return true;
  int consumed;
  const int len = LineLength(at, left, &consumed);
  AppendBytes(out, at, len);
  skip(consumed);
  return true;
}

bool DataStream::writeData(DataStream* source, int n) {
  // A missing source or a zero length is encoded as a 4-byte zero length, which readData treats as
  // an empty block.
  if (n == 0 || source == nullptr) return write(0);
  if (n < 0 || source->size() < n || !reserve(4 + n)) return false;
  const char* bytes = source->data();  // taken after reserve, which may move this stream's bytes
  if (bytes == nullptr) return false;  // a file has no address to copy from
  if (source == this) {
    // The length goes in first and may cover the bytes still to be copied.
    std::string own(bytes, static_cast<std::size_t>(n));
    return write(n) && _write(own.data(), n);
  }
  return write(n) && _write(bytes, n);
}

bool DataStream::readData(DataStream* target) {
  int n;
  if (!read(n)) return false;
  // Lengths of 0 and below are empty blocks: nothing more is read and the target is not touched.
  if (n < 1) return true;
  if (n > kMaxDataBlock) {
    ErrorLine(kSource, 58, "DataStream::readData", "DataStream::readData len more then [%d]",
              kMaxDataBlock);
    return false;
  }
  // A block is never read into the stream it is being read from.
  if (target == nullptr || target == this) return false;
  // A declared length is believed only when the data can hold it: five bytes must not size
  // the target for half a gigabyte.
  if (lastDataSize() < n) {
    WarnLine(kSource, __LINE__, "DataStream::readData", "Read data fail");
    return false;
  }
  if (target->size() < n && !target->resize(n, 0)) {
    ErrorLine(kSource, 42, "DataStream::readData", "Resize data fail >%d", n);
    return false;
  }
  char* dst = target->data();
  if (dst == nullptr) return false;  // a file target has no address to read into
  if (!_read(dst, n)) {
    // After a failed copy the target's bytes are zeroed; for a DataBuffer its position and data
    // size also return to 0.
    target->clear(false);
    return false;
  }
  target->setDataSize(n);
  target->seek(n);
  return true;
}

int DataStream::zip(Auto<DataStream>& target, int targetOffset, int sourceOffset, int sourceLength,
                    bool best) {
  // A data size of 500 with sourceOffset 100 compresses the last 400 bytes.
  if (sourceLength <= 0) sourceLength = dataSize() - sourceOffset;
  const char* source = data();
  if (sourceLength < 0 || source == nullptr || sourceOffset < 0 || targetOffset < 0 ||
      size() - sourceOffset < sourceLength)
    return 0;
  // The first attempt gives the output as much room as the input has.
  long long limit = static_cast<long long>(targetOffset) + sourceLength;
  if (limit > INT_MAX) return 0;
  if (!target.valid()) target = new DataBuffer(static_cast<int>(limit));
  // A target that is this stream would have compress2 write over its own input, so it answers 0.
  if (!target.valid() || target.operator->() == this) return 0;

  const int level = best ? Z_BEST_COMPRESSION : Z_DEFAULT_COMPRESSION;
  for (;;) {
    if (target->size() < limit && !target->resize(static_cast<int>(limit), 0)) return 0;
    char* dst = target->data();
    if (dst == nullptr) return 0;
    // packed goes in as the room available and comes back as the compressed length.
    uLongf packed = static_cast<uLongf>(limit - targetOffset);
    int rc = compress2(reinterpret_cast<Bytef*>(dst + targetOffset), &packed,
                       reinterpret_cast<const Bytef*>(source + sourceOffset),
                       static_cast<uLong>(sourceLength), level);
    if (rc == Z_OK) {
      const int end = targetOffset + static_cast<int>(packed);
      target->setDataSize(end);
      target->seek(end);
      return static_cast<int>(packed);
    }
    // Any zlib error other than a short buffer ends the attempt.
    if (rc != Z_BUF_ERROR) return 0;
    // Incompressible input: go straight to zlib's bound instead of retrying in small steps.
    const long long bound =
        targetOffset + static_cast<long long>(compressBound(static_cast<uLong>(sourceLength)));
    // With limit 1100 and bound 1150, limit + 128 = 1228 wins; a bound of 5000 would win instead.
    // The +128 floor makes each round grow the room.
    limit = limit + 128 > bound ? limit + 128 : bound;
    if (limit > INT_MAX) return 0;
  }
}
