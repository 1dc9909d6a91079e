#pragma once
// A byte stream over a runtime-library file, and the folder-tree maker the programs call
// before they open their logs. A file has no memory address: data() is null.
#include <cstdio>

#include "Tabrix/core/DataStream.h"

class FileDataStream : public DataStream {
 public:
  // What spareSize answers: a file takes any write.
  static constexpr int kFileSpare = 104857600;
  // fgets buffer of readLine: longer lines come in pieces of one byte less.
  static constexpr int kLineBuffer = 4096;

  FileDataStream() = default;
  FileDataStream(const char* path, int mode) { open(path, mode); }
  ~FileDataStream() override { close(); }

  // Mode 0 "rb", 1 and 3 "rb+", 2 "wb", any other "rb". Closes any open file first.
  bool open(const char* path, int mode);
  bool isOpen() const { return mpFile != nullptr; }
  // False, with an error line, when a write or the close failed: on a full disk the last
  // bytes only fail here, when the buffer is flushed.
  bool close();

  int tell() const override;
  bool seek(int pos) override;
  bool setDataSize(int n) override { return false; }
  int size() const override;
  int dataSize() const override { return size(); }
  char* data() const override { return nullptr; }
  bool resize(int n, char fill = 0) override { return false; }
  int spareSize() const override { return kFileSpare; }
  bool empty() const override { return mpFile == nullptr || mLength == 0; }
  // Closes the file.
  void clear(bool freeMemory) override { close(); }
  bool writeWString(const char16_t* text) override { return false; }
  const char16_t* readWString() override { return nullptr; }
  bool _write(const void* src, int len) override;
  bool _read(void* dst, int len) override;
  // Replaces out by the next line (at most kLineBuffer - 1 bytes, without its LF or CR LF);
  // false without a file or at its end.
  bool readLine(AString& out) override;

  // The file's length, known without moving: taken at open and kept current by writes, so
  // that readers asking it once per line keep the stdio buffer.
  unsigned long long size64() const { return mpFile != nullptr ? mLength : 0; }

 private:
  std::FILE* mpFile = nullptr;
  unsigned long long mLength = 0;
};

TABRIX_TYPE_NAME(FileDataStream, "class FileDataStream");

// Creates every missing folder of the path ('\' or '/', optional drive prefix, absolute or
// relative); true when the path exists afterwards.
bool CreateMultiDirectory(const char* path);
