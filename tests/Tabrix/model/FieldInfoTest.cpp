/*
 * Checks the field-info behaviour shared by every column kind, using IntFieldInfo and
 * StringFieldInfo: the position sentinel, attribute bit arithmetic, the schema entry that
 * saveToData writes and restoreFromData reads, the refusal of the column-stream calls, the size
 * rules for number fields and TextToInt's clamped parsing. CapturedLogs collects warnings and
 * errors so each test can compare them line for line.
 */
#include "Tabrix/model/FieldInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tabrix/core/DataBuffer.h"
#include "Tabrix/model/ExtFieldInfo.h"
#include "tests/support/CaptureLog.h"

namespace {

using testing_support::CapturedLogs;
using Bytes = std::vector<unsigned char>;

// Copies only the written bytes (dataSize) so that whole images compare with one EXPECT_EQ.
Bytes Contents(DataBuffer& buffer) {
  const auto* p = reinterpret_cast<const unsigned char*>(buffer.data());
  return Bytes(p, p + buffer.dataSize());
}

TEST(BaseFieldInfo, PositionIsUnsetUntilPlaced) {
  IntFieldInfo info;
  EXPECT_FALSE(info.hasPosition());
  // 0xFFFF marks an unplaced field; 0 is a real position, which is why hasPosition exists rather
  // than a test for zero.
  EXPECT_EQ(info.getPosition(), 0xFFFF);
  info.setPosition(0);
  EXPECT_TRUE(info.hasPosition());
  EXPECT_EQ(info.getPosition(), 0);
}

TEST(BaseFieldInfo, AttributeBitsSetClearAndTest) {
  IntFieldInfo info;
  // setAttribute ORs the bits in and returns the new value; clearing 0x0001 from 0x0005 leaves
  // 0x0004.
  EXPECT_EQ(info.setAttribute(0x0005), 0x0005);
  EXPECT_EQ(info.clearAttribute(0x0001), 0x0004);
  // hasAttribute is true when any asked bit is set: 0x0004 shares no bit with 0x0003 but shares
  // 0x0004 with 0x0006.
  EXPECT_FALSE(info.hasAttribute(0x0003));
  EXPECT_TRUE(info.hasAttribute(0x0006));
  info.setAttributeValue(0x8001);
  EXPECT_EQ(info.getAttributeValue(), 0x8001);
  // The cast keeps 0x0002 from 0x10002, and ORing it into 0x8001 gives 0x8003.
  EXPECT_EQ(info.setAttribute(static_cast<unsigned short>(0x10002)), 0x8003);  // low 16 bits only
}

TEST(BaseFieldInfo, SchemaEntryIsNameThenFlags) {
  IntFieldInfo info;
  info.setName("id");
  info.setAttributeValue(0x0102);
  DataBuffer out;
  EXPECT_TRUE(info.saveToData(out));
  // A two-byte name length (2, 0), the bytes of "id", then the attribute value 0x0102 as two
  // bytes, each number low byte first.
  EXPECT_EQ(Contents(out), (Bytes{0x02, 0x00, 0x69, 0x64, 0x02, 0x01}));

  IntFieldInfo read;
  // Writing left the position at the end, so the reader must start again from 0.
  out.seek(0);
  EXPECT_TRUE(read.restoreFromData(out));
  EXPECT_STREQ(read.getName().c_str(), "id");
  EXPECT_EQ(read.getAttributeValue(), 0x0102);
}

TEST(BaseFieldInfo, EntryCutAfterTheNameKeepsTheNameAndWarns) {
  CapturedLogs logs;
  DataBuffer cut;
  const unsigned char bytes[] = {0x02, 0x00, 0x69, 0x64, 0x02};
  cut._write(bytes, sizeof(bytes));
  cut.seek(0);
  IntFieldInfo info;
  info.setAttributeValue(7);
  // The name is read, then the attribute runs short: the call fails but keeps the name, and the
  // old attribute value 7 stays.
  EXPECT_FALSE(info.restoreFromData(cut));
  EXPECT_STREQ(info.getName().c_str(), "id");
  EXPECT_EQ(info.getAttributeValue(), 7);
  EXPECT_EQ(logs.normal(), std::vector<std::string>{
                               "WARN [Tabrix/FieldInfo]>[454], [BaseFieldInfo::restoreFromData]\r\n"
                               "   WARN: Read data fail"});

  DataBuffer empty;
  EXPECT_FALSE(info.restoreFromData(empty));
  // A stream too short for even the name fails without another log line.
  EXPECT_EQ(logs.normal().size(), 1u);  // a missing name is not reported
}

TEST(BaseFieldInfo, ColumnFormsAreRefusedWithAnErrorLine) {
  CapturedLogs logs;
  StringFieldInfo info;
  info.setName("title");
  DataBuffer stream;
  // The base kind supports neither column-stream call; each one fails and logs an error that names
  // the field.
  EXPECT_FALSE(info.SaveDataToDB(nullptr, stream));
  EXPECT_FALSE(info.RestoreFromDB(stream, nullptr));
  EXPECT_EQ(logs.errors(), (std::vector<std::string>{
                               "ERROR [Tabrix/FieldInfo]>[118], [tFieldInfo::SaveDataToDB]\r\n"
                               "   X: title not can use SaveDataToDB",
                               "ERROR [Tabrix/FieldInfo]>[119], [tFieldInfo::RestoreFromDB]\r\n"
                               "   X: title not can use RestoreFromDB"}));
}

TEST(BaseFieldInfo, NumbersFallBackToTheirDataSize) {
  IntFieldInfo info;
  info.setMaxLength(100);
  info.setTypeParam("100");
  // For INT, max length and save size follow the 4-byte data size whatever was set, and the type
  // parameter is dropped.
  EXPECT_EQ(info.getMaxLength(), 4);
  EXPECT_EQ(info.getSaveSize(), 4);
  EXPECT_STREQ(info.getTypeParam().c_str(), "");
  EXPECT_EQ(info.getNiceData(nullptr), nullptr);
}

TEST(TextToInt, ReadsLikeAtoiWithoutOverflow) {
  struct Case {
    const char* text;
    int value;
  };
  // Parsing stops at the first non-digit, accepts a leading space and either sign, reads null and
  // "" as 0, and clamps out-of-range values to INT_MAX or INT_MIN.
  const Case cases[] = {{"12abc", 12},
                        {"abc", 0},
                        {" -7", -7},
                        {"+3", 3},
                        {"", 0},
                        {nullptr, 0},
                        {"2147483648", 2147483647},
                        {"-99999999999", -2147483647 - 1}};
  for (const Case& c : cases) EXPECT_EQ(TextToInt(c.text), c.value) << (c.text ? c.text : "null");
}

}  // namespace
