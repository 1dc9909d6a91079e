/*
 * Tests two kinds of sub-table held in a table column. The plain field sub-table remembers the key
 * text of each record it removes, writes those keys out as a block of a count and key strings, and
 * can read such a block back to remove the listed keys. The DB field table, made from an
 * ExDBTableFieldInfo, creates its records through a backing table and keeps its own index of them.
 * Some operations reach the backing table and others touch only that own index. The helpers build
 * a keyed sub-table and turn delete information and key lists into comparable strings.
 */
#include "Tabrix/table/FieldSubTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tabrix/core/DataBuffer.h"
#include "Tabrix/table/BaseRecord.h"
#include "Tabrix/table/DBTableFieldInfo.h"
#include "Tabrix/table/IndexDBRecord.h"
#include "Tabrix/table/RecordIndex.h"
#include "tests/support/Bytes.h"
#include "tests/support/CaptureLog.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing_support::Bytes;
using testing_support::CapturedLogs;
using testing_support::Fill;

// The removed keys as SaveDeleteInfo writes them, the set left as it was.
std::string DeleteInfo(tBaseTable& table) {
  // Writing fails if the table cannot write its block, which the EXPECT reports inside whichever
  // test called this.
  DataBuffer info;
  EXPECT_TRUE(table.SaveDeleteInfo(&info, false));
  return Bytes(info);
}

// Count and key texts of a delete-information block.
std::string Block(std::initializer_list<const char*> keys) {
  // The count is written as a four-byte int, and each one-character key then takes three bytes;
  // the seven-byte images in the tests below follow from this.
  DataBuffer block;
  block.write(static_cast<int>(keys.size()));
  for (const char* key : keys) block.writeString(key);
  return Bytes(block);
}

// Joins the first column's text of each record in iteration order, each followed by a space, so an
// empty table gives "" and keys 1 and 2 give "1 2 ".
std::string Keys(tBaseTable& table) {
  std::string keys;
  for (Auto<RecordIt> it = table.GetRecordIt(); it.valid() && it->Have(); it->Next())
    keys += std::string(it->Record()[0].string().c_str()) + " ";
  return keys;
}

// A sub-table keyed by INT id, with a STRING v, holding the given keys.
Auto<tBaseTable> SubTable(std::initializer_list<int> keys, int keyType = FIELD_INT) {
  // Column 0 is the key, so CreateRecord(key) files each record under that key; keyType lets the
  // same helper build a text-keyed table.
  Auto<tBaseTable> table = NewFieldSubTable(false);
  Auto<FieldIndex> schema = new BaseFieldIndex();
  schema->setFieldByType("id", keyType, 0);
  schema->setFieldByType("v", FIELD_STRING, 1);
  table->InitField(schema);
  for (int key : keys) table->CreateRecord(key, false);
  return table;
}

// Key 7 gives four count bytes holding 1, then the key text "7" in three bytes, seven in all;
// passing true to SaveDeleteInfo empties the set once it is written.
TEST(FieldSubTable, RemovedKeyIsTheDeleteInformation) {
  Auto<tBaseTable> table = SubTable({7, 8});
  EXPECT_FALSE(table->HasDeleteInfo());
  EXPECT_TRUE(table->RemoveRecord(7));
  EXPECT_TRUE(table->HasDeleteInfo());
  DataBuffer info;
  EXPECT_TRUE(table->SaveDeleteInfo(&info, true));
  EXPECT_EQ(Bytes(info), std::string("\x01\x00\x00\x00\x01\x00\x37", 7));
  EXPECT_FALSE(table->HasDeleteInfo());
}

// Five bytes of room cannot hold the seven-byte block, so the save fails and the removed key stays
// for a later attempt; CapturedLogs keeps the failure's log line out of the test output.
TEST(FieldSubTable, DeleteInformationThatCannotBeWrittenIsKept) {
  Auto<tBaseTable> table = SubTable({7});
  table->RemoveRecord(7);
  char room[5];
  TempDataBuffer full(room, sizeof(room));
  CapturedLogs logs;
  EXPECT_FALSE(table->SaveDeleteInfo(&full, true));
  EXPECT_TRUE(table->HasDeleteInfo());
}

// Removing by text, by record, by float or by 64-bit int all store the key as text, so a float key
// is stored as "1.5000000".
TEST(FieldSubTable, EveryRemovalFormRemembersItsKeyText) {
  Auto<tBaseTable> texts = SubTable({1, 2}, FIELD_STRING);
  EXPECT_TRUE(texts->RemoveRecord("1"));
  EXPECT_TRUE(texts->RemoveRecord(texts->GetRecord("2")));
  EXPECT_EQ(DeleteInfo(*texts.getPtr()), Block({"1", "2"}));

  Auto<tBaseTable> floats = SubTable({}, FIELD_STRING);
  floats->CreateRecord("1.5000000", false);
  EXPECT_TRUE(floats->RemoveRecord(1.5f));
  EXPECT_EQ(DeleteInfo(*floats.getPtr()), Block({"1.5000000"}));

  Auto<tBaseTable> ints = SubTable({-3});
  EXPECT_TRUE(ints->RemoveRecord(-3LL));
  EXPECT_EQ(DeleteInfo(*ints.getPtr()), Block({"-3"}));
}

// Keys 5 and "6" are absent, so neither removal succeeds and nothing is remembered.
TEST(FieldSubTable, OnlyRecordsActuallyRemovedCount) {
  Auto<tBaseTable> table = SubTable({1});
  EXPECT_FALSE(table->RemoveRecord(5));
  EXPECT_FALSE(table->RemoveRecord("6"));
  EXPECT_FALSE(table->HasDeleteInfo());
}

// The keys come out sorted as text, so "100" sits before "9"; removing 9 twice and again after
// recreating it still lists it once.
TEST(FieldSubTable, RemovedKeysGoOutInByteOrder) {
  Auto<tBaseTable> table = SubTable({10, 9, 100});
  for (int key : {10, 9, 100, 9}) table->RemoveRecord(key);
  table->CreateRecord(9, false);
  table->RemoveRecord(9);
  EXPECT_EQ(DeleteInfo(*table.getPtr()), Block({"10", "100", "9"}));
}

// Appending record 4 again drops its key from the delete information and sets the change bit of
// each column, even though the bits were cleared just before.
TEST(FieldSubTable, AppendingAgainForgetsTheRemovalAndFlagsTheRecord) {
  Auto<tBaseTable> table = SubTable({4, 5});
  Auto<BaseRecord> record = table->GetRecord(4);
  table->RemoveRecord(4);
  table->RemoveRecord(5);
  record->SetAllChanged(false);
  EXPECT_TRUE(table->AppendRecord(record, false, false));
  EXPECT_EQ(DeleteInfo(*table.getPtr()), Block({"5"}));
  EXPECT_TRUE(record->HadChanged(0));
  EXPECT_TRUE(record->HadChanged(1));
  // A refused append changes nothing.
  Auto<BaseRecord> duplicate = table->NewRecord();
  // Key 4 is filed again by now, so this append is refused.
  duplicate->set(0, 4);
  EXPECT_FALSE(table->AppendRecord(duplicate, false, false));
  EXPECT_EQ(DeleteInfo(*table.getPtr()), Block({"5"}));
}

// ClearAll records every key, listed in text order no matter the creation order; a table that was
// never given fields has nothing to clear and records nothing.
TEST(FieldSubTable, ClearAllRemembersEveryKey) {
  Auto<tBaseTable> table = SubTable({3, 1, 2});
  table->ClearAll();
  EXPECT_TRUE(table->IsEmpty());
  EXPECT_EQ(DeleteInfo(*table.getPtr()), Block({"1", "2", "3"}));

  Auto<tBaseTable> bare = NewFieldSubTable(false);
  bare->ClearAll();
  EXPECT_FALSE(bare->HasDeleteInfo());
}

// Key 7 is not in the table and is skipped without failing; only the key that was really removed
// enters the table's own delete information.
TEST(FieldSubTable, ApplyingDeleteInformationRemovesThePresentKeys) {
  Auto<tBaseTable> table = SubTable({1, 2});
  DataBuffer block;
  Fill(block, Block({"2", "7"}));
  EXPECT_TRUE(table->ApplyDeleteInfo(&block));
  EXPECT_EQ(Keys(*table.getPtr()), "1 ");
  EXPECT_EQ(DeleteInfo(*table.getPtr()), Block({"2"}));
}

TEST(FieldSubTable, BrokenDeleteInformationFails) {
  struct Case {
    std::string bytes;
    const char* line;
    const char* keysLeft;
  };
  // Keeps the four count bytes, the whole first key and two bytes of the second, so key "1" is
  // read and removed before reading key "2" fails; this is why only "2 " is left.
  const std::string keyCut = Block({"1", "2"}).substr(0, 4 + 3 + 2);
  const Case cases[] = {
      {"\x01\x00", "[FieldSubTable::ApplyDeleteInfo]\r\n   WARN: Read data fail", "1 2 "},
      {keyCut, "[FieldSubTable::ApplyDeleteInfo]\r\n   X: 恢复删除记录KEY失败", "2 "},
  };
  // Each case gets a fresh table and a fresh capture; the logged line may be an error or a
  // warning, so both lists are merged and exactly one line must match.
  for (const Case& c : cases) {
    CapturedLogs logs;
    Auto<tBaseTable> table = SubTable({1, 2});
    DataBuffer block;
    Fill(block, c.bytes);
    EXPECT_FALSE(table->ApplyDeleteInfo(&block));
    std::vector<std::string> lines = logs.errors();
    for (const std::string& line : logs.normal()) lines.push_back(line);
    EXPECT_THAT(lines, ElementsAre(HasSubstr(c.line)));
    EXPECT_EQ(Keys(*table.getPtr()), c.keysLeft);
  }
}

// The name is not stored, so GetTableName still gives "", and setting it writes no log line.
TEST(FieldSubTable, HasNoNameAndItsOwnType) {
  CapturedLogs logs;
  Auto<tBaseTable> table = NewFieldSubTable(false);
  table->SetTableName("kept?");
  EXPECT_STREQ(table->GetTableName(), "");
  EXPECT_STREQ(table->GetTableType(), "FieldTable");
  EXPECT_TRUE(table->NeedCheckRecordChange());
  EXPECT_TRUE(logs.normal().empty());
}

// Tells what the DB field table reported about the backing table.
class BackedRecord : public IndexDBRecord {
 public:
  using IndexDBRecord::IndexDBRecord;
  // Only records the flag passed each time, so a test can check how many reports came and which
  // value each had.
  void SetNewInBackingTable(bool isNew) override { reports.push_back(isNew); }
  std::vector<bool> reports;
};

// A DB_TABLE field over a backing table id INT, v STRING holding the given keys.
class DBFieldTableTest : public testing::Test {
 protected:
  // The field info holds the backing table, and NewSubTable returns a DB field table bound to it,
  // so mSub is built only after setBackingTable.
  void SetUp() override {
    mBacking = NewSkipTable(false);
    mBacking->AppendField("id", FIELD_INT);
    mBacking->AppendField("v", FIELD_STRING);
    mField.setBackingTable(mBacking, "Backing", false);
    mSub = mField.NewSubTable();
  }

  // Makes a record of the backing table's type, allocates its data and sets key column 0, without
  // filing it in any table.
  Auto<BaseRecord> Backed(int key) {
    Auto<BaseRecord> record = new BackedRecord(mBacking->GetTablePtr());
    record->_alloctData(0);
    record->set(0, key);
    return record;
  }

  Auto<tBaseTable> mBacking;
  ExDBTableFieldInfo mField;
  Auto<tBaseTable> mSub;
};

// The sub-table shares the backing table's field index; a created record is filed in both tables
// as the same object, and creating it counts as delete information.
TEST_F(DBFieldTableTest, RecordsAreMadeByTheBackingTable) {
  EXPECT_STREQ(mSub->GetTableType(), "DBFieldTable");
  EXPECT_EQ(mSub->GetField().getPtr(), mBacking->GetField().getPtr());
  EXPECT_FALSE(mSub->NeedCheckRecordChange());
  Auto<BaseRecord> created = mSub->CreateRecord(5, false);
  ASSERT_TRUE(created.valid());
  EXPECT_EQ(created->GetTable(), mBacking.getPtr());
  EXPECT_EQ(mBacking->GetRecord(5).getPtr(), created.getPtr());
  EXPECT_EQ(mSub->GetRecord(5).getPtr(), created.getPtr());
  EXPECT_TRUE(mSub->HasDeleteInfo());
  mSub->ClearDeleteInfo();
  EXPECT_FALSE(mSub->HasDeleteInfo());

  // NewRecord makes a record of the backing table but files nothing, so the count stays 1.
  EXPECT_EQ(mSub->NewRecord()->GetTable(), mBacking.getPtr());
  EXPECT_EQ(mSub->GetRecordCount(), 1);
  // GrowthNewRecord gives the next key after 5, and that record also enters both tables.
  Auto<BaseRecord> grown = mSub->GrowthNewRecord(nullptr);
  ASSERT_TRUE(grown.valid());
  EXPECT_EQ(Keys(*mSub.getPtr()), "5 6 ");
  EXPECT_EQ(Keys(*mBacking.getPtr()), "5 6 ");
}

// The backing table already holds key 5, so the plain create fails and nothing is listed; the
// create that passes true succeeds with the same key.
TEST_F(DBFieldTableTest, AKeyTheBackingTableRefusesIsNotListed) {
  mBacking->CreateRecord(5, false);
  CapturedLogs logs;
  EXPECT_FALSE(mSub->CreateRecord(5, false).valid());
  EXPECT_EQ(mSub->GetRecordCount(), 0);
  EXPECT_FALSE(mSub->HasDeleteInfo());
  EXPECT_TRUE(mSub->CreateRecord("5", true).valid());
  EXPECT_EQ(Keys(*mSub.getPtr()), "5 ");
}

// With restore true the record enters the backing table: the first record is reported as new
// there, the second with the same key is reported as not new and replaces the first in both
// tables.
TEST_F(DBFieldTableTest, RestoredAppendEntersTheBackingTable) {
  Auto<BaseRecord> fresh = Backed(3);
  EXPECT_TRUE(mSub->AppendRecord(fresh, false, true));
  Auto<BaseRecord> again = Backed(3);
  EXPECT_TRUE(mSub->AppendRecord(again, false, true));
  EXPECT_EQ(static_cast<BackedRecord&>(*fresh.getPtr()).reports, std::vector<bool>{true});
  EXPECT_EQ(static_cast<BackedRecord&>(*again.getPtr()).reports, std::vector<bool>{false});
  EXPECT_EQ(mBacking->GetRecord(3).getPtr(), again.getPtr());
  EXPECT_EQ(mSub->GetRecord(3).getPtr(), again.getPtr());

  // Without restore only the own index takes it.
  EXPECT_TRUE(mSub->AppendRecord(Backed(4), false, false));
  EXPECT_EQ(Keys(*mSub.getPtr()), "3 4 ");
  EXPECT_EQ(Keys(*mBacking.getPtr()), "3 ");
}

// DeleteRecord removes from both tables and marks delete information; a record already deleted is
// refused.
TEST_F(DBFieldTableTest, DeletingReachesTheBackingTableUnlessTheFieldSaysNo) {
  Auto<BaseRecord> first = mSub->CreateRecord(1, false);
  Auto<BaseRecord> second = mSub->CreateRecord(2, false);
  mSub->ClearDeleteInfo();
  EXPECT_TRUE(mSub->DeleteRecord(first));
  EXPECT_EQ(Keys(*mSub.getPtr()), "2 ");
  EXPECT_EQ(Keys(*mBacking.getPtr()), "2 ");
  EXPECT_TRUE(mSub->HasDeleteInfo());
  EXPECT_FALSE(mSub->DeleteRecord(first));

  // With this attribute set on the field, only the own index loses the record and the backing
  // table keeps key 2.
  mField.setAttribute(DBFieldTable::kKeepBackingRecord);
  EXPECT_TRUE(mSub->DeleteRecord(second));
  EXPECT_EQ(Keys(*mSub.getPtr()), "");
  EXPECT_EQ(Keys(*mBacking.getPtr()), "2 ");
}

// Neither RemoveRecord nor ClearAll reaches the backing table, and neither marks delete
// information.
TEST_F(DBFieldTableTest, RemovingAndClearingTouchOnlyTheOwnIndex) {
  mSub->CreateRecord(1, false);
  mSub->CreateRecord(2, false);
  mSub->ClearDeleteInfo();
  EXPECT_TRUE(mSub->RemoveRecord(1));
  mSub->ClearAll();
  EXPECT_EQ(Keys(*mSub.getPtr()), "");
  EXPECT_EQ(Keys(*mBacking.getPtr()), "1 2 ");
  EXPECT_FALSE(mSub->HasDeleteInfo());
}

// Listed key 2 is deleted from both tables; key 3 is not in the own index and stays in the backing
// table.
TEST_F(DBFieldTableTest, DeleteInformationDeletesListedRecords) {
  mSub->CreateRecord(1, false);
  mSub->CreateRecord(2, false);
  mBacking->CreateRecord(3, false);
  mSub->ClearDeleteInfo();
  DataBuffer block;
  Fill(block, Block({"2", "3"}));
  EXPECT_TRUE(mSub->ApplyDeleteInfo(&block));
  EXPECT_EQ(Keys(*mSub.getPtr()), "1 ");
  EXPECT_EQ(Keys(*mBacking.getPtr()), "1 3 ");
  EXPECT_TRUE(mSub->HasDeleteInfo());
  // Delete information is marked, yet the save writes no bytes and still succeeds.
  DataBuffer written;
  EXPECT_TRUE(mSub->SaveDeleteInfo(&written, true));
  EXPECT_EQ(written.dataSize(), 0);
}

// After the backing table is dropped, each making or deleting call fails, and each logs one error
// in the order the calls were made.
TEST_F(DBFieldTableTest, WithoutBackingTableNothingIsMade) {
  Auto<BaseRecord> listed = mSub->CreateRecord(1, false);
  mField.setBackingTable(Auto<tBaseTable>(), "", false);
  CapturedLogs logs;
  EXPECT_FALSE(mSub->CreateRecord(2, false).valid());
  EXPECT_FALSE(mSub->NewRecord().valid());
  EXPECT_FALSE(mSub->GrowthNewRecord(nullptr).valid());
  EXPECT_FALSE(mSub->AppendRecord(Backed(4), false, true));
  EXPECT_FALSE(mSub->DeleteRecord(listed));
  EXPECT_THAT(
      logs.errors(),
      ElementsAre(
          HasSubstr("[DBFieldTable::CreateRecord]\r\n   X: DB field DB table is NULL"),
          HasSubstr("[DBFieldTable::NewRecord]"), HasSubstr("[DBFieldTable::GrowthNewRecord]"),
          HasSubstr("[DBFieldTable::AppendRecord]"), HasSubstr("[DBFieldTable::DeleteRecord]")));
  // Lookups in the own index and applying delete information still work without the backing table
  // and log nothing; applying key "1" succeeds yet leaves record 1 listed.
  logs.clear();
  EXPECT_EQ(mSub->GetRecord(1).getPtr(), listed.getPtr());
  DataBuffer block;
  Fill(block, Block({"1"}));
  EXPECT_TRUE(mSub->ApplyDeleteInfo(&block));
  EXPECT_EQ(Keys(*mSub.getPtr()), "1 ");
  EXPECT_TRUE(logs.errors().empty());
}

}  // namespace
