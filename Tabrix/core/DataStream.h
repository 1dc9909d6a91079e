#pragma once
// The library's byte stream: one interface over growable memory, borrowed memory and files.
// It carries the wire encodings of everything the library serialises (little-endian raw
// values, texts with a 16-bit length, string arrays, data blocks), a line reader and the zlib
// compression of a byte range.
// One thread at a time: a stream and its position are not locked.
#include <bit>
#include <type_traits>

#include "Tabrix/core/Array.h"
#include "Tabrix/core/Auto.h"
#include "Tabrix/core/AutoString.h"
#include "Tabrix/core/TypeName.h"

static_assert(std::endian::native == std::endian::little, "raw values are stored as in memory");

class DataStream : public AutoBase {
 public:
  // The largest data block readData accepts.
  static constexpr int kMaxDataBlock = 0x20000000;

  // Releases the stream itself.
  virtual void free() { Release(); }
  virtual int tell() const = 0;
  // Moves to an absolute position.
  virtual bool seek(int pos) = 0;
  virtual bool setDataSize(int n) = 0;
  // Capacity of a buffer, length of a file.
  virtual int size() const = 0;
  virtual int dataSize() const = 0;
  // First byte; null for files, which have no address.
  virtual char* data() const = 0;
  virtual bool resize(int n, char fill = 0) = 0;
  // The byte at the position; null at or past the size, and without an address.
  virtual char* nowData() const;
  virtual int spareSize() const { return size() - tell(); }
  virtual int lastDataSize() const { return dataSize() - tell(); }
  // Moves by n within [0, size].
  virtual bool skip(int n);
  virtual bool isEnd() const { return tell() == size(); }
  virtual bool empty() const { return size() == 0; }
  virtual void clear(bool freeMemory) = 0;

  // A text as a 16-bit byte count and its bytes; over 65535 bytes is an assertion.
  virtual bool writeString(const char* text);
  virtual bool writeString(const AString& text);
  // Any failure gives an empty string.
  virtual AString readString();
  virtual bool readString(AString& out);
  // UTF-16 units and a zero unit, no count.
  virtual bool writeWString(const char16_t* text);
  // The units in place (skipped with their terminator), or null without moving when no
  // terminator lies in the remaining data. The address may be odd: copy before reading units.
  virtual const char16_t* readWString();
  // An int32 count, then the texts.
  virtual bool writeStringArray(const Array<AString>& items);
  virtual bool readStringArray(Array<AString>& items);
  virtual bool _write(const void* src, int len);
  // Nothing is read unless all len bytes lie in the data.
  virtual bool _read(void* dst, int len);
  // The characters only: no count, no terminator.
  virtual bool writeText(const char* text);
  // Appends one line to out: LF and CR LF end it and are dropped, a lone CR is kept. False
  // only for an empty stream; at the end of the data the line is empty.
  virtual bool readLine(AString& out);
  virtual char* getData(int& size) const;
  virtual bool seekRelative(int n);

  // Raw values only: a class would be written with its pointers.
  template <class T>
  bool write(T value) {
    static_assert(std::is_arithmetic_v<T>);
    return _write(&value, sizeof(T));
  }
  template <class T>
  bool read(T& value) {
    static_assert(std::is_arithmetic_v<T>);
    return _read(&value, sizeof(T));
  }

  // An int32 length n and the first n bytes of the source (length 0 for no source).
  bool writeData(DataStream* source, int n);
  // A block written by writeData, into the target from its start: the target's position and
  // data size become its length. A block of length 0 leaves the target as it was.
  bool readData(DataStream* target);
  // Compresses sourceLength bytes from sourceOffset (<= 0: the rest of the data) into the
  // target at targetOffset as a zlib stream; an empty target handle gets a new DataBuffer.
  // Answers the compressed length, 0 on failure.
  int zip(Auto<DataStream>& target, int targetOffset, int sourceOffset, int sourceLength,
          bool best);

 protected:
  // Room for len more bytes at the position, so that a write of several parts cannot stop
  // half-way, nor move memory it is copying from.
  bool reserve(int len);
};

TABRIX_TYPE_NAME(DataStream, "class DataStream");
