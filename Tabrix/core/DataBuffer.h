#pragma once
// Byte streams over memory: DataBuffer owns pooled bytes that grow in steps of 128 when a
// write runs past them; TempDataBuffer reads and writes memory that its caller owns.
#include "Tabrix/core/ByteBuffer.h"
#include "Tabrix/core/DataStream.h"

class DataBuffer : public DataStream {
 public:
  static constexpr int kGrowStep = 128;

  DataBuffer() = default;
  // Exactly n zeroed bytes; position and data size 0.
  explicit DataBuffer(int n) : mBytes(n) {}

  int tell() const override { return mPos; }
  // The data size rises to the new position when it was below.
  bool seek(int pos) override;
  bool setDataSize(int n) override;
  int size() const override { return static_cast<int>(mBytes.size()); }
  int dataSize() const override { return mDataSize; }
  char* data() const override { return mBytes.data(); }
  // The byte count becomes n rounded up to a multiple of 128; old bytes keep their values.
  bool resize(int n, char fill = 0) override;
  // freeMemory: the bytes are freed; else they are zeroed.
  void clear(bool freeMemory) override;
  bool _write(const void* src, int len) override;
  bool _read(void* dst, int len) override;

  // Replaces the contents by len bytes: position len, data size len.
  virtual bool set(const void* src, int len);

 protected:
  bool grow(long long end);

  ByteBuffer mBytes;
  int mPos = 0;
  int mDataSize = 0;
};

class TempDataBuffer : public DataBuffer {
 public:
  // Position 0, data size = size. The memory must outlive the buffer.
  TempDataBuffer(void* memory, int size);
  ~TempDataBuffer() override { mBytes.detach(); }

  // Borrowed memory cannot grow: an error line and false.
  bool resize(int n, char fill = 0) override;
  // Zeroes the memory, never frees it.
  void clear(bool freeMemory) override { DataBuffer::clear(false); }
};

TABRIX_TYPE_NAME(DataBuffer, "class DataBuffer");
TABRIX_TYPE_NAME(TempDataBuffer, "class TempDataBuffer");
