/*
 * Exercises the schema classes that map named, typed columns to byte positions in a fixed-size
 * record. Schemas are built through the text form "count:[name TYPE length attribute]...", the
 * little-endian binary form, or direct column setting. Each test then checks the resulting layout
 * (positions, data size, update bits), the type-only check code, or the refusal and log line that
 * a bad input produces. CapturedLogs catches log lines only while it lives, so each expected list
 * counts every error or warning written in that span. Reading either form is expected only on a
 * schema with no columns yet.
 */
#include "Tabrix/model/FieldIndex.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Tabrix/core/DataBuffer.h"
#include "Tabrix/core/TableTool.h"
#include "Tabrix/model/FieldInfo.h"
#include "Tabrix/model/FieldTypeRegistry.h"
#include "Tabrix/model/SqlDataFieldInfo.h"
#include "Tabrix/table/DBTableFieldInfo.h"
#include "tests/support/CaptureLog.h"
#include "tests/support/FixedClock.h"
#include "tests/support/TempDir.h"

namespace {

using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing_support::CapturedLogs;
using Bytes = std::vector<unsigned char>;

// Serialises the schema and returns the written bytes, while checking that saveToData gave the
// expected result; tests that expect failure pass false and ignore the bytes.
Bytes Saved(const FieldIndex& schema, bool expected = true) {
  DataBuffer buffer;
  EXPECT_EQ(schema.saveToData(buffer), expected);
  const auto* p = reinterpret_cast<const unsigned char*>(buffer.data());
  return Bytes(p, p + buffer.dataSize());
}

// A schema text of count fields "f0".."fN" of one type.
std::string Columns(int count, const char* type) {
  // For example, Columns(2, "INT") gives "2:[f0 INT 0 0][f1 INT 0 0]"; the zero length is
  // accepted, and TextFormIsNormalised shows an INT length being written back as 4.
  std::string text = std::to_string(count) + ":";
  for (int i = 0; i < count; ++i) text += "[f" + std::to_string(i) + " " + type + " 0 0]";
  return text;
}

// Reads each column's start offset in order; it dereferences every column, so it is used only on
// schemas without null columns.
std::vector<int> Positions(const FieldIndex& schema) {
  std::vector<int> positions;
  for (int col = 0; col < schema.getCount(); ++col)
    positions.push_back(schema.getFieldInfoByCol(col)->getPosition());
  return positions;
}

TEST(FieldIndex, TextFormFailuresAndEmptyCounts) {
  struct Case {
    const char* text;
    bool result;
    int count;
    std::string error;  // the message of the one error line, or empty for none
  };
  // A negative count reads as success with no fields, and a missing or empty count fails silently.
  // A count larger than the brackets given fails after placing the fields it did read. A bracket
  // lacking the attribute, one with an empty name or a doubled space, an unknown type, and a
  // lower-case type name each fail with exactly one error line.
  const Case cases[] = {
      {"0:", true, 0, ""},
      {"-3:[a INT 4 0]", true, 0, ""},
      {"", false, 0, ""},
      {"[a INT 4 0]", false, 0, ""},
      {":[a INT 4 0]", false, 0, ""},
      {"2:[a INT 4 0]", false, 1, "Restore field form string fail >2:[a INT 4 0]"},
      {"1:[a INT 4]", false, 0, "Field restore fail >a INT 4"},
      {"1:[a  INT 4 0]", false, 0,
       "Restore field info form string fail >Name a, type  >a  INT 4 0"},
      {"1:[ INT 4 0]", false, 0, "Restore field info form string fail >Name , type INT > INT 4 0"},
      {"1:[a NOSUCH 4 0]", false, 0,
       "Set field info form string fail >Name a, type NOSUCH >a NOSUCH 4 0"},
      {"1:[a int 4 0]", false, 0, "Set field info form string fail >Name a, type int >a int 4 0"},
  };
  for (const Case& c : cases) {
    CapturedLogs logs;
    BaseFieldIndex schema;
    EXPECT_EQ(schema.FullFromString(c.text), c.result) << c.text;
    EXPECT_EQ(schema.getCount(), c.count) << c.text;
    if (c.error.empty()) {
      EXPECT_TRUE(logs.errors().empty()) << c.text;
    } else {
      // Each logged error carries the method tag and ends with the case's message.
      EXPECT_THAT(logs.errors(),
                  ElementsAre(AllOf(HasSubstr("[FieldIndex::FullFromString]"), EndsWith(c.error))))
          << c.text;
    }
  }
}

TEST(FieldIndex, PartialTextLeavesThePlacedFields) {
  BaseFieldIndex schema;
  // The count says 2 but only one bracket follows, so the call fails, yet column 0 keeps field
  // "a".
  EXPECT_FALSE(schema.FullFromString("2:[a INT 4 0]"));
  EXPECT_EQ(schema.getFieldCol("a"), 0);
  ASSERT_NE(schema.getFieldInfo("a"), nullptr);
  EXPECT_EQ(schema.getFieldInfo("a")->getType(), FIELD_INT);
}

// Records may still be made from what a failed text left behind: it must be laid out.
TEST(FieldIndex, PartialTextIsLaidOut) {
  BaseFieldIndex schema;
  // The call fails on the missing third bracket, but the two fields it read still get positions 0
  // and 4, a data size and one byte of update bits.
  EXPECT_FALSE(schema.FullFromString("3:[a INT 4 0][b STRING 20 0]"));
  ASSERT_EQ(schema.getCount(), 2);
  EXPECT_EQ(Positions(schema), (std::vector<int>{0, 4}));
  EXPECT_EQ(schema.getDataSize(), 4u + sizeof(AString));
  EXPECT_EQ(schema.updateBitsLength(), 1);
}

TEST(FieldIndex, DuplicateNameWarnsAndFailsTheCheck) {
  CapturedLogs logs;
  BaseFieldIndex schema;
  // Both fields are placed and the name lookup points to the later one, column 1. The call answers
  // false, and the warning goes to the normal log, not the error log.
  EXPECT_FALSE(schema.FullFromString("2:[a INT 4 0][a FLOAT 4 0]"));
  EXPECT_EQ(schema.getCount(), 2);
  EXPECT_EQ(schema.getFieldCol("a"), 1);
  EXPECT_THAT(logs.normal(), ElementsAre(AllOf(HasSubstr("[FieldIndex::_appendField]"),
                                               EndsWith("   WARN: 已经存在字段 [a]"))));
}

TEST(FieldIndex, TextFormIsNormalised) {
  BaseFieldIndex schema;
  // Text after the declared number of brackets is ignored; the INT length 0 is written back as 4,
  // and the attribute 7 is kept.
  ASSERT_TRUE(schema.FullFromString("2:[id INT 0 7][v STRING 20 1] trailing text"));
  EXPECT_STREQ(schema.ToString().c_str(), "2:[id INT 4 7][v STRING 20 1]");
  EXPECT_EQ(schema.getFieldInfo("v")->getAttributeValue(), 1);

  BaseFieldIndex again;
  // Reading the normalised text back gives the same text, so the form is stable after one round.
  ASSERT_TRUE(again.FullFromString(schema.ToString().c_str()));
  EXPECT_STREQ(again.ToString().c_str(), "2:[id INT 4 7][v STRING 20 1]");
}

TEST(FieldIndex, LayoutPlacesFieldsOneAfterAnother) {
  BaseFieldIndex schema;
  const char* types[] = {"INT", "STRING", "DOUBLE", "BOOL"};
  for (int col = 0; col < 4; ++col)
    ASSERT_NE(schema.setField(("f" + std::to_string(col)).c_str(), types[col], col), nullptr);
  // Trace: the INT at 0 takes 4 bytes, the STRING at 4 takes 9, the DOUBLE at 13 takes 8 and the
  // BOOL at 21 takes 1, so the record is 22 bytes.
  EXPECT_EQ(Positions(schema), (std::vector<int>{0, 4, 13, 21}));
  EXPECT_EQ(schema.getDataSize(), 22u);
  ASSERT_EQ(schema.updateBitsLength(), 1);
  // Four fields need one update byte, and every bit of it starts set.
  EXPECT_EQ(schema.updateBits()[0], 0xFF);
}

TEST(FieldIndex, SetFieldReplacesAColumnAndRefusesUnknownTypes) {
  BaseFieldIndex schema;
  ASSERT_NE(schema.setFieldByType("a", FIELD_INT, 0), nullptr);
  ASSERT_NE(schema.setField("b", "INT", 1), nullptr);
  // Unknown type names and type codes return null and leave the schema unchanged, as the text
  // below confirms.
  EXPECT_EQ(schema.setField("c", "NOSUCH", 1), nullptr);
  EXPECT_EQ(schema.setFieldByType("c", 9, 1), nullptr);
  EXPECT_STREQ(schema.ToString().c_str(), "2:[a INT 4 0][b INT 4 0]");

  // Setting a column already in use replaces its field. The DOUBLE widens column 0 from 4 to 8
  // bytes, so column 1 moves to 8 and the size becomes 8 + 4 = 12.
  tFieldInfo* wide = schema.setFieldByType("a", FIELD_DOUBLE, 0);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(schema.getFieldInfoByCol(0), wide);
  EXPECT_EQ(Positions(schema), (std::vector<int>{0, 8}));
  EXPECT_EQ(schema.getDataSize(), 12u);
}

TEST(FieldIndex, EmptyColumnsTakeNoRoomAndSpoilTheForms) {
  CapturedLogs logs;
  BaseFieldIndex gaps;
  ASSERT_NE(gaps.setField("a", "INT", 0), nullptr);
  // Setting column 3 grows the count to 4 and leaves columns 1 and 2 null. Nulls take no bytes, so
  // "b" starts at 4, right after "a", and the size is 4 + 9 = 13.
  ASSERT_NE(gaps.setField("b", "STRING", 3), nullptr);
  EXPECT_EQ(gaps.getCount(), 4);
  EXPECT_EQ(gaps.getDataSize(), 13u);
  EXPECT_EQ(gaps.getFieldInfoByCol(3)->getPosition(), 4);
  EXPECT_EQ(gaps.getFieldInfoByCol(1), nullptr);
  // With a null column present, the text form is empty, saving fails and check answers false.
  EXPECT_STREQ(gaps.ToString().c_str(), "");
  Saved(gaps, false);
  EXPECT_FALSE(gaps.check());

  BaseFieldIndex dense;
  ASSERT_TRUE(dense.FullFromString("2:[x INT 4 0][y STRING 32 0]"));
  // The check code skips null columns, so this sparse INT, STRING schema matches a dense one with
  // the same types in the same order.
  EXPECT_EQ(gaps.getCheckCode(), dense.getCheckCode());
}

TEST(FieldIndex, UpdateBitsStartSetAndKeepTheirStateWhenGrowing) {
  BaseFieldIndex schema;
  ASSERT_TRUE(schema.FullFromString(Columns(8, "INT").c_str()));
  // Passing true clears the bit: isFieldBitClear(3) then holds, while its neighbour stays set.
  EXPECT_TRUE(schema.setFieldBit(3, true));
  EXPECT_TRUE(schema.isFieldBitClear(3));
  EXPECT_FALSE(schema.isFieldBitClear(2));
  // A column beyond the bits reads as clear, while setting a bit for column 8 or -1 is refused.
  EXPECT_TRUE(schema.isFieldBitClear(100));
  EXPECT_FALSE(schema.setFieldBit(8, true));
  EXPECT_FALSE(schema.setFieldBit(-1, true));

  // The ninth column needs a second byte. Growing keeps bit 3 clear in byte 0 (0xFF without 0x08
  // gives 0xF7) and starts the new byte fully set.
  ASSERT_NE(schema.setField("ninth", "INT", 8), nullptr);
  ASSERT_EQ(schema.updateBitsLength(), 2);
  EXPECT_EQ(schema.updateBits()[0], 0xF7);
  EXPECT_EQ(schema.updateBits()[1], 0xFF);
  // Passing false sets the bit again.
  EXPECT_TRUE(schema.setFieldBit(3, false));
  EXPECT_FALSE(schema.isFieldBitClear(3));
}

TEST(FieldIndex, LookupsByNameAndColumn) {
  CapturedLogs logs;
  BaseFieldIndex schema;
  ASSERT_TRUE(schema.FullFromString("2:[id INT 4 0][name STRING 32 0]"));
  EXPECT_EQ(schema.getFieldCol("name"), 1);
  // Name lookups are case-sensitive.
  EXPECT_EQ(schema.getFieldCol("Name"), -1);
  EXPECT_TRUE(schema.existField("id"));
  EXPECT_FALSE(schema.existField("ID"));
  EXPECT_EQ(schema.getFieldInfoByCol(-1), nullptr);
  EXPECT_EQ(schema.getFieldInfoByCol(2), nullptr);
  // Out-of-range column lookups return null without logging, whereas a missing name logs one
  // warning.
  EXPECT_TRUE(logs.normal().empty());
  EXPECT_EQ(schema.getFieldInfo("missing"), nullptr);
  EXPECT_THAT(logs.normal(),
              ElementsAre(AllOf(HasSubstr("[FieldIndex::getFieldInfo]"),
                                EndsWith("Warning: no exist field [missing] in current table"))));
}

TEST(FieldIndex, BinaryFormImage) {
  BaseFieldIndex schema;
  ASSERT_TRUE(schema.FullFromString("2:[id INT 4 258][s STRING 20 0]"));
  // Each entry is one type byte, a 16-bit name length, the name and 16-bit flags; a STRING entry
  // then adds its 32-bit maximum length.
  EXPECT_EQ(Saved(schema), (Bytes{2, 0,                                // count
                                  1, 2, 0, 'i', 'd', 2, 1,             // INT "id", flags 0x0102
                                  4, 1, 0, 's', 0, 0, 20, 0, 0, 0}));  // STRING "s", max 20
}

TEST(FieldIndex, BinaryFormRoundTrips) {
  BaseFieldIndex schema;
  ASSERT_TRUE(schema.FullFromString(
      "5:[id INT 4 1][name STRING 64 2][ratio DOUBLE 8 0][on BOOL 1 0][big UINT64 8 0]"));
  Bytes image = Saved(schema);
  // The saved image is read back through a TempDataBuffer over the same bytes, and the restored
  // schema must match in text, positions, size and check code.
  TempDataBuffer stream(image.data(), static_cast<int>(image.size()));
  BaseFieldIndex back;
  ASSERT_TRUE(back.restoreFromData(stream));
  EXPECT_STREQ(back.ToString().c_str(), schema.ToString().c_str());
  EXPECT_EQ(Positions(back), Positions(schema));
  EXPECT_EQ(back.getDataSize(), schema.getDataSize());
  EXPECT_EQ(back.getCheckCode(), schema.getCheckCode());
  EXPECT_TRUE(back.check());
}

TEST(FieldIndex, BinaryFormCutAnywhereAnswersFalse) {
  BaseFieldIndex schema;
  ASSERT_TRUE(schema.FullFromString("2:[id INT 4 258][name STRING 64 0]"));
  const Bytes image = Saved(schema);
  // Every cut inside an entry leaves a field whose entry failed to read: it must be freed.
  for (std::size_t cut = 0; cut < image.size(); ++cut) {
    // Each prefix of the image, from empty up to one byte short, must be refused.
    Bytes bytes(image.begin(), image.begin() + static_cast<long>(cut));
    TempDataBuffer stream(bytes.data(), static_cast<int>(cut));
    BaseFieldIndex back;
    EXPECT_FALSE(back.restoreFromData(stream)) << cut;
  }
}

// Field infos live in pooled memory, out of the leak checker's sight; the pool hands out the
// block freed last first, so a field info freed by the failed read is the next one made.
TEST(FieldIndex, FieldWhoseEntryFailsToReadIsFreed) {
  FieldTypeRegistry& registry = FieldTypeRegistry::Instance();
  // Makes and frees a field info so the pool's next handout is known; the read below must free its
  // field info too, so that the next NewFieldInfo returns this same block.
  tFieldInfo* probe = registry.NewFieldInfo(FIELD_INT);
  const void* freedBlock = probe;
  delete probe;

  // Count 1 and the INT type byte, with the name length and the rest of the entry absent.
  Bytes bytes = {1, 0, FIELD_INT};  // one INT column whose entry is missing
  TempDataBuffer stream(bytes.data(), static_cast<int>(bytes.size()));
  BaseFieldIndex schema;
  EXPECT_FALSE(schema.restoreFromData(stream));

  tFieldInfo* next = registry.NewFieldInfo(FIELD_INT);
  EXPECT_EQ(static_cast<const void*>(next), freedBlock);
  delete next;
}

TEST(FieldIndex, BinaryFormRefusals) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::string error;
  };
  const Case cases[] = {
      {"unregistered type", {1, 0, 9, 1, 0, 'a', 0, 0}, "读取错误:不存在字段类型[9]"},
      {"too many columns", {0x00, 0x80}, "Field count 32768 > 32767"},
  };
  for (const Case& c : cases) {
    CapturedLogs logs;
    Bytes bytes = c.bytes;
    TempDataBuffer stream(bytes.data(), static_cast<int>(bytes.size()));
    BaseFieldIndex schema;
    EXPECT_FALSE(schema.restoreFromData(stream)) << c.name;
    EXPECT_THAT(logs.errors(),
                ElementsAre(AllOf(HasSubstr("[FieldIndex::restoreFromData]"), EndsWith(c.error))))
        << c.name;
  }
}

TEST(FieldIndex, CheckCodeCoversTypesOnly) {
  BaseFieldIndex named;
  ASSERT_TRUE(named.FullFromString("2:[id INT 4 0][name STRING 32 0]"));
  BaseFieldIndex renamed;
  ASSERT_TRUE(renamed.FullFromString("2:[key INT 4 9][text STRING 64 3]"));
  BaseFieldIndex other;
  ASSERT_TRUE(other.FullFromString("2:[id STRING 32 0][name INT 4 0]"));

  // The code hashes the type codes joined by underscores, INT 1 and STRING 4 giving "1_4_". Names,
  // lengths and attributes are left out, but column order counts.
  EXPECT_EQ(named.getCheckCode(), TableTool::GenerateID("1_4_"));
  EXPECT_EQ(renamed.getCheckCode(), named.getCheckCode());
  EXPECT_NE(other.getCheckCode(), named.getCheckCode());
  EXPECT_TRUE(named.hasCheckCode());
  EXPECT_TRUE(named.checkCode(renamed.getCheckCode()));
  EXPECT_FALSE(named.checkCode(other.getCheckCode()));

  // A new column makes the cached code stale.
  ASSERT_NE(named.setField("more", "BOOL", 2), nullptr);
  // BOOL is type 5, and the next getCheckCode recomputes from "1_4_5_".
  EXPECT_EQ(named.getCheckCode(), TableTool::GenerateID("1_4_5_"));

  FieldIndex plain;
  // A plain FieldIndex has no code: it reports 0, and its checkCode accepts any value.
  EXPECT_FALSE(plain.hasCheckCode());
  EXPECT_EQ(plain.getCheckCode(), 0);
  EXPECT_TRUE(plain.checkCode(12345));
}

TEST(FieldIndex, OverlongCodeTextGivesCodeZero) {
  BaseFieldIndex schema;
  // 5121 copies of "1_" make 10242 characters, past the 1024 * 10 = 10240 limit, so the code is 0
  // and one error is logged.
  ASSERT_TRUE(schema.FullFromString(Columns(5121, "INT").c_str()));  // "1_" 5121 times
  CapturedLogs logs;
  EXPECT_EQ(schema.getCheckCode(), 0);
  EXPECT_THAT(logs.errors(), ElementsAre(AllOf(HasSubstr("[BaseFieldIndex::_generateCode]"),
                                               HasSubstr("字段哈希字符长度超过 1024 * 10 >1_1_"))));
}

// 8191 DOUBLE and 7 BYTE fields end at byte 65535, the last start a 16-bit position holds.
class SixteenBitPositions : public ::testing::Test {
 protected:
  void SetUp() override {
    // 8191 DOUBLE fields fill 8191 * 8 = 65528 bytes, and 7 BYTE fields bring the size to 65535.
    std::string text = std::to_string(kFull + 7) + ":";
    for (int i = 0; i < kFull; ++i) text += "[d" + std::to_string(i) + " DOUBLE 8 0]";
    for (int i = 0; i < 7; ++i) text += "[b" + std::to_string(i) + " BYTE 1 0]";
    ASSERT_TRUE(schema.FullFromString(text.c_str()));
    ASSERT_EQ(schema.getDataSize(), 65535u);
  }

  static constexpr int kFull = 8191;
  BaseFieldIndex schema;
};

TEST_F(SixteenBitPositions, AFieldMayStartAt65535) {
  // An INT starting at 65535 is still accepted and takes the size to 65539.
  tFieldInfo* last = schema.setField("last", "INT", kFull + 7);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->getPosition(), 65535);
  EXPECT_EQ(schema.getDataSize(), 65539u);
}

TEST_F(SixteenBitPositions, AFieldStartingAt65536IsRefused) {
  ASSERT_NE(schema.setField("last", "INT", kFull + 7), nullptr);
  CapturedLogs logs;
  // A field that would start at 65539 is refused and not named, though the count has already grown
  // by one column.
  EXPECT_EQ(schema.setField("past", "BYTE", kFull + 8), nullptr);
  EXPECT_EQ(schema.getCount(), kFull + 8);
  EXPECT_FALSE(schema.existField("past"));
  // Widening an early column would push the later ones past the limit.
  EXPECT_EQ(schema.setField("wide", "STRING", 0), nullptr);
  EXPECT_STREQ(schema.getFieldInfoByCol(0)->getName().c_str(), "d0");
  EXPECT_EQ(schema.getDataSize(), 65539u);
  EXPECT_THAT(logs.errors(), ElementsAre(HasSubstr("[FieldIndex::setField]"),
                                         HasSubstr("[FieldIndex::setField]")));
}

TEST_F(SixteenBitPositions, FormsThatOverflowAreRefused) {
  ASSERT_NE(schema.setField("last", "INT", kFull + 7), nullptr);
  const std::string text = schema.ToString().c_str();
  const Bytes image = Saved(schema);

  // One more field behind the last: 65539 is no 16-bit position.
  std::string longer = std::to_string(kFull + 9) + text.substr(text.find(':')) + "[x BYTE 1 0]";
  Bytes longerImage = image;
  longerImage[0] = static_cast<unsigned char>((kFull + 9) & 0xFF);
  longerImage[1] = static_cast<unsigned char>((kFull + 9) >> 8);
  longerImage.insert(longerImage.end(), {FIELD_BYTE, 1, 0, 'x', 0, 0});

  CapturedLogs logs;
  BaseFieldIndex fromText;
  EXPECT_FALSE(fromText.FullFromString(longer.c_str()));
  BaseFieldIndex fromData;
  TempDataBuffer stream(longerImage.data(), static_cast<int>(longerImage.size()));
  EXPECT_FALSE(fromData.restoreFromData(stream));
  // The text reader and the binary reader each refuse with the same message.
  EXPECT_THAT(logs.errors(), ElementsAre(EndsWith("would start at 65539 > 65535"),
                                         EndsWith("would start at 65539 > 65535")));
}

TEST(FieldIndex, ColumnsBeyond32767AreRefused) {
  CapturedLogs logs;
  BaseFieldIndex schema;
  // Columns run from 0 to 32766; 32767 and -1 are each refused with one error and no growth.
  EXPECT_EQ(schema.setFieldByType("a", FIELD_BOOL, 32767), nullptr);
  EXPECT_EQ(schema.setFieldByType("a", FIELD_BOOL, -1), nullptr);
  EXPECT_EQ(schema.getCount(), 0);
  EXPECT_EQ(logs.errors().size(), 2u);
  // The highest allowed column makes the count 32767, with every column below it null.
  tFieldInfo* last = schema.setFieldByType("a", FIELD_BOOL, 32766);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(schema.getCount(), 32767);
  EXPECT_EQ(schema.getFieldCol("a"), 32766);
}

// A SQL_DATA field holds nothing in the record: behind a one-byte field it lies where no
// whole key can be read, and reading it must not touch the bytes past the record.
TEST(FieldIndex, SqlFieldBehindAByteReadsNothingOutsideTheRecord) {
  BaseFieldIndex schema;
  // The SQL_DATA field takes no bytes, so the record is only the one byte of "flag", and blob's
  // position 1 is already the record's end.
  ASSERT_TRUE(schema.FullFromString("2:[flag BYTE 1 0][blob SQL_DATA 65535 0]"));
  EXPECT_EQ(Positions(schema), (std::vector<int>{0, 1}));
  ASSERT_EQ(schema.getDataSize(), 1u);

  auto record = std::make_unique<unsigned char[]>(schema.getDataSize());
  record[0] = 7;
  tFieldInfo* blob = schema.getFieldInfo("blob");
  CapturedLogs logs;
  Auto<DataStream> out;
  // The read fails with one error and leaves the stream unset rather than reading past the
  // one-byte record.
  EXPECT_FALSE(blob->get(record.get(), &out, typeid(Auto<DataStream>)));
  EXPECT_FALSE(out.valid());
  EXPECT_THAT(logs.errors(), ElementsAre(HasSubstr("at position 1 has no int record key")));
}

// Each death test runs in a fresh working folder, with the day's assertion file under Log/.
class FieldIndexDeathTest : public ::testing::Test {
 protected:
  // Switches into a temporary folder with a Log subfolder so that the assertion file, written
  // before the process stops, can be read back; the fixed clock sets the day in its name.
  FieldIndexDeathTest() : cwd_(dir_.path()) { std::filesystem::create_directory(dir_.file("Log")); }
  std::string assertLines() const {
    return testing_support::ReadFile(dir_.file("Log/assert_2021_07_05.log"));
  }

  testing_support::TempDir dir_;
  testing_support::ScopedWorkingDir cwd_;
  testing_support::FixedClock clock_{2021, 7, 5, 9, 5, 7};
};

TEST_F(FieldIndexDeathTest, ReadingAFormIntoANonEmptySchemaStopsTheProcess) {
  BaseFieldIndex schema;
  ASSERT_TRUE(schema.FullFromString("1:[a INT 4 0]"));
  // A second read into a schema that already has a column fails the emptiness assertion and ends
  // the process, in text and binary form alike.
  EXPECT_DEATH(schema.FullFromString("1:[b INT 4 0]"), "");
  Bytes image = Saved(schema);
  TempDataBuffer stream(image.data(), static_cast<int>(image.size()));
  EXPECT_DEATH(schema.restoreFromData(stream), "");
  const std::string lines = assertLines();
  // The assertion file gets the method tag, the asserted condition in brackets and the message,
  // once for each reader.
  const std::string report =
      "[mFieldVec.empty() && mFieldMap.empty()]>Must is new init state when restore from data\n";
  EXPECT_THAT(lines, HasSubstr("[FieldIndex::FullFromString]" + report));
  EXPECT_THAT(lines, HasSubstr("[FieldIndex::restoreFromData]" + report));
}

TEST(FieldIndex, CheckCodeCoversTheSubSchemaCode) {
  Auto<FieldIndex> schema = new BaseFieldIndex();
  schema->setFieldByType("id", FIELD_INT, 0);
  schema->setFieldByType("s", FIELD_STRING, 1);
  schema->setFieldByType("t", FIELD_TABLE, 2);
  const int plain = schema->getCheckCode();
  // TABLE is type 11, and before its sub-schema is set it adds only "11_".
  EXPECT_EQ(plain, TableTool::GenerateID("1_4_11_"));
  auto* field = dynamic_cast<DBTableFieldInfo*>(schema->getFieldInfoByCol(2));
  // Giving the table field a sub-schema and calling _updateInfo appends the sub-schema's own check
  // code and a "*" to the hashed text.
  field->setTypeParam(AString("5 1:[k INT 4 0]"));
  schema->_updateInfo();
  const std::string text = "1_4_11_" + std::to_string(field->getSubField()->getCheckCode()) + "*";
  EXPECT_EQ(schema->getCheckCode(), TableTool::GenerateID(text.c_str()));
}

TEST(FieldIndex, CheckAsksTableFieldsButTheirAnswerDoesNotDecide) {
  CapturedLogs logs;
  Auto<FieldIndex> schema = new BaseFieldIndex();
  // Reading succeeds even though the table field logs that its sub-table is empty, and the length
  // 10 from the text is kept.
  EXPECT_TRUE(schema->FullFromString("2:[id INT 4 0][t TABLE 10 0]"));
  EXPECT_THAT(logs.errors(), ElementsAre(HasSubstr("子表格字段t为空")));
  EXPECT_EQ(dynamic_cast<DBTableFieldInfo*>(schema->getFieldInfoByCol(1))->getMaxLength(), 10);
}

}  // namespace
