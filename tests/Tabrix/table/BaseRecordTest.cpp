/*
 * Exercises BaseRecord on schemas from MakeSchema and TableHolder: typed and generic writes,
 * lookups by column and by name, the bracketed text form and how it reads back, binary images
 * (full, selected, listed and array form), restore from per-column buffers, copying into NiceData,
 * and sub-table columns. Every test builds its own schema and record. Case tables that write make
 * a fresh record per case, so one case's write can't leak into the next. CapturedLogs collects the
 * error lines logged while it is alive, and the tests check their count and text.
 */
#include "Tabrix/table/BaseRecord.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tabrix/core/ByteBuffer.h"
#include "Tabrix/core/DataBuffer.h"
#include "Tabrix/model/FieldInfo.h"
#include "Tabrix/nicedata/NiceData.h"
#include "Tabrix/table/DBTableFieldInfo.h"
#include "tests/Tabrix/table/RecordFixtures.h"
#include "tests/support/Bytes.h"
#include "tests/support/CaptureLog.h"

namespace {

using testing::HasSubstr;
using namespace testing_support;

// Both values are non-zero, so an enum write can be told apart from the initial zero; Colour also
// serves as a type that no column holds.
enum Colour { kRed = 3, kBlue = 9 };
// A short-based scoped enum whose value is beyond a byte but inside a short, so writing it into
// SHORT must keep the full 300.
enum class Size : short { kLarge = 300 };

// Reads a column as text through the handle's indexing; the tests compare values in this form,
// which is why floats show six decimals.
std::string Text(const Auto<BaseRecord>& record, int col) { return record[col].c_str(); }

// One column of every scalar type, key first.
Auto<FieldIndex> AllScalars() {
  // The order fixes the column numbers used below: 0 is id and 8 is cs, so column 9 is one past
  // the end.
  return MakeSchema({{"id", FIELD_INT},
                     {"f", FIELD_FLOAT},
                     {"d", FIELD_DOUBLE},
                     {"s", FIELD_STRING},
                     {"b", FIELD_BOOL},
                     {"u8", FIELD_BYTE},
                     {"i16", FIELD_SHORT},
                     {"u64", FIELD_UINT64},
                     {"cs", FIELD_CHAR_STRING}});
}

TEST(BaseRecord, NewBlockHoldsInitialValues) {
  Auto<FieldIndex> schema = AllScalars();
  Auto<BaseRecord> record = MakeRecord(schema);
  ASSERT_NE(record->getRecordData(), nullptr);
  EXPECT_EQ(record->getFieldCount(), 9);
  // String columns also convert to int 0 on a fresh record.
  for (int col = 0; col < 9; ++col) EXPECT_EQ(static_cast<int>(record[col]), 0) << col;
  EXPECT_EQ(Text(record, 3), "");
  EXPECT_EQ(Text(record, 8), "");
}

TEST(BaseRecord, TypedWritesConvertThroughTheColumnsFieldInfo) {
  Auto<FieldIndex> schema = AllScalars();
  struct Case {
    const char* name;
    bool (*write)(BaseRecord&);
    int col;
    const char* text;
  };
  // Worked numbers: -1 into UINT64 reads back as 2^64-1; (1<<40)+5 into INT keeps only the low 32
  // bits, leaving 5; 70000 into SHORT keeps the low 16 bits, 70000-65536 = 4464; "TRUE" into BOOL
  // reads back as 1.
  const Case cases[] = {
      {"int into INT", [](BaseRecord& r) { return r.set(0, -7); }, 0, "-7"},
      {"int -1 widens into UINT64", [](BaseRecord& r) { return r.set(7, -1); }, 7,
       "18446744073709551615"},
      {"64-bit keeps INT's low bits", [](BaseRecord& r) { return r.set(0, (1ll << 40) + 5); }, 0,
       "5"},
      {"unsigned 64-bit", [](BaseRecord& r) { return r.set(7, 1ull << 63); }, 7,
       "9223372036854775808"},
      {"float into FLOAT", [](BaseRecord& r) { return r.set(1, 2.5f); }, 1, "2.500000"},
      {"text into INT", [](BaseRecord& r) { return r.set(0, "42"); }, 0, "42"},
      {"AString into STRING", [](BaseRecord& r) { return r.set(3, AString("abc")); }, 3, "abc"},
      {"text into BOOL", [](BaseRecord& r) { return r.set(4, "TRUE"); }, 4, "1"},
      {"int into SHORT", [](BaseRecord& r) { return r.set(6, 70000); }, 6, "4464"},
      {"text into CHARSTRING", [](BaseRecord& r) { return r.set(8, "xyz"); }, 8, "xyz"},
      {"enumeration into INT", [](BaseRecord& r) { return r.set(0, kBlue); }, 0, "9"},
      {"enumeration into SHORT", [](BaseRecord& r) { return r.set(6, Size::kLarge); }, 6, "300"},
      {"generic of the field's type",
       [](BaseRecord& r) {
         // The generic write is taken only because the typeid given, double, is the type of column
         // 2, which is DOUBLE.
         const double v = 1.5;
         return r.set(2, &v, typeid(double));
       },
       2, "1.500000"},
  };
  for (const Case& c : cases) {
    Auto<BaseRecord> record = MakeRecord(schema);
    // getPtr yields the record itself, so the case's BaseRecord& parameter binds to it.
    EXPECT_TRUE(c.write(*record.getPtr())) << c.name;
    EXPECT_EQ(Text(record, c.col), c.text) << c.name;
  }
}

TEST(BaseRecord, GenericWriteOfAnotherTypeIsRefused) {
  Auto<FieldIndex> schema = AllScalars();
  Auto<BaseRecord> record = MakeRecord(schema);
  const double v = 1.5;
  // A typed set would convert the double, but the generic path refuses any typeid that differs
  // from the column's type.
  EXPECT_FALSE(record->set(0, &v, typeid(double)));
  const Colour colour = kRed;
  EXPECT_FALSE(record->set(3, &colour, typeid(Colour)));
  // The refused write left column 0 at its initial value.
  EXPECT_EQ(static_cast<int>(record[0]), 0);
}

TEST(BaseRecord, WritesAndReadsOfAMissingColumnAreErrorLines) {
  Auto<FieldIndex> schema = AllScalars();
  Auto<BaseRecord> record = MakeRecord(schema);
  struct Case {
    const char* name;
    bool (*call)(BaseRecord&);
    // The bracketed number that each entry point puts in the tag of its error line.
    int line;
  };
  const Case cases[] = {
      {"64-bit", [](BaseRecord& r) { return r.set(9, 1); }, 120},
      {"float", [](BaseRecord& r) { return r.set(9, 1.0f); }, 132},
      {"text", [](BaseRecord& r) { return r.set(9, "1"); }, 144},
      {"AString", [](BaseRecord& r) { return r.set(9, AString("1")); }, 156},
      {"generic",
       [](BaseRecord& r) {
         const int v = 1;
         // A negative column counts as missing, the same as 9, one past the end.
         return r.set(-1, &v, typeid(int));
       },
       176},
      {"get",
       [](BaseRecord& r) {
         int v = 0;
         // Reads fail the same way: 12 is past the end, so get returns false and logs.
         return r.get(12, v);
       },
       232},
  };
  for (const Case& c : cases) {
    // A new capture per case, so each case sees only the error its own call logged.
    CapturedLogs logs;
    EXPECT_FALSE(c.call(*record.getPtr())) << c.name;
    ASSERT_EQ(logs.errors().size(), 1u) << c.name;
    EXPECT_THAT(logs.errors()[0], HasSubstr("[Tabrix/BaseRecord]>[" + std::to_string(c.line) + "]"))
        << c.name;
    EXPECT_THAT(logs.errors()[0], HasSubstr("字段信息不存在")) << c.name;
  }
}

TEST(BaseRecord, NameLookupOfAMissingFieldIsMinusOneAndAnEmptyAccessor) {
  Auto<FieldIndex> schema = AllScalars();
  Auto<BaseRecord> record = MakeRecord(schema);
  CapturedLogs logs;
  // A name that exists gives its column and logs nothing, so only the "nope" lookup accounts for
  // the single error.
  EXPECT_EQ(record->getFieldCol("s"), 3);
  EXPECT_EQ(record->getFieldCol("nope"), -1);
  ASSERT_EQ(logs.errors().size(), 1u);
  EXPECT_THAT(logs.errors()[0], HasSubstr("[642], [BaseRecord::getFieldCol]"));
  EXPECT_THAT(logs.errors()[0], HasSubstr("No exist field [nope], at table>[Unknow]"));
  // An unknown name gives an empty accessor instead of failing outright.
  EXPECT_TRUE(record->_getData("nope").empty());
  record->set(3, "v");
  EXPECT_STREQ(record->_getData("s").c_str(), "v");
}

TEST(BaseRecord, HandleIndexedByNameReadsThatColumn) {
  Auto<FieldIndex> schema = AllScalars();
  Auto<BaseRecord> record = MakeRecord(schema);
  record->set(3, "CHINA");
  record->set(0, 12);
  // Indexing the handle by name reads the same column as indexing by number.
  EXPECT_STREQ(record["s"].c_str(), "CHINA");
  EXPECT_EQ(static_cast<int>(record["id"]), 12);
}

TEST(BaseRecord, InitDataReleasesAndInitNewDataStartsOver) {
  Auto<FieldIndex> schema = AllScalars();
  Auto<BaseRecord> record = MakeRecord(schema);
  record->set(0, 5);
  // The long text makes InitData clear a value that does not fit the inline room.
  record->set(3, "a text longer than the inline room");
  record->InitData();
  EXPECT_EQ(static_cast<int>(record[0]), 0);
  EXPECT_EQ(Text(record, 3), "");
  record->set(3, "again");
  record->InitData();
  // InitNewData after InitData starts the record over, so the string written before reads as empty
  // again.
  record->InitNewData();
  EXPECT_EQ(Text(record, 3), "");
}

TEST(BaseRecord, TextFormWritesBracketedValues) {
  Auto<FieldIndex> schema = MakeSchema({{"id", FIELD_INT}, {"v", FIELD_STRING}});
  Auto<BaseRecord> record = MakeRecord(schema);
  record->set(0, 7);
  // The value holds a ']' to show that ToString writes values inside brackets without escaping
  // them.
  record->set(1, "a]c");
  const std::string code = std::to_string(schema->getCheckCode());
  struct Case {
    bool withKey;
    bool withCode;
    std::string text;
  };
  // withKey adds the key block "[7]"; withCode puts the schema's check code and a colon in front
  // of the blocks.
  const Case cases[] = {
      {true, false, "[7][a]c]"},
      {false, false, "[a]c]"},
      {true, true, code + ":[7][a]c]"},
  };
  for (const Case& c : cases) {
    // out starts as "old" to show that ToString appends to what the string already holds.
    AString out("old");
    EXPECT_TRUE(record->ToString(out, c.withKey, c.withCode));
    EXPECT_EQ(out.c_str(), "old" + c.text);
  }
}

TEST(BaseRecord, TextFormIsReadBackIntoTheColumnsAfterTheKey) {
  Auto<FieldIndex> schema = MakeSchema({{"id", FIELD_INT}, {"a", FIELD_STRING}, {"b", FIELD_INT}});
  const std::string code = std::to_string(schema->getCheckCode());
  struct Case {
    const char* name;
    std::string text;
    bool skipKey;
    bool checkCode;
    bool result;
    const char* a;
    const char* b;
  };
  // skipKey drops the first block; nested brackets stay whole as long as they balance, as in
  // "p[q]r"; text after the last needed block is ignored; an empty or missing block fails, but
  // columns read before it keep their new values.
  const Case cases[] = {
      {"two blocks", "[x][5]", false, false, true, "x", "5"},
      {"key block skipped", "[k][x][5]", true, false, true, "x", "5"},
      {"text after the blocks ignored", "[x][5] tail [y]", false, false, true, "x", "5"},
      {"nested block", "[p[q]r][5]", false, false, true, "p[q]r", "5"},
      {"empty block stops after earlier columns", "[x][]", false, false, false, "x", "0"},
      {"missing block", "[x]", false, false, false, "x", "0"},
      {"matching code", code + ":[x][5]", false, true, true, "x", "5"},
  };
  for (const Case& c : cases) {
    Auto<BaseRecord> record = MakeRecord(schema);
    // The key is set to 99 first, so each case also shows that FullFromString never writes column
    // 0.
    record->set(0, 99);
    EXPECT_EQ(record->FullFromString(c.text.c_str(), c.skipKey, c.checkCode), c.result) << c.name;
    EXPECT_EQ(Text(record, 0), "99") << c.name;
    EXPECT_EQ(Text(record, 1), c.a) << c.name;
    EXPECT_EQ(Text(record, 2), c.b) << c.name;
  }
}

TEST(BaseRecord, TextFormWithoutCodeFailsTheCodeCheck) {
  Auto<FieldIndex> schema = MakeSchema({{"id", FIELD_INT}, {"a", FIELD_STRING}});
  Auto<BaseRecord> record = MakeRecord(schema);
  CapturedLogs logs;
  // The code check is asked for, but the text has no "code:" prefix, so the code read is empty and
  // differs from the schema's code.
  EXPECT_FALSE(record->FullFromString("[x]", false, true));
  ASSERT_EQ(logs.errors().size(), 1u);
  EXPECT_THAT(
      logs.errors()[0],
      HasSubstr("[459], [BaseRecord::FullFromString]\r\n   X: 字段校验失败> data [] != now [" +
                std::to_string(schema->getCheckCode()) + "]"));
  // A failed code check writes no column.
  EXPECT_EQ(Text(record, 1), "");
}

TEST(BaseRecord, ArrayImageCarriesTypesAndChosenValues) {
  Auto<FieldIndex> schema =
      MakeSchema({{"id", FIELD_INT}, {"name", FIELD_STRING}, {"flag", FIELD_BOOL}});
  Auto<BaseRecord> record = MakeRecord(schema);
  // Every byte of the int is distinct, so the expected id cell pins down how the int is laid out.
  record->set(0, 0x01020304);
  record->set(1, "ab");
  record->set(2, 1);
  FieldNameSet all;
  // The names are not in column order, yet "include every name" gives the same image as "every
  // column", so the image follows column order, not the set's order.
  all.push_back("flag");
  all.push_back("id");
  all.push_back("name");
  FieldNameSet onlyName;
  onlyName.push_back("name");
  // The expected image is a column count, then one cell per column. A single zero byte stands in
  // place of each column left out, so the count and the positions don't change.
  const std::string count("\x03\x00", 2);
  const std::string id = std::string("\x01\x04\x03\x02\x01", 5);
  const std::string name = std::string(
      "\x04\x02\x00"
      "ab",
      5);
  const std::string flag = std::string("\x05\x01", 2);
  const std::string none(1, '\0');
  struct Case {
    const char* name;
    const FieldNameSet* include;
    const FieldNameSet* exclude;
    std::string bytes;
  };
  const Case cases[] = {
      {"every column", nullptr, nullptr, count + id + name + flag},
      {"include", &onlyName, nullptr, count + none + name + none},
      {"exclude", nullptr, &onlyName, count + id + none + flag},
      {"exclude every name", nullptr, &all, count + none + none + none},
      {"include every name", &all, nullptr, count + id + name + flag},
  };
  for (const Case& c : cases) {
    DataBuffer out;
    EXPECT_TRUE(record->SaveToArrayData(&out, c.include, c.exclude)) << c.name;
    EXPECT_EQ(Bytes(out), c.bytes) << c.name;
  }
  // The image reads back as an array of value cells.
  DataBuffer image;
  // With only "name" included, the other two cells are placeholders, but the image still reads
  // back as three cells.
  record->SaveToArrayData(&image, &onlyName, nullptr);
  image.seek(0);
  ArrayNiceData cells;
  ASSERT_TRUE(cells.restore(image));
  EXPECT_EQ(cells.count(), 3);
  EXPECT_STREQ(cells[1].c_str(), "ab");
  // Cell 0, the excluded id, reads back empty, and cell 1 holds the name text.
  EXPECT_TRUE(cells[0].empty());
}

TEST(BaseRecord, ValuesAreCopiedIntoNiceDataByFieldName) {
  Auto<FieldIndex> schema =
      MakeSchema({{"id", FIELD_INT}, {"name", FIELD_STRING}, {"rate", FIELD_FLOAT}});
  Auto<BaseRecord> record = MakeRecord(schema);
  record->set(0, 7);
  record->set(1, "abc");
  record->set(2, 0.5f);
  // Without an argument a new NiceData is made, holding exactly the three columns under their
  // field names.
  Auto<tNiceData> made = record->ToNiceData();
  Auto<tNiceData> given = new NiceData();
  // The given object already holds "other", and copying keeps it, so it ends with four entries.
  given->set("other", 1);
  EXPECT_TRUE(record->ToNiceData(given));
  for (const Auto<tNiceData>& nice : {made, given}) {
    ASSERT_TRUE(nice.valid());
    EXPECT_EQ(static_cast<int>(nice->_getData("id")), 7);
    EXPECT_STREQ(nice->_getData("name").c_str(), "abc");
    EXPECT_EQ(static_cast<float>(nice->_getData("rate")), 0.5f);
  }
  EXPECT_EQ(made->count(), 3);
  EXPECT_EQ(given->count(), 4);
  Auto<tNiceData> none;
  // An empty handle has nowhere to copy to, so the call fails.
  EXPECT_FALSE(record->ToNiceData(none));
}

TEST(BaseRecord, EveryScalarTypeSurvivesSaveAndRestore) {
  Auto<FieldIndex> schema = AllScalars();
  Auto<BaseRecord> source = MakeRecord(schema);
  source->set(0, -123456);
  source->set(1, -2.25f);
  // The double is written from text, so the round trip also covers text conversion into DOUBLE.
  source->set(2, "1048576.5");
  source->set(3, "text of the record");
  source->set(4, true);
  // 200 fits an unsigned byte and -30000 fits a short, so no value is cut and source and copy must
  // match exactly.
  source->set(5, 200);
  source->set(6, -30000);
  source->set(7, 0xFEDCBA9876543210ull);
  source->set(8, "chars");
  DataBuffer image;
  ASSERT_TRUE(source->saveData(&image));
  image.seek(0);
  Auto<BaseRecord> copy = MakeRecord(schema);
  ASSERT_TRUE(copy->restoreData(&image));
  // Restore reads exactly what saveData wrote, leaving the position at the end of the data.
  EXPECT_EQ(image.tell(), image.dataSize());
  for (int col = 0; col < 9; ++col) EXPECT_EQ(Text(copy, col), Text(source, col)) << col;
}

TEST(BaseRecord, TruncatedImageFailsAndKeepsWhatWasRead) {
  Auto<FieldIndex> schema = MakeSchema({{"id", FIELD_INT}, {"v", FIELD_STRING}});
  Auto<BaseRecord> source = MakeRecord(schema);
  source->set(0, 4);
  source->set(1, "value");
  DataBuffer image;
  source->saveData(&image);
  // Dropping the last byte cuts off the end of the string, so reading column v fails.
  image.setDataSize(image.dataSize() - 1);
  image.seek(0);
  Auto<BaseRecord> copy = MakeRecord(schema);
  CapturedLogs logs;
  EXPECT_FALSE(copy->restoreData(&image));
  // The key was read before the failure and stays in the copy.
  EXPECT_EQ(static_cast<int>(copy[0]), 4);
  ASSERT_EQ(logs.errors().size(), 1u);
  EXPECT_THAT(logs.errors()[0],
              HasSubstr("[305], [BaseRecord::restoreData]\r\n   X: 记录数据恢复失败"));
}

TEST(BaseRecord, SelectedAndListedFieldsAreSavedAndRestored) {
  Auto<FieldIndex> schema = MakeSchema({{"id", FIELD_INT}, {"a", FIELD_SHORT}, {"b", FIELD_BYTE}});
  Auto<BaseRecord> record = MakeRecord(schema);
  record->set(0, 1);
  record->set(1, 2);
  record->set(2, 3);

  ByteBuffer skip(1);
  // Bit 1 marks column a as skipped, so only id and b end up in the five bytes.
  skip.setBit(1);
  DataBuffer selected;
  EXPECT_TRUE(record->SaveSelectData(&selected, skip));
  EXPECT_EQ(Bytes(selected), std::string("\x01\x00\x00\x00\x03", 5));

  FieldInfoList listed;
  // Only column 2 is listed, yet the image matches the selected save above, so the key is written
  // along with the listed field.
  listed.insert(2, schema->getFieldInfoByCol(2));
  DataBuffer fields;
  EXPECT_TRUE(record->saveFieldData(&fields, listed));
  EXPECT_EQ(Bytes(fields), std::string("\x01\x00\x00\x00\x03", 5));
  fields.seek(0);
  Auto<BaseRecord> copy = MakeRecord(schema);
  EXPECT_TRUE(copy->restoreFieldData(&fields, listed));
  EXPECT_EQ(Text(copy, 0), "1");
  // Column a was not listed, so it keeps its initial 0.
  EXPECT_EQ(Text(copy, 1), "0");
  EXPECT_EQ(Text(copy, 2), "3");
  // The buffer is already used up, so a second restore from it fails.
  EXPECT_FALSE(copy->restoreFieldData(&fields, listed));
}

// Makes one DataBuffer per cell, holding a copy of that cell's bytes.
Array<Auto<DataBuffer>> Buffers(const std::vector<std::string>& cells) {
  Array<Auto<DataBuffer>> buffers;
  for (const std::string& cell : cells) {
    auto* buffer = new DataBuffer();
    buffer->set(cell.data(), static_cast<int>(cell.size()));
    buffers.push_back(Auto<DataBuffer>(buffer));
  }
  return buffers;
}

TEST(BaseRecord, ColumnBuffersFillTheRecordAsText) {
  Auto<FieldIndex> schema =
      MakeSchema({{"id", FIELD_INT}, {"name", FIELD_STRING}, {"rate", FIELD_FLOAT}});
  Auto<BaseRecord> record = MakeRecord(schema);
  Array<Auto<DataBuffer>> buffers = Buffers({"17", "Alice", "0.5"});
  // Moving the name buffer's position does not matter: the whole "Alice" is read back, so the read
  // starts at the front of the data.
  buffers[1]->seek(3);
  EXPECT_TRUE(record->restoreData(buffers));
  EXPECT_EQ(Text(record, 0), "17");
  EXPECT_EQ(Text(record, 1), "Alice");
  EXPECT_EQ(Text(record, 2), "0.500000");
}

TEST(BaseRecord, ColumnBufferWithoutTerminatorIsReadToItsSizeOnly) {
  Auto<FieldIndex> schema = MakeSchema({{"id", FIELD_INT}, {"name", FIELD_STRING}});
  Auto<BaseRecord> record = MakeRecord(schema);
  // The bytes sit at the start of a larger, non-terminated area: only the data size counts.
  Array<Auto<DataBuffer>> buffers = Buffers({"5", "abcdefgh"});
  // Shrinking the data size to 3 leaves the rest of the bytes in place, but the read stops at the
  // size and gives "abc".
  buffers[1]->setDataSize(3);
  EXPECT_TRUE(record->restoreData(buffers));
  EXPECT_EQ(Text(record, 1), "abc");
}

TEST(BaseRecord, FewerColumnBuffersChangeNothing) {
  Auto<FieldIndex> schema = MakeSchema({{"id", FIELD_INT}, {"name", FIELD_STRING}});
  Auto<BaseRecord> record = MakeRecord(schema);
  record->set(0, 8);
  Array<Auto<DataBuffer>> buffers = Buffers({"5"});
  // One buffer for two columns fails before anything is written, so the key keeps 8.
  EXPECT_FALSE(record->restoreData(buffers));
  EXPECT_EQ(Text(record, 0), "8");
}

TEST(BaseRecord, ColumnBuffersFillStreamAndNiceDataColumns) {
  Auto<FieldIndex> schema =
      MakeSchema({{"id", FIELD_INT}, {"blob", FIELD_DATA}, {"nice", FIELD_NICEDATA}});
  Auto<BaseRecord> record = MakeRecord(schema);
  // The zero byte in the middle shows that a DATA column keeps all nine bytes instead of stopping
  // as text would.
  const std::string raw("raw\0bytes", 9);
  const std::string niceForm(
      "\x01\x01\x00"
      "a\x01\x01\x00\x00\x00",
      9);
  Array<Auto<DataBuffer>> buffers = Buffers({"5", raw, niceForm});
  EXPECT_TRUE(record->restoreData(buffers));
  Auto<DataStream> blob;
  ASSERT_TRUE(record->get(1, blob));
  ASSERT_TRUE(blob.valid());
  // The column holds its own stream, not the buffer that was passed in.
  EXPECT_NE(blob.getPtr(), buffers[1].getPtr());
  EXPECT_EQ(std::string(blob->data(), static_cast<std::size_t>(blob->dataSize())), raw);
  Auto<tNiceData> nice = record->getNice(2);
  ASSERT_TRUE(nice.valid());
  EXPECT_EQ(static_cast<int>(nice->_getData("a")), 1);

  // A nice data that does not read back is emptied.
  CapturedLogs logs;
  // A cut-off NiceData form makes the restore fail and log once for that column.
  Array<Auto<DataBuffer>> broken = Buffers({"5", raw, "\x01\x01"});
  EXPECT_FALSE(record->restoreData(broken));
  // The column keeps the NiceData object it already held, but it is now empty.
  EXPECT_EQ(record->getNice(2).getPtr(), nice.getPtr());
  EXPECT_EQ(nice->count(), 0);
  EXPECT_THAT(logs.errors(),
              testing::ElementsAre(HasSubstr("[353], [BaseRecord::restoreData]\r\n   X: "
                                             "记录子表恢复还原> 字段[nice] table [Unknow]")));
}

TEST(BaseRecord, GetNiceAnswersWhatTheColumnHoldsAndMakesNothing) {
  Auto<FieldIndex> schema = MakeSchema({{"id", FIELD_INT}, {"nice", FIELD_NICEDATA}});
  Auto<BaseRecord> record = MakeRecord(schema);
  EXPECT_FALSE(record->getNice(1).valid());
  // Asking twice still gives nothing, so getNice never creates a NiceData for an empty column.
  EXPECT_FALSE(record->getNice(1).valid());
  Auto<tNiceData> nice = new NiceData();
  // The generic write takes the handle when the typeid names Auto<tNiceData>.
  ASSERT_TRUE(record->set(1, &nice, typeid(Auto<tNiceData>)));
  EXPECT_EQ(record->getNice(1).getPtr(), nice.getPtr());
  // A column that is not a NICEDATA column gives an empty handle.
  EXPECT_FALSE(record->getNice(0).valid());
}

TEST(BaseRecord, NoColumnHoldsASubTableHere) {
  Auto<FieldIndex> schema = MakeSchema({{"id", FIELD_INT}, {"name", FIELD_STRING}});
  Auto<BaseRecord> record = MakeRecord(schema);
  // Non-table columns and column 5, past the end, all give null.
  for (int col : {0, 1, 5}) {
    EXPECT_EQ(record->CreateSubTable(col), nullptr) << col;
    EXPECT_EQ(record->GetSubTable(col), nullptr) << col;
  }
  // A record made on its own belongs to no table, so removing it fails and its key data is empty.
  EXPECT_EQ(record->GetTable(), nullptr);
  EXPECT_FALSE(record->RemoveFromTable());
  EXPECT_TRUE(record->getKeyData().empty());
}

TEST(BaseRecord, TableColumnsHandOutTheirSubTable) {
  Auto<FieldIndex> schema = TableHolder();
  Auto<BaseRecord> record = MakeRecord(schema);
  tBaseTable* made = record->GetSubTable(1);
  ASSERT_NE(made, nullptr);
  // A second GetSubTable hands back the table it made the first time.
  EXPECT_EQ(record->GetSubTable(1), made);
  EXPECT_EQ(record->getFieldTable(1), made);
  EXPECT_EQ(made->GetField().getPtr(),
            dynamic_cast<DBTableFieldInfo*>(schema->getFieldInfoByCol(1))->getSubField().getPtr());
  // CreateSubTable replaces the column's table, and getFieldTable then returns the new one.
  tBaseTable* fresh = record->CreateSubTable(1);
  EXPECT_NE(fresh, made);
  EXPECT_EQ(record->getFieldTable(1), fresh);

  Auto<FieldIndex> keyed = MakeSchema({{"t", FIELD_TABLE}, {"u", FIELD_TABLE}});
  Auto<BaseRecord> keyRecord = MakeRecord(keyed);
  // Column 0 is the key, so a table type there never gets a sub-table, while column 1 does.
  EXPECT_EQ(keyRecord->CreateSubTable(0), nullptr);
  EXPECT_EQ(keyRecord->GetSubTable(0), nullptr);
  EXPECT_NE(keyRecord->GetSubTable(1), nullptr);
}

TEST(BaseRecord, ColumnBufferFillsTheSubTable) {
  Auto<FieldIndex> schema = TableHolder();
  tFieldInfo* field = schema->getFieldInfoByCol(1);
  Auto<BaseRecord> source = MakeRecord(schema);
  // The column is filled through its field's text form, then SaveDataToDB turns the sub-table into
  // the bytes a column buffer carries.
  field->set(source->getRecordData(), "{[1][a]}{[2][b]}");
  DataBuffer column;
  ASSERT_TRUE(field->SaveDataToDB(source->getFieldTable(1), column));

  Auto<BaseRecord> record = MakeRecord(schema);
  Array<Auto<DataBuffer>> buffers =
      Buffers({"4", std::string(column.data(), static_cast<std::size_t>(column.dataSize()))});
  EXPECT_TRUE(record->restoreData(buffers));
  EXPECT_EQ(Text(record, 0), "4");
  // The sub-table written back as text matches what the source was given.
  EXPECT_EQ(Text(record, 1), "{[1][a]}{[2][b]}");

  CapturedLogs logs;
  // Bytes that are not a valid sub-table form make the restore fail and log an error.
  Array<Auto<DataBuffer>> broken = Buffers({"4", "\x01\x02\x03\x04"});
  EXPECT_FALSE(record->restoreData(broken));
  EXPECT_THAT(logs.errors(), testing::Contains(testing::AllOf(
                                 HasSubstr("[BaseRecord::restoreData]"),
                                 HasSubstr("Sub table t restore DB fail, table Unknow"))));
  // After the failed restore, the sub-table still holds the rows from the earlier good restore.
  EXPECT_EQ(Text(record, 1), "{[1][a]}{[2][b]}");
}

}  // namespace
