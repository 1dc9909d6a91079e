/*
 * These tests cover DataBuffer, an in-memory DataStream, and TempDataBuffer, which works on memory
 * the caller owns. A DataBuffer tracks three numbers: size (bytes allocated), dataSize (bytes
 * holding data) and tell (the position). A write past size grows the allocation to the next
 * multiple of 128, and seeks may raise dataSize but never past size. TempDataBuffer reads and
 * writes in place and logs an error instead of growing. The last test checks that a DataStream
 * handle converts to a DataBuffer handle only when the object really is a buffer.
 */
#include "Tabrix/core/DataBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tabrix/core/FileDataStream.h"
#include "tests/support/Bytes.h"
#include "tests/support/CaptureLog.h"

namespace {

using testing_support::Bytes;
using testing_support::CapturedLogs;

TEST(DataBuffer, GrowsIn128ByteStepsOnlyWhenAWriteRunsPast) {
  struct Case {
    int presized;
    int written;
    int size;
  };
  // Growth happens only when a write runs past the size, and rounds the needed size up. For
  // example, 0+1 gives 128, 0+129 gives 256 and 10+11 gives 128, while a presized 300 with 200
  // written stays 300.
  const Case cases[] = {
      {0, 0, 0},     {0, 1, 128},  {0, 128, 128}, {0, 129, 256},
      {0, 130, 256}, {10, 10, 10}, {10, 11, 128}, {300, 200, 300},
  };
  for (const Case& c : cases) {
    DataBuffer buffer(c.presized);
    EXPECT_EQ(buffer.size(), c.presized);
    const std::string bytes(static_cast<std::size_t>(c.written), 'b');
    EXPECT_TRUE(buffer._write(bytes.data(), c.written));
    EXPECT_EQ(buffer.size(), c.size) << c.presized << "+" << c.written;
    EXPECT_EQ(buffer.dataSize(), c.written);
    EXPECT_EQ(buffer.tell(), c.written);
  }
}

TEST(DataBuffer, GrowingKeepsTheBytesAndFillsTheNewOnes) {
  DataBuffer buffer;
  buffer.set("abc", 3);
  // 129 rounds up to 256. Only the bytes added by this call, 128 through 255, take the 'f' fill.
  EXPECT_TRUE(buffer.resize(129, 'f'));
  EXPECT_EQ(buffer.size(), 256);
  EXPECT_EQ(std::string(buffer.data(), 3), "abc");
  EXPECT_EQ(buffer.data()[3], 0);  // the first step's bytes came zeroed
  EXPECT_EQ(buffer.data()[128], 'f');
  EXPECT_EQ(buffer.data()[255], 'f');
  // A negative size is refused.
  EXPECT_FALSE(buffer.resize(-1));
}

TEST(DataBuffer, SeekRaisesTheDataSizeAndStaysWithinTheSize) {
  DataBuffer buffer(100);
  // Seeking to 40 raises dataSize, and seeking back to 10 keeps it at 40. Targets past the size of
  // 100, or below 0, fail and leave the position at 10. Seeking exactly to the size is allowed and
  // gives the end state, where nowData is null.
  EXPECT_TRUE(buffer.seek(40));
  EXPECT_EQ(buffer.dataSize(), 40);
  EXPECT_TRUE(buffer.seek(10));
  EXPECT_EQ(buffer.dataSize(), 40);
  EXPECT_FALSE(buffer.seek(101));
  EXPECT_FALSE(buffer.seek(-1));
  EXPECT_EQ(buffer.tell(), 10);
  EXPECT_TRUE(buffer.seek(100));
  EXPECT_TRUE(buffer.isEnd());
  EXPECT_EQ(buffer.nowData(), nullptr);

  // setDataSize is bounded by the size in the same way, and a refused value leaves the previous 5.
  EXPECT_TRUE(buffer.setDataSize(5));
  EXPECT_FALSE(buffer.setDataSize(101));
  EXPECT_EQ(buffer.dataSize(), 5);
}

TEST(DataBuffer, ClearEmptiesWithOrWithoutFreeing) {
  for (bool free_memory : {true, false}) {
    DataBuffer buffer;
    buffer.set("abc", 3);
    // clear(true) frees the 128 bytes that set allocated. clear(false) keeps them but zeroes them,
    // and both reset the position and dataSize.
    buffer.clear(free_memory);
    EXPECT_EQ(buffer.size(), free_memory ? 0 : 128);
    EXPECT_EQ(buffer.tell(), 0);
    EXPECT_EQ(buffer.dataSize(), 0);
    if (!free_memory) {
      EXPECT_EQ(buffer.data()[0], 0);
    }
  }
}

TEST(DataBuffer, SetReplacesTheContents) {
  DataBuffer buffer;
  buffer.set(std::string(500, 'x').data(), 500);
  // Replacing 500 bytes with 3 reallocates down to one 128-byte step and leaves the position just
  // after the copied bytes.
  EXPECT_TRUE(buffer.set("abc", 3));
  EXPECT_EQ(buffer.size(), 128);
  EXPECT_EQ(Bytes(buffer), "abc");
  EXPECT_EQ(buffer.tell(), 3);
}

TEST(TempDataBuffer, WorksOnTheCallersMemoryAndNeverResizesIt) {
  CapturedLogs logs;
  char memory[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
  {
    TempDataBuffer buffer(memory, 6);
    EXPECT_EQ(buffer.data(), memory);
    EXPECT_EQ(buffer.tell(), 0);
    EXPECT_EQ(buffer.dataSize(), 6);
    unsigned short head;
    EXPECT_TRUE(buffer.read(head));
    // The two bytes are read little-endian, so 'a' is the low byte.
    EXPECT_EQ(head, 'a' | 'b' << 8);
    EXPECT_TRUE(buffer._write("XY", 2));
    // Position 2 plus 7 bytes exceeds the 6 wrapped bytes. The needed resize is refused, which
    // logs the one error checked at the end.
    EXPECT_FALSE(buffer._write("tooLong", 7));
    EXPECT_EQ(buffer.tell(), 4);  // a failed write leaves the position
    buffer.clear(true);           // zeroes, never frees
    EXPECT_EQ(buffer.size(), 6);
  }
  // clear(true) zeroed all six wrapped bytes, including the "XY" written at offset 2.
  EXPECT_EQ(std::string(memory, 8), std::string(6, '\0') + "gh");
  const std::string line =
      "ERROR [Tabrix/DataBuffer]>[300], [TempDataBuffer::resize]\r\n   X: Not can use "
      "TempDataBuffer::resize";
  EXPECT_EQ(logs.errors(), std::vector<std::string>{line});
}

TEST(DataBuffer, BufferHandleFromAStreamHandleChecksTheClass) {
  // The DataBuffer handle shares the same object, so a write through it is seen through the stream
  // handle. A FileDataStream fails the class check and gives an empty handle.
  Auto<DataStream> buffer(new DataBuffer());
  Auto<DataBuffer> same(buffer);
  EXPECT_TRUE(same.valid());
  same->set("x", 1);
  EXPECT_EQ(buffer->dataSize(), 1);

  Auto<DataStream> file(new FileDataStream());
  Auto<DataBuffer> none(file);
  EXPECT_FALSE(none.valid());
}

}  // namespace
