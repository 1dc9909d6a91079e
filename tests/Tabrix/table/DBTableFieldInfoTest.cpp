/*
 * Tests DBTableFieldInfo, a field whose value is a whole sub-table, and its ExDBTableFieldInfo
 * variant, whose sub-table holds records of a separate backing table. A type parameter carries a
 * maximum count and optional sub-schema text, and sets both. The field reads and writes its value
 * as bracketed record text, as a record value, and as a column form. The record value is a
 * presence byte, the sub-schema's check code and a table image. It also writes a schema entry that
 * carries the count and the sub-schema. The Ex variant writes its column as a list of sub-table
 * keys and resolves them against the backing table. Fixtures from RecordFixtures put the field at
 * column 1 of a holder schema.
 */
#include "Tabrix/table/DBTableFieldInfo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tabrix/core/DataBuffer.h"
#include "Tabrix/model/ExtFieldInfo.h"
#include "Tabrix/table/BaseRecord.h"
#include "Tabrix/table/FieldSubTable.h"
#include "Tabrix/table/MemoryTableFieldIndex.h"
#include "Tabrix/table/RecordIndex.h"
#include "tests/Tabrix/table/RecordFixtures.h"
#include "tests/support/Bytes.h"
#include "tests/support/CaptureLog.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using namespace testing_support;

constexpr const char* kTripleParam = "10 3:[k INT 4 0][a STRING 32 0][b STRING 32 0]";

// The holder schema keeps the table field at column 1; the cast yields that field as a
// DBTableFieldInfo.
DBTableFieldInfo& TableField(const Auto<FieldIndex>& schema) {
  return *dynamic_cast<DBTableFieldInfo*>(schema->getFieldInfoByCol(1));
}

// Reads a column through its field info; the EXPECT fails the test when the field cannot give
// text.
std::string Text(const Auto<BaseRecord>& record, int col = 1) {
  AString text;
  EXPECT_TRUE(record->getFieldInfo(col)->get(record->getRecordData(), text));
  return text.c_str();
}

bool SetText(const Auto<BaseRecord>& record, const char* text) {
  return record->getFieldInfo(1)->set(record->getRecordData(), text);
}

// A backing table id INT (or UINT64), v STRING with records under the given keys.
Auto<tBaseTable> BackingTable(std::initializer_list<int> keys, int keyType = FIELD_INT) {
  Auto<tBaseTable> table = NewSkipTable(false);
  table->AppendField("id", keyType);
  table->AppendField("v", FIELD_STRING);
  for (int key : keys) table->CreateRecord(key, false)->set(1, "backing");
  return table;
}

// Lists the column 0 values in iterator order, each followed by a space, so "7 9 " means two
// records.
std::string Keys(tBaseTable& table) {
  std::string keys;
  for (Auto<RecordIt> it = table.GetRecordIt(); it->Have(); it->Next())
    keys += std::string(it->Record()[0].string().c_str()) + " ";
  return keys;
}

TEST(DBTableFieldInfo, TypeParameterSetsCountAndSubSchema) {
  struct Case {
    const char* param;
    int maxCount;
    const char* answer;  // getTypeParam afterwards
  };
  // A count that is missing, zero or negative falls back to 65535. The reported parameter rebuilds
  // the sub-schema text, so the INT size 99 comes back as 4. Save size is the count plus 4, e.g.
  // 100 + 4 = 104.
  const Case cases[] = {
      {"", 0xFFFF, "65535"},
      {"100", 100, "100"},
      {"0", 0xFFFF, "65535"},
      {"-5", 0xFFFF, "65535"},
      {"5 1:[k INT 4 0]", 5, "5 1:[k INT 4 0]"},
      {"0 1:[k INT 4 0]", 0xFFFF, "65535 1:[k INT 4 0]"},
      {"7 1:[k INT 99 3]", 7, "7 1:[k INT 4 3]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param);
    DBTableFieldInfo field;
    field.setTypeParam(AString(c.param));
    EXPECT_EQ(field.getMaxLength(), c.maxCount);
    EXPECT_EQ(field.getSaveSize(), c.maxCount + 4);
    EXPECT_STREQ(field.getTypeParam().c_str(), c.answer);
  }
}

TEST(DBTableFieldInfo, TypeParameterSchemaIsPooledAndKeptUntilReplaced) {
  DBTableFieldInfo field;
  field.setTypeParam(AString("5 1:[k INT 4 0]"));
  const Auto<FieldIndex> sub = field.getSubField();
  EXPECT_NE(dynamic_cast<MemoryTableFieldIndex*>(sub.getPtr()), nullptr);
  // A parameter with only a count keeps the sub-schema already held, so the pointer is unchanged
  // while the count becomes 100.
  field.setTypeParam(AString("100"));
  EXPECT_EQ(field.getSubField().getPtr(), sub.getPtr());
  EXPECT_EQ(field.getMaxLength(), 100);
}

TEST(DBTableFieldInfo, UnreadableSchemaTextStaysInPartAndFailsTheCheck) {
  CapturedLogs logs;
  DBTableFieldInfo field;
  field.setName("t");
  // The text declares two fields but describes one: two errors are logged, yet the one field and
  // the count 5 are kept.
  field.setTypeParam(AString("5 2:[k INT 4 0]"));
  EXPECT_THAT(logs.errors(), ElementsAre(HasSubstr("Restore field form string fail >2:[k INT 4 0]"),
                                         HasSubstr("ERROR: [t] Restore field from string fail")));
  ASSERT_TRUE(field.getSubField().valid());
  EXPECT_EQ(field.getSubField()->getCount(), 1);
  EXPECT_EQ(field.getMaxLength(), 5);
  logs.clear();
  // Logs from setting this parameter are dropped, so only CheckField's own error is matched.
  field.setTypeParam(AString("6 2:[k INT 4 0][k FLOAT 4 0]"));
  logs.clear();
  EXPECT_FALSE(field.CheckField());
  EXPECT_THAT(logs.errors(), ElementsAre(HasSubstr("子表格字段检查失败 [t]")));
}

TEST(DBTableFieldInfo, SubSchemaLeftInPartStillHoldsRecords) {
  CapturedLogs logs;
  // Three fields are declared and two given; a record still takes text and gives the same text
  // back.
  Auto<FieldIndex> schema = TableHolder("5 3:[k INT 4 0][v STRING 20 0]");
  Auto<BaseRecord> record = MakeRecord(schema);
  EXPECT_TRUE(SetText(record, "{[1][a]}"));
  EXPECT_EQ(Text(record), "{[1][a]}");
}

TEST(DBTableFieldInfo, DBTableTakesNoTypeParameterAndNoText) {
  // A DB_TABLE field with no parameter has no sub-schema, so text can be neither set nor read, and
  // its parameter reads as the default count 65535.
  Auto<FieldIndex> schema = TableHolder("", FIELD_DB_TABLE);
  DBTableFieldInfo& field = TableField(schema);
  EXPECT_EQ(field.getType(), FIELD_DB_TABLE);
  EXPECT_STREQ(field.getTypeString(), "DB_TABLE");
  EXPECT_FALSE(field.getSubField().valid());
  EXPECT_STREQ(field.getTypeParam().c_str(), "65535");
  Auto<BaseRecord> record = MakeRecord(schema);
  EXPECT_FALSE(SetText(record, "{[1][a][b]}"));
  AString text;
  EXPECT_FALSE(field.get(record->getRecordData(), text));
}

TEST(DBTableFieldInfo, SchemaEntryCarriesCountAndSubSchema) {
  Auto<FieldIndex> schema = TableHolder(kTripleParam);
  const DBTableFieldInfo& field = TableField(schema);
  DataBuffer entry;
  ASSERT_TRUE(field.saveToData(entry));
  DataBuffer sub;
  ASSERT_TRUE(field.getSubField()->saveToData(sub));
  // The entry is a fixed head, the 32-bit count 10, a byte of 1 for a present sub-schema, then
  // that sub-schema's own saved bytes.
  EXPECT_EQ(Bytes(entry), std::string("\x01\x00t\x00\x00", 5) + Int32(10) + '\x01' + Bytes(sub));

  entry.seek(0);
  DBTableFieldInfo back;
  // Restore reads the name, count and sub-schema back from the start of the buffer.
  ASSERT_TRUE(back.restoreFromData(entry));
  EXPECT_STREQ(back.getName().c_str(), "t");
  EXPECT_STREQ(back.getTypeParam().c_str(), field.getTypeParam().c_str());
  // A binary sub-schema is a plain one, laid out.
  EXPECT_EQ(dynamic_cast<MemoryTableFieldIndex*>(back.getSubField().getPtr()), nullptr);
  // Matching check code and data size show the rebuilt sub-schema lays out records the same way.
  EXPECT_EQ(back.getSubField()->getCheckCode(), field.getSubField()->getCheckCode());
  EXPECT_EQ(back.getSubField()->getDataSize(), field.getSubField()->getDataSize());
}

TEST(DBTableFieldInfo, SchemaEntryWithoutSubSchemaKeepsTheOneHeld) {
  DBTableFieldInfo plain;
  plain.setName("t");
  DataBuffer entry;
  ASSERT_TRUE(plain.saveToData(entry));
  // Without a sub-schema the entry ends with a 0 byte after the default count 65535.
  EXPECT_EQ(Bytes(entry), std::string("\x01\x00t\x00\x00", 5) + Int32(0xFFFF) + '\x00');
  entry.seek(0);
  DBTableFieldInfo back;
  back.setTypeParam(AString("3 1:[k INT 4 0]"));
  // Restoring such an entry sets the count but keeps the sub-schema set before.
  ASSERT_TRUE(back.restoreFromData(entry));
  EXPECT_STREQ(back.getTypeParam().c_str(), "65535 1:[k INT 4 0]");
}

TEST(DBTableFieldInfo, BrokenSchemaEntriesFail) {
  const std::string common("\x01\x00t\x00\x00", 5);
  // Type id 9 is not registered.
  const std::string badSub = common + Int32(4) + '\x01' + std::string("\x01\x00\x09", 3);
  struct Case {
    std::string bytes;
    int maxCount;
    const char* error;
  };
  // The entries end too early or carry a sub-schema that cannot be restored.
  const Case cases[] = {
      {common + "\x05\x00", 0xFFFF, nullptr},
      {common + Int32(4), 4, nullptr},
      {badSub, 4, "ERROR: restore sub field fail"},
  };
  for (const Case& c : cases) {
    CapturedLogs logs;
    DataBuffer entry;
    Fill(entry, c.bytes);
    DBTableFieldInfo field;
    // Starting from 1 shows what restore wrote before failing: the first case leaves the default
    // 65535, the others the stored count 4.
    field.setMaxLength(1);
    EXPECT_FALSE(field.restoreFromData(entry));
    EXPECT_EQ(field.getMaxLength(), c.maxCount);
    EXPECT_FALSE(field.getSubField().valid());
    if (c.error != nullptr) {
      EXPECT_THAT(logs.errors(), testing::Contains(HasSubstr(c.error)));
    }
  }
}

TEST(DBTableFieldInfo, TextMakesRecordsAndReadsBackInKeyOrder) {
  Auto<FieldIndex> schema = TableHolder(kTripleParam);
  Auto<BaseRecord> record = MakeRecord(schema);
  EXPECT_EQ(Text(record), "");
  // Records are given out of order; reading back sorts them by key k.
  EXPECT_TRUE(SetText(record, "{[2][c][d]}{[1][a][b]}"));
  tBaseTable* table = record->getFieldTable(1);
  ASSERT_NE(table, nullptr);
  // The sub-table made from text uses the field's own sub-schema object.
  EXPECT_EQ(table->GetField().getPtr(), TableField(schema).getSubField().getPtr());
  EXPECT_EQ(Text(record), "{[1][a][b]}{[2][c][d]}");
  // Named records are replaced, the others stay.
  EXPECT_TRUE(SetText(record, "{[2][x][y]}{[3][e][f]}"));
  EXPECT_EQ(Text(record), "{[1][a][b]}{[2][x][y]}{[3][e][f]}");
}

TEST(DBTableFieldInfo, TextStopsAtAnEmptyKeyOrBlock) {
  Auto<FieldIndex> schema = TableHolder(kTripleParam);
  // An empty key or empty block ends parsing without error, so a good block after it is not read.
  // Even empty text creates the sub-table.
  for (const char* text : {"{[][x]}", "", "{}{[1][a][b]}", "{[][x]}{[1][a][b]}"}) {
    Auto<BaseRecord> record = MakeRecord(schema);
    EXPECT_TRUE(SetText(record, text)) << text;
    ASSERT_NE(record->getFieldTable(1), nullptr) << text;
    EXPECT_EQ(record->getFieldTable(1)->GetRecordCount(), 0) << text;
  }
}

TEST(DBTableFieldInfo, TextNeedsATableOrASubSchema) {
  // A count alone gives no sub-schema, so text cannot make a sub-table and none is created.
  Auto<FieldIndex> schema = TableHolder("10");
  Auto<BaseRecord> record = MakeRecord(schema);
  EXPECT_FALSE(SetText(record, "{[1][a][b]}"));
  EXPECT_EQ(record->getFieldTable(1), nullptr);
}

TEST(DBTableFieldInfo, NewSubTableSharesTheSubSchema) {
  Auto<FieldIndex> schema = TableHolder(kTripleParam);
  // NewSubTable makes a FieldTable on the shared sub-schema, indexed by column 0.
  Auto<tBaseTable> sub = TableField(schema).NewSubTable();
  EXPECT_STREQ(sub->GetTableType(), "FieldTable");
  EXPECT_EQ(sub->GetField().getPtr(), TableField(schema).getSubField().getPtr());
  EXPECT_EQ(sub->GetMainIndexCol(), 0);

  DBTableFieldInfo bare;
  // Without a sub-schema a table still comes back, only with no schema.
  Auto<tBaseTable> none = bare.NewSubTable();
  ASSERT_TRUE(none.valid());
  EXPECT_FALSE(none->GetField().valid());
}

TEST(DBTableFieldInfo, CheckFieldWantsASoundSubSchema) {
  CapturedLogs logs;
  DBTableFieldInfo field;
  field.setName("t");
  // An empty sub-schema fails the check and logs the field's name.
  EXPECT_FALSE(field.CheckField());
  EXPECT_THAT(logs.errors(),
              ElementsAre(HasSubstr("[DBTableFieldInfo::CheckField]\r\n   X: 子表格字段t为空")));
  logs.clear();
  field.setTypeParam(AString("5 1:[k INT 4 0]"));
  EXPECT_TRUE(field.CheckField());
  EXPECT_TRUE(logs.errors().empty());
}

// Sub-schema k INT, a STRING, b STRING holding the records 1 and 2.
Auto<BaseRecord> FilledHolder(const Auto<FieldIndex>& schema) {
  Auto<BaseRecord> record = MakeRecord(schema);
  SetText(record, "{[1][a][b]}{[2][c][d]}");
  return record;
}

// The value form of the record's table column.
std::string SavedValue(const Auto<BaseRecord>& record) {
  DataBuffer value;
  EXPECT_TRUE(record->getFieldInfo(1)->saveData(record->getRecordData(), value));
  return Bytes(value);
}

// Fills a buffer with the bytes and restores the record's column 1 from it.
bool RestoreValue(const Auto<BaseRecord>& record, const std::string& bytes) {
  DataBuffer value;
  Fill(value, bytes);
  return record->getFieldInfo(1)->restoreData(record->getRecordData(), value);
}

TEST(DBTableFieldInfo, EmptyValueIsOneZeroByteAndKeepsTheFieldOnRead) {
  Auto<FieldIndex> schema = TableHolder(kTripleParam);
  // A record with no sub-table saves a single 0 byte.
  const std::string empty = SavedValue(MakeRecord(schema));
  EXPECT_EQ(empty, std::string(1, '\0'));
  Auto<BaseRecord> held = FilledHolder(schema);
  tBaseTable* table = held->getFieldTable(1);
  // Restoring that absent value leaves the existing sub-table and its records as they were.
  EXPECT_TRUE(RestoreValue(held, empty));
  EXPECT_EQ(held->getFieldTable(1), table);
  EXPECT_EQ(Text(held), "{[1][a][b]}{[2][c][d]}");
}

TEST(DBTableFieldInfo, ValueCarriesCodeAndImageAndReadsIntoANewSubTable) {
  Auto<FieldIndex> schema = TableHolder(kTripleParam);
  Auto<BaseRecord> source = FilledHolder(schema);
  std::string value = SavedValue(source);
  const int code = TableField(schema).getSubField()->getCheckCode();
  // Presence, code, then a full image of the table that the text made, a named one.
  EXPECT_STREQ(source->getFieldTable(1)->GetTableType(), "SkipTable");
  EXPECT_EQ(value.substr(0, 15), '\x01' + Int32(code) + std::string("\0\x07\0DEFAULT", 10));

  Auto<BaseRecord> target = MakeRecord(schema);
  // Restore builds a new FieldTable on the field's sub-schema, not the SkipTable the text made,
  // yet reads the same records.
  ASSERT_TRUE(RestoreValue(target, value));
  tBaseTable* table = target->getFieldTable(1);
  ASSERT_NE(table, nullptr);
  EXPECT_STREQ(table->GetTableType(), "FieldTable");
  EXPECT_NE(table, source->getFieldTable(1));
  EXPECT_EQ(table->GetField().getPtr(), TableField(schema).getSubField().getPtr());
  EXPECT_EQ(Text(target), "{[1][a][b]}{[2][c][d]}");

  // The stored code decides nothing: the image carries its own schema.
  value.replace(1, 4, Int32(12345));
  Auto<BaseRecord> other = MakeRecord(schema);
  EXPECT_TRUE(RestoreValue(other, value));
  EXPECT_EQ(Text(other), "{[1][a][b]}{[2][c][d]}");
}

TEST(DBTableFieldInfo, BrokenValuesFail) {
  struct Case {
    std::string bytes;
    const char* error;  // null: no line
  };
  // Empty input fails silently, a presence byte of 2 is an unknown type, and 1 followed by too
  // little data fails verification. No case leaves a sub-table.
  const Case cases[] = {
      {"", nullptr},
      {"\x02", "[DBTableFieldInfo::restoreData]\r\n   X: Restore type error >2"},
      {"\x01\x00\x00", "[DBTableFieldInfo::restoreData]\r\n   X: 读取字段验证失败"},
  };
  Auto<FieldIndex> schema = TableHolder(kTripleParam);
  for (const Case& c : cases) {
    CapturedLogs logs;
    Auto<BaseRecord> record = MakeRecord(schema);
    EXPECT_FALSE(RestoreValue(record, c.bytes));
    EXPECT_EQ(record->getFieldTable(1), nullptr);
    if (c.error == nullptr) {
      EXPECT_TRUE(logs.errors().empty());
    } else {
      EXPECT_THAT(logs.errors(), ElementsAre(HasSubstr(c.error)));
    }
  }
}

TEST(DBTableFieldInfo, TableWithoutSchemaWritesOnlyThePresenceByte) {
  Auto<FieldIndex> schema = TableHolder("10");
  Auto<BaseRecord> record = MakeRecord(schema);
  // A sub-table can be made without a sub-schema. Saving it then writes the presence byte 1 and
  // fails, and the column form fails both ways.
  ASSERT_NE(record->CreateSubTable(1), nullptr);
  DataBuffer value;
  EXPECT_FALSE(record->getFieldInfo(1)->saveData(record->getRecordData(), value));
  EXPECT_EQ(Bytes(value), "\x01");
  CapturedLogs logs;
  DataBuffer column;
  EXPECT_FALSE(TableField(schema).SaveDataToDB(record->getFieldTable(1), column));
  EXPECT_FALSE(TableField(schema).RestoreFromDB(column, record->getFieldTable(1)));
}

TEST(DBTableFieldInfo, ColumnFormRoundTrips) {
  Auto<FieldIndex> schema = TableHolder(kTripleParam);
  DBTableFieldInfo& field = TableField(schema);
  Auto<BaseRecord> source = FilledHolder(schema);
  DataBuffer column;
  ASSERT_TRUE(field.SaveDataToDB(source->getFieldTable(1), column));
  // The column starts with the 32-bit check code followed by a 0 byte.
  EXPECT_EQ(Bytes(column).substr(0, 5), Int32(field.getSubField()->getCheckCode()) + '\0');

  Auto<BaseRecord> target = MakeRecord(schema);
  // Record 9, made beforehand, is gone after restore, so the column replaces the table's contents.
  target->CreateSubTable(1)->CreateRecord(9, false);
  column.seek(3);  // restore reads from the start whatever the position
  ASSERT_TRUE(field.RestoreFromDB(column, target->getFieldTable(1)));
  EXPECT_EQ(Text(target), "{[1][a][b]}{[2][c][d]}");
}

TEST(DBTableFieldInfo, ColumnFormRefusesOtherSchemasAndClearsOnBrokenImages) {
  Auto<FieldIndex> schema = TableHolder(kTripleParam);
  DBTableFieldInfo& field = TableField(schema);
  Auto<BaseRecord> target = FilledHolder(schema);
  tBaseTable* table = target->getFieldTable(1);
  const int code = field.getSubField()->getCheckCode();
  struct Case {
    std::string bytes;
    std::string line;
    int recordsLeft;
  };
  // The cases share one table, so their order matters: the two that fail before touching it keep
  // both records, and the one that empties it runs last. Too few bytes gives a read warning, and a
  // wrong code gives an error naming both codes. The right code with a broken image gives an error
  // and an emptied table.
  const Case cases[] = {
      {"\x01\x02", "WARN: Read data fail", 2},
      {Int32(77), "X: 记录子表的字段检验失败> 字段[t] record code 77 != " + std::to_string(code),
       2},
      {Int32(code) + "\x07", "X: 记录子表恢复还原> 字段[t] table [UNKNOW]", 0},
  };
  for (const Case& c : cases) {
    CapturedLogs logs;
    DataBuffer column;
    Fill(column, c.bytes);
    EXPECT_FALSE(field.RestoreFromDB(column, table));
    std::vector<std::string> lines = logs.errors();
    // Warnings go to the normal log, so both logs are searched.
    for (const std::string& line : logs.normal()) lines.push_back(line);
    EXPECT_THAT(lines, testing::Contains(HasSubstr(c.line)));
    EXPECT_EQ(table->GetRecordCount(), c.recordsLeft);
  }
}

TEST(DBTableFieldInfo, CopyFromSharesTheSubSchema) {
  Auto<FieldIndex> schema = TableHolder(kTripleParam);
  DBTableFieldInfo copy;
  // copyFrom takes the sub-schema but keeps the copy's own max length 3.
  copy.setMaxLength(3);
  copy.copyFrom(TableField(schema));
  EXPECT_EQ(copy.getSubField().getPtr(), TableField(schema).getSubField().getPtr());
  EXPECT_EQ(copy.getMaxLength(), 3);
  IntFieldInfoFactory ints;
  tFieldInfo* other = ints.NewFieldInfo();
  // Copying from a field of another kind leaves the sub-schema in place.
  copy.copyFrom(*other);
  EXPECT_TRUE(copy.getSubField().valid());
  delete other;

  Auto<tBaseTable> backing = BackingTable({});
  ExDBTableFieldInfo db;
  db.setBackingTable(backing, "Backing", false);
  ExDBTableFieldInfo dbCopy;
  // The Ex copy carries the backing table, its name and the 64-bit flag; copying later from a
  // plain DBTableFieldInfo changes only the sub-schema.
  dbCopy.copyFrom(db);
  EXPECT_EQ(dbCopy.getBackingTable().getPtr(), backing.getPtr());
  EXPECT_STREQ(dbCopy.getBackingTableName().c_str(), "Backing");
  EXPECT_FALSE(dbCopy.hasInt64Keys());
  dbCopy.copyFrom(TableField(schema));
  EXPECT_EQ(dbCopy.getSubField().getPtr(), TableField(schema).getSubField().getPtr());
  EXPECT_EQ(dbCopy.getBackingTable().getPtr(), backing.getPtr());
}

TEST(ExDBTableFieldInfo, WithoutBackingTableNothingWorks) {
  CapturedLogs logs;
  Auto<FieldIndex> schema = TableHolder("", FIELD_DB_TABLE);
  // With no backing table set, the field makes no sub-table and fails its check. Restoring a value
  // fails without logging, while the column form logs an error.
  auto& field = dynamic_cast<ExDBTableFieldInfo&>(TableField(schema));
  EXPECT_FALSE(field.NewSubTable().valid());
  EXPECT_FALSE(field.CheckField());
  Auto<BaseRecord> record = MakeRecord(schema);
  EXPECT_EQ(record->GetSubTable(1), nullptr);
  EXPECT_FALSE(RestoreValue(record, std::string("\x01\x00\x00\x00\x00", 5)));
  EXPECT_TRUE(logs.errors().empty());
  DataBuffer keys;
  EXPECT_FALSE(field.RestoreFromDB(keys, nullptr));
  EXPECT_THAT(logs.errors(), ElementsAre(HasSubstr("Sub DB  no exit")));
}

TEST(ExDBTableFieldInfo, KeyListHoldsTheSubTableKeysInIndexOrder) {
  for (const bool wide : {false, true}) {
    SCOPED_TRACE(wide);
    Auto<tBaseTable> backing = BackingTable({8}, wide ? FIELD_UINT64 : FIELD_INT);
    ExDBTableFieldInfo field;
    field.setBackingTable(backing, "Backing", wide);
    EXPECT_TRUE(field.CheckField());
    Auto<tBaseTable> sub = field.NewSubTable();
    ASSERT_TRUE(sub->CreateRecord(9, false).valid());
    ASSERT_TRUE(sub->CreateRecord(7, false).valid());
    DataBuffer keys;
    // The list is written after this byte, from the stream's position, not from the start.
    keys.write<unsigned char>(0xEE);  // the list starts where the stream stands
    ASSERT_TRUE(field.SaveDataToDB(sub.getPtr(), keys));
    // A 32-bit count of 2, then keys 7 and 9 in index order though they were created 9 then 7,
    // each 4 bytes wide or 8 for 64-bit keys.
    const std::string expected =
        wide ? std::string("\x02\x00\x00\x00\x07\0\0\0\0\0\0\0\x09\0\0\0\0\0\0\0", 20)
             : std::string("\x02\x00\x00\x00\x07\x00\x00\x00\x09\x00\x00\x00", 12);
    EXPECT_EQ(Bytes(keys), '\xEE' + expected);
    // Nothing trails the list.
    EXPECT_EQ(keys.tell(), keys.dataSize());
  }
}

TEST(ExDBTableFieldInfo, KeyListListsTheBackingRecordsFound) {
  Auto<tBaseTable> backing = BackingTable({7, 8, 9});
  ExDBTableFieldInfo field;
  field.setBackingTable(backing, "Backing", false);
  Auto<tBaseTable> sub = field.NewSubTable();
  // Key 8 is filed before restore and is gone after it, so restore rebuilds the sub-table from the
  // list.
  sub->GetMainIndex()->InsertRecord(backing->GetRecord(8));
  DataBuffer keys;
  keys.set("\x03\x00\x00\x00\x09\x00\x00\x00\x04\x00\x00\x00\x07\x00\x00\x00", 16);
  // Only keys found in the backing table enter the sub-table, as the same record objects, and the
  // backing table gains nothing.
  ASSERT_TRUE(field.RestoreFromDB(keys, sub.getPtr()));
  EXPECT_EQ(Keys(*sub.getPtr()), "7 9 ");
  EXPECT_EQ(sub->GetRecord(7).getPtr(), backing->GetRecord(7).getPtr());
  EXPECT_EQ(backing->GetRecordCount(), 3);

  keys.set("\x01\x00\x00\x00\x04\x00\x00\x00", 8);
  ASSERT_TRUE(field.RestoreFromDB(keys, sub.getPtr()));
  EXPECT_EQ(Keys(*sub.getPtr()), "");
  keys.set("\x00\x00\x00\x00", 4);
  sub->CreateRecord(3, false);
  // After this list, record 3, added just before, stays in place.
  ASSERT_TRUE(field.RestoreFromDB(keys, sub.getPtr()));
  EXPECT_EQ(Keys(*sub.getPtr()), "3 ");
}

TEST(ExDBTableFieldInfo, KeyListNeedsTheIndexOfItsKeyWidth) {
  Auto<tBaseTable> backing = BackingTable({7});
  ExDBTableFieldInfo field;
  // The field is told its keys are 64-bit while the backing table is keyed by INT, so the list
  // fails, as does the shorter one after it.
  field.setBackingTable(backing, "Backing", true);
  Auto<tBaseTable> sub = field.NewSubTable();
  DataBuffer keys;
  keys.set("\x01\x00\x00\x00\x07\0\0\0\0\0\0\0", 12);
  EXPECT_FALSE(field.RestoreFromDB(keys, sub.getPtr()));
  keys.set("\x02\x00\x00\x00\x07\0\0", 7);
  EXPECT_FALSE(field.RestoreFromDB(keys, sub.getPtr()));
}

TEST(ExDBTableFieldInfo, ValueEntersRecordsIntoTheBackingTable) {
  Auto<tBaseTable> backing = BackingTable({1});
  Auto<FieldIndex> schema = TableHolder("", FIELD_DB_TABLE);
  auto& field = dynamic_cast<ExDBTableFieldInfo&>(TableField(schema));
  field.setBackingTable(backing, "Backing", false);
  Auto<BaseRecord> source = MakeRecord(schema);
  tBaseTable* sub = source->GetSubTable(1);
  ASSERT_NE(sub, nullptr);
  // An Ex field with a backing table gives a new record a DBFieldTable sub-table.
  EXPECT_STREQ(sub->GetTableType(), "DBFieldTable");
  sub->CreateRecord(2, false)->set(1, "two");
  const std::string value = SavedValue(source);

  Auto<tBaseTable> otherBacking = BackingTable({});
  // Swapping the backing table before restoring shows that records enter whichever backing table
  // is set at that moment. The sub-table holds the same record object as that table.
  field.setBackingTable(otherBacking, "Other", false);
  Auto<BaseRecord> target = MakeRecord(schema);
  ASSERT_TRUE(RestoreValue(target, value));
  EXPECT_EQ(Keys(*target->getFieldTable(1)), "2 ");
  EXPECT_EQ(Keys(*otherBacking.getPtr()), "2 ");
  EXPECT_EQ(otherBacking->GetRecord(2).getPtr(), target->getFieldTable(1)->GetRecord(2).getPtr());
}

TEST(ExDBTableFieldInfo, ValueOfAnotherSchemaLeavesTheBackingTableAlone) {
  Auto<FieldIndex> schema = TableHolder("", FIELD_DB_TABLE);
  auto& field = dynamic_cast<ExDBTableFieldInfo&>(TableField(schema));
  field.setBackingTable(BackingTable({}), "Backing", false);
  Auto<BaseRecord> source = MakeRecord(schema);
  source->GetSubTable(1)->CreateRecord(2, false)->set(1, "a text that an INT cannot read");
  const std::string value = SavedValue(source);

  Auto<tBaseTable> numbers = NewSkipTable(false);
  numbers->AppendField("id", FIELD_INT);
  numbers->AppendField("n", FIELD_INT);
  numbers->CreateRecord(2, false)->set(1, 42);
  // This backing table's schema differs from the one the value was saved with, so the check code
  // fails and restore stops before adding to it or making a sub-table.
  field.setBackingTable(numbers, "Numbers", false);
  CapturedLogs logs;
  Auto<BaseRecord> target = MakeRecord(schema);
  EXPECT_FALSE(RestoreValue(target, value));
  EXPECT_THAT(logs.errors(), ElementsAre(HasSubstr("[ExDBTableFieldInfo::restoreData]\r\n   X: "
                                                   "记录子表的字段检验失败> 字段[t] record code")));
  EXPECT_EQ(numbers->GetRecordCount(), 1);
  EXPECT_EQ(numbers->GetRecord(2)[1].string(), AString("42"));
  EXPECT_EQ(target->getFieldTable(1), nullptr);
}

}  // namespace
