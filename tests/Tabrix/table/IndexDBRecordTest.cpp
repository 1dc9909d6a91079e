/*
 * Tests how IndexDBRecord tracks changes with one bit per column, held in bytes just past the
 * record's values. The setters and the change hook set bits only on a real change, and a mask
 * keeps columns excluded from updates out of NeedUpdate. saveUpdateData writes the field check
 * code, a has-update byte, the change bits and the changed values, and updateFromData reads that
 * image back and refuses broken ones with one log line. Further tests cover how key changes refile
 * a record in its table, and how change bits and delete information reach into sub-tables of table
 * columns.
 */
#include "Tabrix/table/IndexDBRecord.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "Tabrix/core/DataBuffer.h"
#include "Tabrix/model/FieldInfo.h"
#include "tests/Tabrix/table/RecordFixtures.h"
#include "tests/support/Bytes.h"
#include "tests/support/CaptureLog.h"

namespace {

using testing::HasSubstr;
using namespace testing_support;

// Counts the change hook.
class HookedRecord : public IndexDBRecord {
 public:
  using IndexDBRecord::IndexDBRecord;
  // Counts each call, so a test can tell how many times a notification reached the hook.
  void OnChanged(bool changed) override { ++hooks; }
  int hooks = 0;
};

// The dynamic_cast has no null check, so every record passed here must be an IndexDBRecord.
IndexDBRecord& Tracked(const Auto<BaseRecord>& record) {
  return *dynamic_cast<IndexDBRecord*>(record.getPtr());
}

// Copies the raw change bytes, so bit i of the record is bit i%8 of byte i/8.
std::string ChangeBits(const Auto<BaseRecord>& record) {
  const IndexDBRecord& tracked = Tracked(record);
  return std::string(reinterpret_cast<const char*>(tracked.GetUpdateData()),
                     static_cast<std::size_t>(tracked.GetUpdateDataLength()));
}

Auto<FieldIndex> NineInts() {
  return MakeSchema({{"c0", FIELD_INT},
                     {"c1", FIELD_INT},
                     {"c2", FIELD_INT},
                     {"c3", FIELD_INT},
                     {"c4", FIELD_INT},
                     {"c5", FIELD_INT},
                     {"c6", FIELD_INT},
                     {"c7", FIELD_INT},
                     {"c8", FIELD_INT}});
}

// id INT, name STRING, rate FLOAT, n SHORT, filed in a table of their own.
Auto<tBaseTable> KeyedTable() {
  Auto<tBaseTable> table = NewSkipTable(false);
  table->AppendField("id", FIELD_INT);
  table->AppendField("name", FIELD_STRING);
  table->AppendField("rate", FIELD_FLOAT);
  table->AppendField("n", FIELD_SHORT);
  return table;
}

// Nine columns need two bytes, and they sit right after the schema's data size inside the record's
// data.
TEST(IndexDBRecord, NineColumnsKeepTwoBytesOfChangeBits) {
  Auto<FieldIndex> schema = NineInts();
  Auto<BaseRecord> record = MakeRecord<HookedRecord>(schema);
  auto& hooked = static_cast<HookedRecord&>(Tracked(record));
  EXPECT_EQ(hooked.GetUpdateDataLength(), 2);
  EXPECT_EQ(hooked.GetUpdateData(),
            static_cast<unsigned char*>(record->getRecordData()) + schema->getDataSize());
  EXPECT_EQ(ChangeBits(record), std::string(2, '\0'));

  // Column 8 is bit 0 of the second byte, giving 00 01; column c1 is bit 1 of the first byte,
  // giving 02 01.
  EXPECT_TRUE(record->NotifyChanged(8));
  EXPECT_EQ(ChangeBits(record), std::string("\x00\x01", 2));
  EXPECT_TRUE(record->HadChanged(8));
  EXPECT_FALSE(record->HadChanged(0));
  EXPECT_TRUE(record->NotifyChanged("c1"));
  EXPECT_EQ(ChangeBits(record), std::string("\x02\x01", 2));
  // Passing false clears the bit, so 02 01 turns back into 02 00.
  EXPECT_TRUE(hooked.NotifyChanged(8, false));
  EXPECT_EQ(ChangeBits(record), std::string("\x02\x00", 2));

  const int hooksBefore = hooked.hooks;
  // Column -1 leaves the bits as they were, but across the two calls the hook runs exactly once.
  EXPECT_TRUE(hooked.NotifyChanged(-1, true));
  EXPECT_FALSE(record->NotifyChanged(-1));
  EXPECT_EQ(hooked.hooks, hooksBefore + 1);
  EXPECT_EQ(ChangeBits(record), std::string("\x02\x00", 2));
}

TEST(IndexDBRecord, SettersFlagOnlyRealChanges) {
  Auto<FieldIndex> schema =
      MakeSchema({{"id", FIELD_INT}, {"name", FIELD_STRING}, {"rate", FIELD_FLOAT}});
  struct Case {
    const char* name;
    bool (*write)(BaseRecord&);
    bool flagged;
  };
  // Each case begins from id 5, name "abc" and rate 0.5 written with _set, which flags nothing;
  // typed setters compare with the old value, while the typeid setter, _set and FullFromString do
  // not flag.
  const Case cases[] = {
      {"same int", [](BaseRecord& r) { return r.set(0, 5); }, false},
      {"other int", [](BaseRecord& r) { return r.set(0, 6); }, true},
      {"same 64-bit", [](BaseRecord& r) { return r.set(0, 5ll); }, false},
      {"same text", [](BaseRecord& r) { return r.set(1, "abc"); }, false},
      {"same AString", [](BaseRecord& r) { return r.set(1, AString("abc")); }, false},
      {"other text", [](BaseRecord& r) { return r.set(1, "abd"); }, true},
      {"same float", [](BaseRecord& r) { return r.set(2, 0.5f); }, false},
      {"other float", [](BaseRecord& r) { return r.set(2, 0.75f); }, true},
      {"generic writes without comparing",
       [](BaseRecord& r) {
         const int v = 5;
         return r.set(0, &v, typeid(int));
       },
       true},
      {"direct write", [](BaseRecord& r) { return r._set(0, 9ll); }, false},
      {"text form", [](BaseRecord& r) { return r.FullFromString("[x][1.5]", false, false); },
       false},
  };
  for (const Case& c : cases) {
    Auto<BaseRecord> record = MakeRecord(schema);
    record->_set(0, 5ll);
    record->_set(1, "abc");
    record->_set(2, 0.5f);
    EXPECT_TRUE(c.write(*record.getPtr())) << c.name;
    EXPECT_EQ(record->NeedUpdate(), c.flagged) << c.name;
  }
}

// NaN never equals itself, so writing NaN over NaN counts as a change.
TEST(IndexDBRecord, NaNAlwaysCountsAsAChange) {
  Auto<FieldIndex> schema = MakeSchema({{"id", FIELD_INT}, {"rate", FIELD_FLOAT}});
  Auto<BaseRecord> record = MakeRecord(schema);
  record->_set(1, NAN);
  EXPECT_TRUE(record->set(1, NAN));
  EXPECT_TRUE(record->HadChanged(1));
}

// The field bit on column 2 leaves its change bit stored, giving 04, but HadChanged and NeedUpdate
// ignore it; only a change to column 1 makes an update needed.
TEST(IndexDBRecord, ColumnsOutsideUpdatesNeverCountAsChanged) {
  Auto<FieldIndex> schema = MakeSchema({{"id", FIELD_INT}, {"a", FIELD_INT}, {"b", FIELD_INT}});
  schema->setFieldBit(2, true);
  Auto<BaseRecord> record = MakeRecord(schema);
  EXPECT_TRUE(record->set(2, 4));
  EXPECT_EQ(ChangeBits(record), "\x04");
  EXPECT_FALSE(record->HadChanged(2));
  EXPECT_FALSE(record->NeedUpdate());
  record->set(1, 4);
  EXPECT_TRUE(record->NeedUpdate());
}

TEST(IndexDBRecord, AllBitsAreSetClearedAndReleasedTogether) {
  Auto<FieldIndex> schema = NineInts();
  Auto<BaseRecord> record = MakeRecord(schema);
  // Setting every bit also sets the seven unused bits of the second byte, giving FF FF.
  record->SetAllChanged(true);
  EXPECT_EQ(ChangeBits(record), std::string(2, '\xFF'));
  EXPECT_TRUE(record->NeedUpdate());
  record->SetAllChanged(false);
  EXPECT_EQ(ChangeBits(record), std::string(2, '\0'));
  record->SetAllChanged(true);
  // InitData clears the change bits along with the values.
  record->InitData();
  EXPECT_EQ(ChangeBits(record), std::string(2, '\0'));
  EXPECT_FALSE(record->NeedUpdate());
}

// With no bit set the image is only the check code and a zero has-update byte, and saveUpdateData
// answers false; reading it back succeeds and leaves the values alone.
TEST(IndexDBRecord, UnchangedRecordWritesTheShortImage) {
  Auto<tBaseTable> table = KeyedTable();
  Auto<BaseRecord> record = table->CreateRecord(1, false);
  record->SetAllChanged(false);
  DataBuffer image;
  EXPECT_FALSE(record->saveUpdateData(&image));
  const int code = table->GetField()->getCheckCode();
  EXPECT_EQ(Bytes(image), Int32(code) + std::string(1, '\0'));
  image.seek(0);
  record->set(1, "kept");
  EXPECT_TRUE(record->updateFromData(&image));
  EXPECT_STREQ(record[1].c_str(), "kept");
}

TEST(IndexDBRecord, UpdateImageCarriesTheChangedValues) {
  Auto<tBaseTable> source = KeyedTable();
  Auto<BaseRecord> changed = source->CreateRecord(1, false);
  changed->SetAllChanged(false);
  changed->set(1, "new name");
  changed->set(3, 12);
  DataBuffer image;
  ASSERT_TRUE(changed->saveUpdateData(&image));
  const int code = source->GetField()->getCheckCode();
  // After the code: has-update byte 1, change bits 0A for columns 1 and 3, name as a two-byte
  // length 8 plus its text, then n as two bytes holding 12.
  EXPECT_EQ(Bytes(image), Int32(code) + std::string("\x01\x0A\x08\x00new name\x0C\x00", 14));

  Auto<tBaseTable> target = KeyedTable();
  Auto<BaseRecord> record = target->CreateRecord(1, false);
  record->SetAllChanged(false);
  record->set(2, 0.5f);
  image.seek(0);
  EXPECT_TRUE(record->updateFromData(&image));
  EXPECT_EQ(image.tell(), image.dataSize());
  EXPECT_STREQ(record[1].c_str(), "new name");
  EXPECT_EQ(static_cast<int>(record[3]), 12);
  // The image's bits 1 and 3 merge with this record's own bit 2 for rate, giving 0E.
  EXPECT_EQ(ChangeBits(record), "\x0E");
}

// A change of a column excluded from updates is left out of both the bits and the values, so
// the reader takes exactly the values that were written.
TEST(IndexDBRecord, UpdateImageLeavesOutColumnsExcludedFromUpdates) {
  Auto<tBaseTable> source = KeyedTable();
  source->SetUpdateField(1, true);
  Auto<BaseRecord> changed = source->CreateRecord(1, false);
  changed->SetAllChanged(false);
  changed->set(1, "not sent");
  changed->set(3, 12);
  DataBuffer image;
  ASSERT_TRUE(changed->saveUpdateData(&image));
  const int code = source->GetField()->getCheckCode();
  // Column 1 is excluded, so only bit 3 (08) and the two bytes of n follow.
  EXPECT_EQ(Bytes(image), Int32(code) + std::string("\x01\x08\x0C\x00", 4));

  Auto<tBaseTable> target = KeyedTable();
  Auto<BaseRecord> record = target->CreateRecord(1, false);
  record->set(1, "old");
  image.seek(0);
  EXPECT_TRUE(record->updateFromData(&image));
  EXPECT_EQ(image.tell(), image.dataSize());
  EXPECT_STREQ(record[1].c_str(), "old");
  EXPECT_EQ(static_cast<int>(record[3]), 12);
}

TEST(IndexDBRecord, BrokenUpdateImagesAreRefused) {
  Auto<tBaseTable> table = KeyedTable();
  const int code = table->GetField()->getCheckCode();
  const std::string head = Int32(code) + std::string(1, '\x01');
  struct Case {
    const char* name;
    std::string image;
    int line;
    const char* message;
    bool warning;
  };
  // Each case gives the bytes to read, the position and message its single log line must carry,
  // and whether that line is a warning or an error.
  const Case cases[] = {
      {"no code", "", 55, "Read data fail", true},
      {"code 0", Int32(0) + std::string(2, '\0'), 59, "记录字段校验失败 [0] in table", false},
      {"other code", Int32(code + 1) + std::string(2, '\0'), 59, "记录字段校验失败", false},
      {"no has-update byte", Int32(code), 64, "Read data fail", true},
      {"no change bits", head, 73, "恢复字段状态信息失败", false},
      {"short value", head + std::string("\x02\x05\x00", 3), 122,
       "严重错误>字段数据恢复失败>[name] type[STRING] at table[DEFAULT]", false},
      {"no bit set", head + std::string(1, '\0'), 133, "未发现变化的数据", false},
  };
  for (const Case& c : cases) {
    // Passing true to CreateRecord lets each case reuse key 1 in the same table.
    Auto<BaseRecord> record = table->CreateRecord(1, true);
    DataBuffer image;
    image.set(c.image.data(), static_cast<int>(c.image.size()));
    image.seek(0);
    CapturedLogs logs;
    EXPECT_FALSE(record->updateFromData(&image)) << c.name;
    const auto lines = c.warning ? logs.normal() : logs.errors();
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_THAT(lines[0], HasSubstr("[Tabrix/IndexDBRecord]>[" + std::to_string(c.line) +
                                    "], [IndexDBRecord::updateFromData]"))
        << c.name;
    EXPECT_THAT(lines[0], HasSubstr(c.message)) << c.name;
  }
}

TEST(IndexDBRecord, UpdateNeedsTheOwningTable) {
  Auto<tBaseTable> table = KeyedTable();
  Auto<BaseRecord> changed = table->CreateRecord(1, false);
  changed->set(3, 2);
  DataBuffer image;
  ASSERT_TRUE(changed->saveUpdateData(&image));
  image.seek(0);
  // The record carries the schema but no table, so it cannot take an update image.
  Auto<BaseRecord> loose = MakeRecord(table->GetField());
  CapturedLogs logs;
  EXPECT_FALSE(loose->updateFromData(&image));
  ASSERT_EQ(logs.errors().size(), 1u);
  EXPECT_THAT(logs.errors()[0], HasSubstr("[83], [IndexDBRecord::updateFromData]\r\n   X: "
                                          "记录数据修改时, 必须提供所在的表格"));
}

// Changing the key column of a filed record refiles it under the new key, so key 1 is gone and key
// 2 is found.
TEST(IndexDBRecord, KeyChangesOfAFiledRecordReachTheTable) {
  Auto<tBaseTable> table = KeyedTable();
  Auto<BaseRecord> record = table->CreateRecord(1, false);
  EXPECT_TRUE(record->set(0, 2));
  EXPECT_TRUE(record->HadChanged(0));
  EXPECT_FALSE(table->GetRecord(1).valid());
  EXPECT_TRUE(table->GetRecord(2).valid());
}

// The record is not filed yet, so the key change only sets its bit and the table stays empty.
TEST(IndexDBRecord, KeyChangesBeforeTheAppendAreNotTold) {
  Auto<tBaseTable> table = KeyedTable();
  Auto<BaseRecord> record = table->NewRecord();
  EXPECT_TRUE(record->set(0, 3));
  EXPECT_TRUE(record->HadChanged(0));
  EXPECT_EQ(table->GetRecordCount(), 0);
}

// Restoring from a saved image with key 7 refiles the record, and unlike set it leaves the key's
// bit clear.
TEST(IndexDBRecord, RestoredKeyRefilesTheRecord) {
  Auto<tBaseTable> table = KeyedTable();
  Auto<BaseRecord> record = table->CreateRecord(1, false);
  Auto<BaseRecord> other = MakeRecord(table->GetField());
  other->set(0, 7);
  DataBuffer image;
  other->saveData(&image);
  image.seek(0);
  record->SetAllChanged(false);
  EXPECT_TRUE(record->restoreData(&image));
  EXPECT_FALSE(record->HadChanged(0));
  EXPECT_FALSE(table->GetRecord(1).valid());
  EXPECT_TRUE(table->GetRecord(7).valid());
}

// InitField gives the table a new schema, after which the old record no longer finds its table and
// cannot remove itself from it, yet it keeps its own values and stays writable.
TEST(IndexDBRecord, RecordOfAnOldSchemaNoLongerReachesItsTable) {
  Auto<tBaseTable> table = KeyedTable();
  Auto<BaseRecord> record = table->CreateRecord(1, false);
  table->InitField(MakeSchema({{"id", FIELD_INT}}));
  EXPECT_EQ(record->GetTable(), nullptr);
  EXPECT_FALSE(record->RemoveFromTable());
  EXPECT_TRUE(record->set(1, "still writable"));
  EXPECT_STREQ(record[1].c_str(), "still writable");
}

TEST(IndexDBRecord, AllBitsReachIntoSubTables) {
  Auto<FieldIndex> schema = TableHolder();
  Auto<BaseRecord> record = MakeRecord(schema);
  // Clearing gives an empty table column its empty sub-table.
  record->SetAllChanged(false);
  // getFieldTable hands out the sub-table that SetAllChanged created.
  tBaseTable* sub = record->getFieldTable(1);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->GetRecordCount(), 0);

  Auto<BaseRecord> inner = sub->CreateRecord(1, false);
  sub->CreateRecord(2, false);
  sub->RemoveRecord(2);
  ASSERT_TRUE(sub->HasDeleteInfo());
  // Clearing reaches into the sub-table: its delete information and the bits of its records are
  // dropped, and setting every bit reaches the inner record the same way, while the same sub-table
  // object is kept.
  record->SetAllChanged(false);
  EXPECT_FALSE(sub->HasDeleteInfo());
  EXPECT_FALSE(inner->HadChanged(1));
  record->SetAllChanged(true);
  EXPECT_TRUE(inner->HadChanged(1));
  EXPECT_EQ(record->getFieldTable(1), sub);
}

TEST(IndexDBRecord, SubTableChangesSurfaceAsTheColumnChange) {
  Auto<FieldIndex> schema = TableHolder();
  Auto<BaseRecord> record = MakeRecord(schema);
  // GetSubTable hands the sub-table out, so later changes inside it are seen as a change of column
  // 1.
  record->GetSubTable(1)->CreateRecord(1, false);
  record->GetSubTable(1)->CreateRecord(2, false);
  record->SetAllChanged(false);
  EXPECT_FALSE(record->NeedUpdate());

  // A record changed deep inside.
  record->GetSubTable(1)->GetRecord(1)->set(1, "changed");
  EXPECT_TRUE(record->NeedUpdate());
  EXPECT_TRUE(record->HadChanged(1));
  EXPECT_FALSE(record->HadChanged(0));

  // A record removed.
  record->SetAllChanged(false);
  record->GetSubTable(1)->RemoveRecord(2);
  EXPECT_TRUE(record->NeedUpdate());
  EXPECT_TRUE(record->HadChanged(1));

  // Nothing is looked at until a sub-table was handed out again.
  record->SetAllChanged(false);
  EXPECT_FALSE(record->NeedUpdate());
  record->getFieldTable(1)->RemoveRecord(1);
  EXPECT_FALSE(record->NeedUpdate());
}

}  // namespace
