/*
 * These tests cover the serialization calls shared by DataBuffer and FileDataStream: fixed-width
 * little-endian values, count-prefixed texts and text arrays, zero-terminated wide texts,
 * length-prefixed data blocks, line reading, skipping, and zlib compression into a target stream.
 * Most tests build a source with BufferOf, or write into a DataBuffer and rewind with seek(0)
 * before reading. Failing reads are checked for what they leave in the position, the output
 * argument or the target. CapturedLogs matches the exact warning and error lines. Unzip
 * decompresses through zlib on its own, so zip output is checked without the stream code.
 */
#include "Tabrix/core/DataStream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "Tabrix/core/DataBuffer.h"
#include "Tabrix/core/FileDataStream.h"
#include "tests/support/AssertReport.h"
#include "tests/support/Bytes.h"
#include "tests/support/CaptureLog.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::BufferOf;
using testing_support::Bytes;
using testing_support::CapturedLogs;

// 1+2+4+8 gives 15 bytes, each value written low byte first, so the written values read back as
// one rising byte run.
TEST(DataStream, RawValuesAreLittleEndianAndAsWideAsTheirType) {
  DataBuffer buffer;
  EXPECT_TRUE(buffer.write(static_cast<unsigned char>(0x01)));
  EXPECT_TRUE(buffer.write(static_cast<unsigned short>(0x0302)));
  EXPECT_TRUE(buffer.write(static_cast<int>(0x07060504)));
  EXPECT_TRUE(buffer.write(static_cast<long long>(0x0F0E0D0C0B0A0908)));
  EXPECT_EQ(Bytes(buffer),
            std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F", 15));

  buffer.seek(0);
  unsigned char u8;
  unsigned short u16;
  int i32;
  long long i64;
  EXPECT_TRUE(buffer.read(u8) && buffer.read(u16) && buffer.read(i32) && buffer.read(i64));
  EXPECT_EQ(u8, 0x01);
  EXPECT_EQ(u16, 0x0302);
  EXPECT_EQ(i32, 0x07060504);
  EXPECT_EQ(i64, 0x0F0E0D0C0B0A0908);
  EXPECT_FALSE(buffer.read(u8));  // past the data: nothing read, no move
  EXPECT_EQ(buffer.tell(), 15);
}

TEST(DataStream, TextsAreACountAndTheirBytes) {
  struct Case {
    const char* text;
    std::string bytes;
  };
  const std::string long_text(300, 'x');
  // A text is a two-byte little-endian count followed by the bytes, with no terminator. For
  // example, 300 is 0x012c, written as "\x2c\x01". Reading into "stale" replaces its contents
  // rather than appending.
  const Case cases[] = {
      {"abc", std::string("\x03\x00"
                          "abc",
                          5)},
      {"", std::string("\x00\x00", 2)},
      {"abcdefgh", std::string("\x08\x00"
                               "abcdefgh",
                               10)},  // just past the inline room
      {long_text.c_str(), std::string("\x2c\x01", 2) + long_text},
  };
  for (const Case& c : cases) {
    DataBuffer buffer;
    EXPECT_TRUE(buffer.writeString(c.text));
    EXPECT_EQ(Bytes(buffer), c.bytes) << c.text;
    buffer.seek(0);
    AString back("stale");
    EXPECT_TRUE(buffer.readString(back));
    EXPECT_STREQ(back.c_str(), c.text);
    buffer.seek(0);
    EXPECT_STREQ(buffer.readString().c_str(), c.text);
    EXPECT_TRUE(buffer.isEnd() || buffer.tell() == buffer.dataSize());
  }
  DataBuffer buffer;
  EXPECT_TRUE(buffer.writeString(AString("abc")));
  EXPECT_EQ(Bytes(buffer), std::string("\x03\x00"
                                       "abc",
                                       5));
}

TEST(DataStream, TruncatedTextsFailAndLeaveAnEmptyString) {
  struct Case {
    const char* name;
    std::string bytes;
    bool count_read;
  };
  // When even the two-byte count is missing, the output keeps "kept". Once the count has been
  // read, the output is emptied before the short byte read fails. The last case declares 0x40,
  // that is 64 bytes, but gives only 20.
  const Case cases[] = {
      {"no count", std::string("\x03", 1), false},
      {"short bytes",
       std::string("\x05\x00"
                   "ab",
                   4),
       true},
      {"short long text", std::string("\x40\x00", 2) + std::string(20, 'y'), true},
  };
  for (const Case& c : cases) {
    Auto<DataStream> buffer = BufferOf(c.bytes);
    AString out("kept");
    EXPECT_FALSE(buffer->readString(out)) << c.name;
    EXPECT_STREQ(out.c_str(), c.count_read ? "" : "kept") << c.name;
    buffer->seek(0);
    EXPECT_STREQ(buffer->readString().c_str(), "") << c.name;
  }
}

// The count field is two bytes, so 65536 characters trips the assertion. The captured report must
// contain the tagged condition text quoted here. A text of exactly 65535 still writes.
TEST(DataStreamDeathTest, ATextOver65535BytesIsAnAssertion) {
  testing_support::AssertReport report;
  const std::string text(65536, 'x');
  DataBuffer buffer;
  EXPECT_DEATH(buffer.writeString(text.c_str()), "");
  EXPECT_NE(
      report.text().find("[Tabrix/DataStream][80][DataStream::writeString][scrLength<=0xffff]>"
                         "序列化字符串最大支持长度65535"),
      std::string::npos);
  DataBuffer fits;
  EXPECT_TRUE(fits.writeString(std::string(65535, 'x').c_str()));
}

// The array is a four-byte count, here 3, then each text as its own count and bytes. Reading
// replaces the stale element rather than appending.
TEST(DataStream, StringArraysRoundTrip) {
  Array<AString> items;
  items.push_back("one");
  items.push_back("");
  items.push_back("a longer third text");
  DataBuffer buffer;
  EXPECT_TRUE(buffer.writeStringArray(items));
  EXPECT_EQ(Bytes(buffer).substr(0, 9), std::string("\x03\x00\x00\x00\x03\x00"
                                                    "one",
                                                    9));
  buffer.seek(0);
  Array<AString> back;
  back.push_back("stale");
  EXPECT_TRUE(buffer.readStringArray(back));
  ASSERT_EQ(back.size(), 3u);
  EXPECT_STREQ(back[0].c_str(), "one");
  EXPECT_STREQ(back[1].c_str(), "");
  EXPECT_STREQ(back[2].c_str(), "a longer third text");
}

TEST(DataStream, BadStringArrayCountsAreRefusedWithAWarning) {
  const std::string warning =
      "WARN [Tabrix/DataStream]>[73], [DataStream::readStringArray]\r\n   WARN: Read data fail";
  struct Case {
    const char* name;
    std::string bytes;
  };
  // -1 arrives as a signed four-byte count. The third case declares 3 texts with only four bytes
  // after the count, and all three inputs are refused with one warning.
  const Case cases[] = {
      {"no count", std::string("\x01\x00", 2)},
      {"negative count", std::string("\xff\xff\xff\xff", 4)},
      {"more texts than bytes", std::string("\x03\x00\x00\x00\x00\x00\x00\x00", 8)},
  };
  for (const Case& c : cases) {
    CapturedLogs logs;
    Auto<DataStream> buffer = BufferOf(c.bytes);
    Array<AString> items;
    EXPECT_FALSE(buffer->readStringArray(items)) << c.name;
    EXPECT_EQ(logs.normal(), std::vector<std::string>{warning}) << c.name;
  }
  // A count the data can hold, but a broken text: false without the warning.
  CapturedLogs logs;
  // A count of 1 fits, but the text inside declares 9 bytes and supplies only "ab".
  Auto<DataStream> buffer =
      BufferOf(std::string("\x01\x00\x00\x00\x09\x00"
                           "ab",
                           8));
  Array<AString> items;
  EXPECT_FALSE(buffer->readStringArray(items));
  EXPECT_TRUE(logs.normal().empty());
}

TEST(DataStream, WideTextsKeepTheirTerminatorAndAreReadInPlace) {
  DataBuffer buffer;
  // Each UTF-16 unit is written little-endian, followed by a two-byte zero terminator. The read
  // returns a pointer into the buffer and moves past the terminator, to 6.
  EXPECT_TRUE(buffer.writeWString(u"h\u4e2d"));
  EXPECT_EQ(Bytes(buffer), std::string("h\x00\x2d\x4e\x00\x00", 6));
  buffer.seek(0);
  const char16_t* text = buffer.readWString();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(text), u"h\u4e2d");
  EXPECT_EQ(buffer.tell(), 6);

  Auto<DataStream> unterminated =
      BufferOf(std::string("a\x00"
                           "b",
                           3));
  // "a\0" is one unit, then a lone byte with no terminator, so the read gives null and leaves the
  // position at 0.
  EXPECT_EQ(unterminated->readWString(), nullptr);
  EXPECT_EQ(unterminated->tell(), 0);
}

TEST(DataStream, DataBlocksAreALengthAndTheBytes) {
  Auto<DataStream> source = BufferOf("payload");
  DataBuffer block;
  // A block is a four-byte length, then that many bytes copied from the source. A null source or a
  // length of 0 writes a zero length and nothing else. A length past the source's size fails
  // without writing, so dataSize stays 19.
  EXPECT_TRUE(block.writeData(source.operator->(), 7));
  EXPECT_TRUE(block.writeData(nullptr, 5));
  EXPECT_TRUE(block.writeData(source.operator->(), 0));
  EXPECT_EQ(Bytes(block), std::string("\x07\x00\x00\x00"
                                      "payload"
                                      "\0\0\0\0"
                                      "\0\0\0\0",
                                      19));
  EXPECT_FALSE(block.writeData(source.operator->(), source->size() + 1));
  EXPECT_EQ(block.dataSize(), 19);

  block.seek(0);
  DataBuffer target;
  // readData puts the block into the target and leaves the target's position at the block's end,
  // 7.
  EXPECT_TRUE(block.readData(&target));
  EXPECT_EQ(Bytes(target), "payload");
  EXPECT_EQ(target.tell(), 7);
}

TEST(DataStream, ADataBlockMayBeCopiedFromTheStreamItself) {
  DataBuffer buffer;
  buffer.writeText("abcdef");
  buffer.seek(2);
  // The result holds the original "abcdef" even though the length prefix written at offset 2
  // covers "cdef". The six bytes copied are the stream's first six as they stood before this call.
  EXPECT_TRUE(buffer.writeData(&buffer, 6));
  EXPECT_EQ(Bytes(buffer), std::string("ab\x06\x00\x00\x00"
                                       "abcdef",
                                       12));
}

TEST(DataStream, ReadDataLimits) {
  const std::string too_long =
      "ERROR [Tabrix/DataStream]>[58], [DataStream::readData]\r\n"
      "   X: DataStream::readData len more then [536870912]";
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
    std::vector<std::string> errors;
    std::string target_after;  // the target starts as "old"
  };
  // The length is a signed four-byte value: 0 or a negative value counts as an empty block,
  // returns true and leaves the target alone. "\x01\x00\x00\x20" is 0x20000001, that is 536870913,
  // one past the cap named in the error. A real block replaces the target's contents from the
  // start.
  const Case cases[] = {
      {"length 0 leaves the target", std::string("\0\0\0\0", 4), true, {}, "old"},
      {"negative length leaves the target", std::string("\xff\xff\xff\xff", 4), true, {}, "old"},
      {"no length", std::string("\x01\x00", 2), false, {}, "old"},
      {"536870913 is refused", std::string("\x01\x00\x00\x20", 4), false, {too_long}, "old"},
      {"a length beyond the data leaves the target",
       std::string("\x05\x00\x00\x00"
                   "ab",
                   6),
       false,
       {},
       "old"},
      {"a block replaces from the start",
       std::string("\x02\x00\x00\x00"
                   "xy",
                   6),
       true,
       {},
       "xy"},
  };
  for (const Case& c : cases) {
    CapturedLogs logs;
    Auto<DataStream> source = BufferOf(c.bytes);
    DataBuffer target;
    target.set("old", 3);
    EXPECT_EQ(source->readData(&target), c.ok) << c.name;
    EXPECT_EQ(logs.errors(), c.errors) << c.name;
    EXPECT_EQ(Bytes(target), c.target_after) << c.name;
  }
}

// Five bytes (a DATA cell's type and the largest length) once sized the target for 512 MiB.
TEST(DataStream, ADeclaredLengthBeyondTheDataIsRefusedBeforeSizingTheTarget) {
  testing_support::TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The same bytes are tried from memory and from a file. 0x20000000 is exactly the cap, with no
  // data behind it, and 0x00100000 is 1048576 with only 300 bytes. The failure must happen before
  // the target is sized, and each of the two failing reads logs one warning.
  const Case cases[] = {
      {"largest length, no data", std::string("\x00\x00\x00\x20", 4)},
      {"one byte short", std::string("\x04\x00\x00\x00"
                                     "abc",
                                     7)},
      {"long length, short data", std::string("\x00\x00\x10\x00", 4) + std::string(300, 'z')},
  };
  for (const Case& c : cases) {
    testing_support::WriteFile(dir.file("block.bin"), c.bytes);
    FileDataStream file(dir.file("block.bin").c_str(), 0);
    Auto<DataStream> buffer = BufferOf(c.bytes);
    DataStream* sources[] = {buffer.operator->(), &file};
    for (DataStream* source : sources) {
      CapturedLogs logs;
      DataBuffer fresh;
      DataBuffer old;
      old.set("old", 3);
      source->seek(0);
      EXPECT_FALSE(source->readData(&fresh)) << c.name;
      EXPECT_EQ(fresh.size(), 0) << c.name;
      source->seek(0);
      EXPECT_FALSE(source->readData(&old)) << c.name;
      // One grow step is what set("old", 3) allocated, so an unchanged size shows the target was
      // never resized.
      EXPECT_EQ(old.size(), DataBuffer::kGrowStep) << c.name;
      EXPECT_EQ(Bytes(old), "old") << c.name;
      ASSERT_EQ(logs.normal().size(), 2u) << c.name;
      EXPECT_NE(logs.normal()[0].find("[DataStream::readData]\r\n   WARN: Read data fail"),
                std::string::npos);
    }
  }
}

TEST(DataStream, AFullTargetThatCannotGrowIsReportedAndUntouched) {
  CapturedLogs logs;
  Auto<DataStream> source =
      BufferOf(std::string("\x05\x00\x00\x00"
                           "abcde",
                           9));
  char memory[3] = {'o', 'l', 'd'};
  // The 3-byte TempDataBuffer cannot grow to hold 5 bytes. The second of the two errors comes from
  // readData, and the caller's memory stays "old".
  TempDataBuffer target(memory, 3);
  EXPECT_FALSE(source->readData(&target));
  ASSERT_EQ(logs.errors().size(), 2u);
  EXPECT_EQ(logs.errors()[1],
            "ERROR [Tabrix/DataStream]>[42], [DataStream::readData]\r\n"
            "   X: Resize data fail >5");
  EXPECT_EQ(std::string(memory, 3), "old");
}

TEST(DataStream, ReadLineEndsAtLfOrCrLfAndKeepsALoneCr) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;  // read until the end of the data
  };
  // A CR ends a line only directly before an LF, so a lone or trailing CR stays in the text. A
  // final LF adds no extra empty line.
  const Case cases[] = {
      {"LF", "a\nb", {"a", "b"}},
      {"CR LF", "a\r\nb", {"a", "b"}},
      {"lone CR", "a\rb\nc", {"a\rb", "c"}},
      {"CR at the end", "a\r", {"a\r"}},
      {"empty lines", "\n\r\n", {"", ""}},
      {"ends with LF", "x\n", {"x"}},
  };
  for (const Case& c : cases) {
    Auto<DataStream> buffer = BufferOf(c.bytes);
    std::vector<std::string> lines;
    // Reading stops at either end signal, since isEnd and tell reaching dataSize are both treated
    // as the end.
    while (!buffer->isEnd() && buffer->tell() < buffer->dataSize()) {
      AString line;
      ASSERT_TRUE(buffer->readLine(line)) << c.name;
      lines.push_back(line.c_str());
    }
    EXPECT_EQ(lines, c.lines) << c.name;
    AString after;
    EXPECT_TRUE(buffer->readLine(after)) << c.name;  // at the end: true, nothing read
    EXPECT_STREQ(after.c_str(), "");
  }
}

// readLine appends to whatever the string already holds. It returns false only when the stream has
// no data at all.
TEST(DataStream, ReadLineAppendsAndFailsOnlyOnAnEmptyStream) {
  Auto<DataStream> buffer = BufferOf("tail\nrest");
  AString line("head-");
  EXPECT_TRUE(buffer->readLine(line));
  EXPECT_STREQ(line.c_str(), "head-tail");

  DataBuffer empty;
  AString none;
  EXPECT_FALSE(empty.readLine(none));
}

TEST(DataStream, WriteTextWritesOnlyTheCharacters) {
  DataBuffer buffer;
  // Unlike writeString, writeText adds no count and no terminator, so an empty text writes
  // nothing.
  EXPECT_TRUE(buffer.writeText("a,b"));
  EXPECT_TRUE(buffer.writeText(""));
  EXPECT_TRUE(buffer.write(static_cast<unsigned char>('\n')));
  EXPECT_EQ(Bytes(buffer), "a,b\n");
}

TEST(DataStream, SkipStaysWithinTheSize) {
  DataBuffer buffer(10);
  struct Step {
    int n;
    bool ok;
    int pos;
  };
  // skip moves relative to the position and must stay within 0 to the size of 10. From 10, +1
  // fails; -4 reaches 6; -7 would reach -1 and fails; -6 returns to 0.
  const Step steps[] = {{0, true, 0},  {-1, false, 0}, {10, true, 10}, {1, false, 10},
                        {-4, true, 6}, {-7, false, 6}, {-6, true, 0}};
  for (const Step& s : steps) {
    EXPECT_EQ(buffer.skip(s.n), s.ok) << s.n;
    EXPECT_EQ(buffer.tell(), s.pos) << s.n;
  }
  EXPECT_TRUE(buffer.seekRelative(3));
  EXPECT_EQ(buffer.tell(), 3);
  int size = -1;
  // getData returns the start of the buffer and reports the data size through its argument.
  EXPECT_EQ(buffer.getData(size), buffer.data());
  EXPECT_EQ(size, 10);  // skipping to the end raised the data size
}

// Uses the expected length as the output capacity. A zlib failure comes back as text carrying the
// return code, so a mismatch shows up in the comparison rather than crashing.
std::string Unzip(const char* bytes, int len, std::size_t original) {
  std::string out(original, '\0');
  uLongf out_len = static_cast<uLongf>(original);
  int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &out_len,
                      reinterpret_cast<const Bytef*>(bytes), static_cast<uLong>(len));
  if (rc != Z_OK) return "uncompress failed: " + std::to_string(rc);
  out.resize(out_len);
  return out;
}

TEST(DataStream, ZipRoundTripsThroughZlib) {
  const std::string text = std::string(5000, 'a') + "tail";
  struct Case {
    const char* name;
    std::string bytes;
    int target_offset;
    int source_offset;
    int source_length;
    bool best;
  };
  // A source length of 0 or less means everything from source_offset to the end. The packed block
  // starts at target_offset in a newly made DataBuffer, and even incompressible bytes pack to a
  // nonzero length.
  const Case cases[] = {
      {"whole, default level", text, 0, 0, 0, false},
      {"whole, best", text, 0, 0, -1, true},
      {"range behind a header", text, 16, 100, 1000, false},
      {"rest from an offset", text, 4, 4990, 0, true},
      {"incompressible", testing_support::PseudorandomBytes(3000), 8, 0, 0, false},
  };
  for (const Case& c : cases) {
    Auto<DataStream> source = BufferOf(c.bytes);
    Auto<DataStream> target;
    int packed = source->zip(target, c.target_offset, c.source_offset, c.source_length, c.best);
    ASSERT_GT(packed, 0) << c.name;
    ASSERT_TRUE(Auto<DataBuffer>(target).valid()) << c.name;  // a new buffer was made
    EXPECT_EQ(target->dataSize(), c.target_offset + packed) << c.name;
    EXPECT_EQ(target->tell(), c.target_offset + packed) << c.name;
    // Follows the same rule as the call: a positive length is used as given, otherwise the rest
    // after the offset. For example, 5004 minus 4990 gives 14 bytes.
    const std::size_t length =
        c.source_length > 0 ? c.source_length : c.bytes.size() - c.source_offset;
    EXPECT_EQ(Unzip(target->data() + c.target_offset, packed, length),
              c.bytes.substr(c.source_offset, length))
        << c.name;
  }
}

TEST(DataStream, ZipIntoAnExistingTargetKeepsWhatLiesBeforeTheOffset) {
  Auto<DataStream> source = BufferOf(std::string(1000, 'z'));
  Auto<DataStream> target = BufferOf("HEAD");
  DataStream* held = target.operator->();
  // An existing target is reused as the same object, and the four bytes before the offset survive.
  int packed = source->zip(target, 4, 0, 0, false);
  ASSERT_GT(packed, 0);
  EXPECT_EQ(target.operator->(), held);
  EXPECT_EQ(std::string(target->data(), 4), "HEAD");
  EXPECT_EQ(Unzip(target->data() + 4, packed, 1000), std::string(1000, 'z'));
}

TEST(DataStream, ZipFailsWithZeroAndLeavesTheTarget) {
  struct Case {
    const char* name;
    std::string bytes;
    int source_offset;
    int source_length;
  };
  // An empty source, an offset past the data, a range past the size and a negative offset all
  // return 0 without creating a target.
  const Case cases[] = {
      {"no bytes", "", 0, 0},
      {"offset past the data", "abc", 5, 0},
      {"range past the size", "abc", 0, 200},
      {"negative offset", "abc", -1, 2},
  };
  for (const Case& c : cases) {
    Auto<DataStream> source =
        c.bytes.empty() ? Auto<DataStream>(new DataBuffer()) : BufferOf(c.bytes);
    Auto<DataStream> target;
    EXPECT_EQ(source->zip(target, 0, c.source_offset, c.source_length, false), 0) << c.name;
    EXPECT_FALSE(target.valid()) << c.name;
  }
}

}  // namespace
