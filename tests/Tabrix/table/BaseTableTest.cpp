/*
 * Exercises the base table through its public calls: schema setup with AppendField and InitField,
 * the main index that a column-zero field installs, keyed create, lookup and removal, growth keys,
 * key changes made through record setters, update bits, and the base save/load callbacks. Each
 * test builds its own table, mostly through IdTable and Row, and checks both the results and the
 * log lines that failing calls leave in CapturedLogs. Records held in Auto handles outlive clears,
 * schema swaps and table destruction, and the tests check that these records end up detached but
 * keep their values.
 */
#include "Tabrix/table/BaseTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tabrix/core/DataBuffer.h"
#include "Tabrix/model/FieldInfo.h"
#include "Tabrix/model/FieldTypeRegistry.h"
#include "Tabrix/table/BaseRecord.h"
#include "Tabrix/table/MemoryTableFieldIndex.h"
#include "Tabrix/table/RecordIndex.h"
#include "tests/Tabrix/table/TableTextSupport.h"
#include "tests/support/AssertReport.h"
#include "tests/support/CaptureLog.h"

namespace {

using table_text::Load;
using table_text::Mismatch;
using table_text::Rows;
using testing_support::CapturedLogs;

// A table keyed by INT "id" with a STRING "name" and an INT "n".
Auto<tBaseTable> IdTable() {
  // With false the schema is a BaseFieldIndex and with true a MemoryTableFieldIndex, as the first
  // test checks by casting.
  Auto<tBaseTable> table = NewSkipTable(false);
  // Appending an INT field at column zero also installs the main index, so the records that follow
  // can be filed and found by id.
  table->AppendField("id", FIELD_INT);
  table->AppendField("name", FIELD_STRING);
  table->AppendField("n", FIELD_INT);
  return table;
}

// Creates a record under id without replacing anything. When the key is taken or the table has no
// main index, the handle comes back invalid and the name is left unset.
Auto<BaseRecord> Row(tBaseTable* table, long long id, const char* name) {
  Auto<BaseRecord> record = table->CreateRecord(id, false);
  if (record.valid()) record->set(1, name);
  return record;
}

// Copies the cell into a std::string so EXPECT_EQ compares text contents rather than pointers.
std::string Text(const Auto<BaseRecord>& record, int col) { return record[col].c_str(); }

TEST(BaseTable, NewTablesHaveTheirSchemaKindNameAndNoMainIndex) {
  // The flag picks the schema class: false gives a BaseFieldIndex and true a
  // MemoryTableFieldIndex. A field sub-table built with false has no schema at all.
  Auto<tBaseTable> plain = NewSkipTable(false);
  Auto<tBaseTable> pooled = NewSkipTable(true);
  Auto<tBaseTable> sub = NewFieldSubTable(false);
  ASSERT_TRUE(plain->GetField().valid());
  EXPECT_EQ(plain->GetField()->getIndexType(), 0);
  EXPECT_NE(dynamic_cast<BaseFieldIndex*>(plain->GetField().getPtr()), nullptr);
  EXPECT_EQ(plain->GetField()->getCount(), 0);
  EXPECT_NE(dynamic_cast<MemoryTableFieldIndex*>(pooled->GetField().getPtr()), nullptr);
  EXPECT_FALSE(sub->GetField().valid());
  EXPECT_NE(dynamic_cast<MemoryTableFieldIndex*>(NewFieldSubTable(true)->GetField().getPtr()),
            nullptr);

  // None of the three tables has a field yet, so none has a main index, its column reads -1, the
  // growth key reads 0 and no index named id exists.
  for (tBaseTable* table : {plain.getPtr(), pooled.getPtr(), sub.getPtr()}) {
    EXPECT_FALSE(table->GetMainIndex().valid());
    EXPECT_EQ(table->GetMainIndexCol(), -1);
    EXPECT_EQ(table->GetLastGrowthKey(), 0);
    EXPECT_EQ(table->GetRecordCount(), 0);
    EXPECT_TRUE(table->IsEmpty());
    EXPECT_FALSE(table->GetIndex("id").valid());
  }
  // A skip table starts out named DEFAULT and can be renamed, while a field sub-table starts with
  // an empty name.
  EXPECT_STREQ(plain->GetTableName(), "DEFAULT");
  EXPECT_STREQ(plain->GetTableType(), "SkipTable");
  EXPECT_STREQ(sub->GetTableType(), "FieldTable");
  EXPECT_STREQ(sub->GetTableName(), "");
  plain->SetTableName("cfg");
  EXPECT_STREQ(plain->GetTableName(), "cfg");
}

TEST(BaseTable, PlainAndNormalTablesKeepNoName) {
  CapturedLogs logs;
  // These two classes ignore SetTableName, answer None, and log one warning per call. The two
  // expected warnings below are those warnings.
  Auto<tBaseTable> base = new BaseTable(BaseTable::kPlainSchema);
  Auto<tBaseTable> normal = new NormalBaseTable(BaseTable::kPlainSchema);
  EXPECT_STREQ(base->GetTableType(), "Table");
  EXPECT_STREQ(normal->GetTableType(), "SkipTable");
  for (tBaseTable* table : {base.getPtr(), normal.getPtr()}) {
    table->SetTableName("cfg");
    EXPECT_STREQ(table->GetTableName(), "None");
    table->AppendField("id", FIELD_INT);
  }
  EXPECT_EQ(Mismatch(logs.normal(), {"不能保存表格索引名称,可能为了节省空间",
                                     "不能保存表格索引名称,可能为了节省空间"}),
            "");
  // A plain BaseTable refuses update bits by column and by name. The normal table accepts a known
  // name and column 40 but refuses an unknown name, and a sub-table without a schema refuses too.
  EXPECT_FALSE(base->SetUpdateField(0, true));
  EXPECT_FALSE(base->SetUpdateField("id", true));
  EXPECT_TRUE(normal->SetUpdateField("id", true));
  EXPECT_FALSE(normal->SetUpdateField("missing", true));
  EXPECT_TRUE(normal->SetUpdateField(40, true));
  EXPECT_FALSE(NewFieldSubTable(false)->SetUpdateField(0, true));
}

TEST(BaseTable, FieldsAreAppendedAndColumnZeroSetsTheMainIndex) {
  Auto<tBaseTable> table = NewSkipTable(false);
  // The first field becomes column zero, and an INT field there installs an IntEasyMapIndex as the
  // main index.
  tFieldInfo* id = table->AppendField("ID", FIELD_INT);
  ASSERT_NE(id, nullptr);
  EXPECT_EQ(table->GetMainIndexCol(), 0);
  EXPECT_STREQ(table->GetMainIndex()->_typeName(), "class IntEasyMapIndex");
  ASSERT_NE(table->AppendField("KEY", "STRING"), nullptr);
  EXPECT_EQ(table->GetField()->getFieldCol("ID"), 0);
  EXPECT_EQ(table->GetField()->getFieldCol("KEY"), 1);
  // An unknown type name or type code returns null and adds no column, so the count stays at two.
  EXPECT_EQ(table->AppendField("X", "NOSUCHTYPE"), nullptr);
  EXPECT_EQ(table->AppendField("X", 99), nullptr);
  EXPECT_EQ(table->GetField()->getCount(), 2);
  // UpdateField succeeds on a table that has a schema and fails on a sub-table that has none.
  EXPECT_TRUE(table->UpdateField());
  EXPECT_FALSE(NewFieldSubTable(false)->UpdateField());
}

TEST(BaseTable, ATableWithoutMainIndexAnswersEveryKeyedOperation) {
  CapturedLogs logs;
  Auto<tBaseTable> table = NewSkipTable(false);
  // A FLOAT first column gets no main index, so every keyed call below fails and returns an empty
  // or false result.
  table->AppendField("k", FIELD_FLOAT);
  table->AppendField("v", FIELD_STRING);
  EXPECT_FALSE(table->GetMainIndex().valid());
  auto* base = static_cast<BaseTable*>(table.getPtr());
  EXPECT_FALSE(base->HasRecord("7"));
  EXPECT_FALSE(base->HasRecord(7.0f));
  EXPECT_FALSE(base->HasRecord(7LL));
  EXPECT_FALSE(table->GetRecord(7).valid());
  EXPECT_FALSE(table->GetRecord("7").valid());
  EXPECT_FALSE(table->CreateRecord("7", true).valid());
  EXPECT_FALSE(table->CreateRecord(7.5f, true).valid());
  EXPECT_FALSE(table->CreateRecord(7, true).valid());
  // NewRecord needs only the schema, so it still works. The record it returns is not filed, and so
  // cannot be appended, removed or deleted.
  Auto<BaseRecord> record = table->NewRecord();
  ASSERT_TRUE(record.valid());
  EXPECT_FALSE(table->AppendRecord(record, true, false));
  EXPECT_FALSE(table->GrowthNewRecord(nullptr).valid());
  EXPECT_FALSE(table->RemoveRecord(record));
  EXPECT_FALSE(table->RemoveRecord(7));
  EXPECT_FALSE(table->RemoveRecord("7"));
  EXPECT_FALSE(table->RemoveRecord(7.0f));
  EXPECT_FALSE(table->DeleteRecord(record));
  EXPECT_FALSE(table->GetRecordIt().valid());
  EXPECT_FALSE(table->GetRecordIt(record).valid());
  EXPECT_EQ(table->GetRecordCount(), 0);
  // Only the three keyed CreateRecord calls are expected in the error log; each shows its key,
  // with 7.5 printed as a float.
  EXPECT_EQ(Mismatch(logs.errors(), {"IndexBaseTable]>[111], [BaseTable::CreateRecord]\r\n   X: "
                                     "ERROR: DEFAULT 加入到主索引失败 >7",
                                     "[99], [BaseTable::CreateRecord]\r\n   X: ERROR: DEFAULT "
                                     "加入到主索引失败 >7.500000",
                                     "[122], [BaseTable::CreateRecord]\r\n   X: ERROR: DEFAULT "
                                     "加入到主索引失败 >7"}),
            "");
}

TEST(BaseTable, CreateRecordRefusesATakenKeyUnlessReplacing) {
  CapturedLogs logs;
  Auto<tBaseTable> table = IdTable();
  Auto<BaseRecord> first = table->CreateRecord(5, false);
  ASSERT_TRUE(first.valid());
  EXPECT_EQ(static_cast<int>(first[0]), 5);
  // With replace false, a key that is already taken fails and logs the key, and the first record
  // stays filed.
  EXPECT_FALSE(table->CreateRecord(5, false).valid());
  EXPECT_EQ(Mismatch(logs.errors(), {"ERROR: DEFAULT 加入到主索引失败 >5"}), "");

  // With replace true, a new record object takes key 5, and the count stays at one.
  Auto<BaseRecord> second = table->CreateRecord(5, true);
  ASSERT_TRUE(second.valid());
  EXPECT_NE(second.getPtr(), first.getPtr());
  EXPECT_EQ(table->GetRecord(5).getPtr(), second.getPtr());
  EXPECT_EQ(table->GetRecordCount(), 1);
}

TEST(BaseTable, KeysInAnyFormReachTheSameRecord) {
  Auto<tBaseTable> table = IdTable();
  // The INT key column converts every key form to the same integer: the text "12", the float 12.7
  // truncated to 12, and each integer width. So all six lookups find one record.
  Auto<BaseRecord> record = table->CreateRecord("12", false);
  ASSERT_TRUE(record.valid());
  for (Auto<BaseRecord> found :
       {table->GetRecord(12), table->GetRecord("12"), table->GetRecord(AString("12")),
        table->GetRecord(12.7f), table->GetRecord(12ull), table->GetRecord(12LL)}) {
    EXPECT_EQ(found.getPtr(), record.getPtr());
  }
  EXPECT_TRUE(static_cast<BaseTable*>(table.getPtr())->HasRecord("12"));
  EXPECT_TRUE(table->CreateRecord(AString("13"), false).valid());
  EXPECT_TRUE(table->CreateRecord(14.2f, false).valid());
  // Rows joins each record's cells with |, in key order. The unset name is empty and n reads 0.
  // The float 14.2 was filed as 14, which is why RemoveRecord(14.0f) finds it.
  EXPECT_EQ(Rows(table.getPtr()), (std::vector<std::string>{"12||0", "13||0", "14||0"}));
  EXPECT_TRUE(table->RemoveRecord("13"));
  EXPECT_TRUE(table->RemoveRecord(14.0f));
  EXPECT_TRUE(table->DeleteRecord(record));
  EXPECT_TRUE(table->IsEmpty());
}

// A skip table that records each OnReplaceRecord call as an old/new pointer pair, so a test can
// see what a replace passes in.
class ReplaceWatchingTable : public SkipBaseTable {
 public:
  ReplaceWatchingTable() : SkipBaseTable(kPlainSchema) {}
  void OnReplaceRecord(Auto<BaseRecord> oldRecord, Auto<BaseRecord> newRecord) override {
    calls.push_back({oldRecord.getPtr(), newRecord.getPtr()});
  }
  std::vector<std::pair<BaseRecord*, BaseRecord*>> calls;
};
}  // namespace
TABRIX_TYPE_NAME(ReplaceWatchingTable, "class ReplaceWatchingTable");
namespace {

// Appending a record already filed under its own key, with replace true, files it again. The hook
// sees the same pointer as both old and new, and the count stays one.
TEST(BaseTable, AppendingAFiledRecordWithReplaceFilesItAgain) {
  Auto<ReplaceWatchingTable> table = new ReplaceWatchingTable();
  table->AppendField("id", FIELD_INT);
  Auto<BaseRecord> r = table->CreateRecord(3, false);
  ASSERT_TRUE(r.valid());
  ASSERT_TRUE(table->AppendRecord(r, true, false));
  EXPECT_EQ(table->calls,
            (std::vector<std::pair<BaseRecord*, BaseRecord*>>{{r.getPtr(), r.getPtr()}}));
  EXPECT_EQ(table->GetRecordCount(), 1);
  EXPECT_EQ(table->GetRecord(3).getPtr(), r.getPtr());
  EXPECT_TRUE(r->IsInTable());

  // A loose record whose key 3 is taken, appended with replace false, is refused and stays outside
  // the table.
  Auto<BaseRecord> loose = table->NewRecord();
  loose->set(0, 3LL);
  EXPECT_FALSE(table->AppendRecord(loose, false, false));
  EXPECT_FALSE(loose->IsInTable());
}

TEST(BaseTable, GrowthKeysContinueAboveTheGreatestKey) {
  CapturedLogs logs;
  Auto<tBaseTable> table = IdTable();
  // In an empty INT table the growth keys start at 1 and go up by one, and GetLastGrowthKey
  // reports the latest key.
  Auto<BaseRecord> one = table->GrowthNewRecord(nullptr);
  Auto<BaseRecord> two = table->GrowthNewRecord(nullptr);
  ASSERT_TRUE(one.valid() && two.valid());
  EXPECT_EQ(static_cast<int>(one[0]), 1);
  EXPECT_EQ(static_cast<int>(two[0]), 2);
  EXPECT_EQ(table->GetLastGrowthKey(), 2);
  // A grown record comes back with its name column marked as changed.
  EXPECT_TRUE(two->HadChanged(1));

  // A stream restores the values; the key is the growth key all the same.
  Auto<BaseRecord> source = Row(table.getPtr(), 40, "forty");
  // Record 40 is saved to a buffer and a record is grown from it. The name is restored, but the
  // key is 41, one above the greatest key 40, and not the stored id.
  DataBuffer image;
  ASSERT_TRUE(source->saveData(&image));
  Auto<BaseRecord> grown = table->GrowthNewRecord(&image);
  ASSERT_TRUE(grown.valid());
  EXPECT_EQ(static_cast<int>(grown[0]), 41);
  EXPECT_EQ(Text(grown, 1), "forty");

  // An empty buffer still yields a record. The failed restore is only logged, first by the record
  // and then by GrowthNewRecord.
  DataBuffer empty;
  EXPECT_TRUE(table->GrowthNewRecord(&empty).valid());
  EXPECT_EQ(
      Mismatch(logs.errors(), {"[BaseRecord::restoreData]",
                               "[241], [BaseTable::GrowthNewRecord]\r\n   X: 恢复记录数据失败"}),
      "");

  logs.clear();
  Auto<tBaseTable> named = NewSkipTable(false);
  named->AppendField("name", FIELD_STRING);
  // A STRING first column gives a StringEasyHashIndex, which cannot make growth keys. The call
  // fails, logs the index type, and the last growth key reads -1.
  EXPECT_FALSE(named->GrowthNewRecord(nullptr).valid());
  EXPECT_EQ(named->GetLastGrowthKey(), -1);
  EXPECT_EQ(
      Mismatch(logs.errors(), {"ERROR: 当前索引[class StringEasyHashIndex]不支持自增创建记录"}),
      "");
}

TEST(BaseTable, ChangingTheKeyThroughASetterRefilesTheRecord) {
  Auto<tBaseTable> table = IdTable();
  Auto<BaseRecord> record = Row(table.getPtr(), 5, "five");
  // Setting column 0 on a filed record moves it in the main index from 5 to 9, and the text "11"
  // moves it again. The record is never counted twice.
  ASSERT_TRUE(record->set(0, 9));
  EXPECT_FALSE(table->GetRecord(5).valid());
  EXPECT_EQ(table->GetRecord(9).getPtr(), record.getPtr());
  ASSERT_TRUE(record->set(0, "11"));
  EXPECT_EQ(table->GetRecord(11).getPtr(), record.getPtr());
  EXPECT_EQ(table->GetRecordCount(), 1);

  // Another record under the old key stays where it is.
  Auto<BaseRecord> other = Row(table.getPtr(), 20, "twenty");
  // The record is not filed under 20, so reporting 20 as its old key must not remove other, which
  // is filed there.
  static_cast<BaseTable*>(table.getPtr())->OnRecordKeyChanged(record, 0, 20LL);
  EXPECT_EQ(table->GetRecord(20).getPtr(), other.getPtr());
  EXPECT_EQ(table->GetRecord(11).getPtr(), record.getPtr());

  // A loose record is in no index, so its key change files nothing. Key 30 is not found and the
  // count stays two.
  Auto<BaseRecord> loose = table->NewRecord();
  ASSERT_TRUE(loose->set(0, 30));
  EXPECT_FALSE(table->GetRecord(30).valid());
  EXPECT_EQ(table->GetRecordCount(), 2);
}

TEST(BaseTable, SetMainIndexStartsAnEmptyIndex) {
  Auto<tBaseTable> table = IdTable();
  std::vector<Auto<BaseRecord>> held;
  for (long long id : {1, 2, 3}) held.push_back(Row(table.getPtr(), id, "x"));

  // An unknown column name and an out-of-range column both fail.
  EXPECT_FALSE(table->SetMainIndex("missing", false, false));
  EXPECT_FALSE(table->SetMainIndex(7, false, false));
  Auto<tBaseTable> floating = NewSkipTable(false);
  floating->AppendField("id", FIELD_INT);
  floating->AppendField("f", FIELD_FLOAT);
  ASSERT_TRUE(floating->CreateRecord(1, false).valid());
  // A FLOAT column cannot become the main index. The call fails, and the index on column 0 keeps
  // its record.
  EXPECT_FALSE(floating->SetMainIndex("f", false, false));
  EXPECT_EQ(floating->GetMainIndexCol(), 0);
  EXPECT_EQ(floating->GetRecordCount(), 1);

  // Switching the main index to name builds a fresh, empty StringEasyHashIndex. The three records
  // drop out of the table, but the held handles keep their data.
  EXPECT_TRUE(table->SetMainIndex("name", false, false));
  EXPECT_EQ(table->GetMainIndexCol(), 1);
  EXPECT_STREQ(table->GetMainIndex()->_typeName(), "class StringEasyHashIndex");
  EXPECT_EQ(table->GetRecordCount(), 0);
  EXPECT_EQ(Text(held[2], 1), "x");
}

TEST(BaseTable, ClearAllLetsGoOfRecordsHeldElsewhere) {
  Auto<tBaseTable> table = IdTable();
  Auto<BaseRecord> kept = Row(table.getPtr(), 1, "one");
  Row(table.getPtr(), 2, "two");
  // ClearAll empties the main index but keeps the index itself, so key 1 can be created again. The
  // record held outside keeps its name.
  table->ClearAll();
  EXPECT_TRUE(table->IsEmpty());
  EXPECT_FALSE(table->GetRecord(1).valid());
  EXPECT_EQ(Text(kept, 1), "one");
  EXPECT_TRUE(table->GetMainIndex().valid());
  EXPECT_TRUE(Row(table.getPtr(), 1, "again").valid());
}

TEST(BaseTable, ANewSchemaLeavesEarlierRecordsOnTheOldOne) {
  Auto<tBaseTable> table = IdTable();
  std::vector<Auto<BaseRecord>> held;
  for (long long id : {1, 2, 3}) held.push_back(Row(table.getPtr(), id, "x"));
  Auto<FieldIndex> old = table->GetField();

  Auto<FieldIndex> empty = new BaseFieldIndex();
  // A null schema and a schema with no fields both fail. The empty schema is still taken, and it
  // detaches the old records, while the old main index keeps counting three.
  EXPECT_FALSE(table->InitField(Auto<FieldIndex>()));
  EXPECT_FALSE(table->InitField(empty));
  EXPECT_EQ(table->GetRecordCount(), 3) << "a schema without fields keeps the old main index";
  EXPECT_EQ(held[0]->GetTable(), nullptr) << "but the table took the new schema";

  Auto<tBaseTable> fresh = IdTable();
  Auto<FieldIndex> before = fresh->GetField();
  Auto<BaseRecord> record = Row(fresh.getPtr(), 1, "x");
  // A two-field schema with a STRING first column is accepted. The table takes this exact object
  // and starts empty, keyed by string. Detached records keep the schema they were built with.
  Auto<FieldIndex> two = new BaseFieldIndex();
  two->setFieldByType("key", FIELD_STRING, 0);
  two->setFieldByType("v", FIELD_INT, 1);
  EXPECT_TRUE(fresh->InitField(two));
  EXPECT_EQ(fresh->GetField().getPtr(), two.getPtr());
  EXPECT_EQ(fresh->GetRecordCount(), 0);
  EXPECT_EQ(record->GetTable(), nullptr);
  EXPECT_EQ(record->GetField().getPtr(), before.getPtr());
  EXPECT_EQ(held[0]->GetField().getPtr(), old.getPtr());
  EXPECT_EQ(Text(record, 1), "x");
  EXPECT_TRUE(fresh->CreateRecord("k", false).valid());
}

TEST(BaseTable, ResetFieldKeepsOnlyAnEmptySchema) {
  Auto<tBaseTable> pooled = NewSkipTable(true);
  Auto<FieldIndex> pool = pooled->GetField();
  // When there are no fields yet, ResetField keeps the same pooled schema object.
  pooled->ResetField();
  EXPECT_EQ(pooled->GetField().getPtr(), pool.getPtr());

  pooled->AppendField("id", FIELD_INT);
  Auto<BaseRecord> record = pooled->CreateRecord(1, false);
  // Once fields exist, ResetField swaps in an empty schema that is not pooled, drops the main
  // index and detaches records, which keep their values.
  pooled->ResetField();
  EXPECT_EQ(dynamic_cast<MemoryTableFieldIndex*>(pooled->GetField().getPtr()), nullptr);
  EXPECT_EQ(pooled->GetField()->getCount(), 0);
  EXPECT_FALSE(pooled->GetMainIndex().valid());
  EXPECT_EQ(record->GetTable(), nullptr);
  EXPECT_EQ(static_cast<int>(record[0]), 1);

  Auto<tBaseTable> sub = NewFieldSubTable(false);
  // A sub-table that had no schema gets an empty one.
  sub->ResetField();
  EXPECT_TRUE(sub->GetField().valid());
}

TEST(BaseTable, DestroyingATableDetachesTheRecordsThatSurviveIt) {
  Auto<BaseRecord> record;
  {
    Auto<tBaseTable> table = NewSkipTable(true);
    table->AppendField("id", FIELD_INT);
    table->AppendField("name", FIELD_STRING);
    record = Row(table.getPtr(), 4, "four");
  }
  // The record outlives its table. It is detached but can still be read and written, and it has no
  // table to remove itself from.
  EXPECT_EQ(record->GetTable(), nullptr);
  EXPECT_EQ(Text(record, 1), "four");
  EXPECT_TRUE(record->set(1, "still"));
  EXPECT_FALSE(record->RemoveFromTable());
}

TEST(BaseTable, UpdateBitsAreSwitchedPerColumn) {
  Auto<tBaseTable> table = IdTable();
  Auto<BaseRecord> record = Row(table.getPtr(), 1, "a");
  // With the update bit on for column 2, setting n is not marked as a change, while the name set
  // by Row still is.
  ASSERT_TRUE(table->SetUpdateField(2, true));
  ASSERT_TRUE(record->set(2, 5));
  EXPECT_FALSE(record->HadChanged(2));
  EXPECT_TRUE(record->HadChanged(1));
  // Turning the bit off makes column 2 report the earlier set as changed.
  ASSERT_TRUE(table->SetUpdateField("n", false));
  EXPECT_TRUE(record->HadChanged(2));

  Auto<tBaseTable> other = IdTable();
  ASSERT_TRUE(other->SetUpdateField(2, true));
  // Appending a field leaves the update bit of column 2 clear, so bits set earlier do not survive
  // a schema change.
  other->AppendField("extra", FIELD_INT);
  EXPECT_TRUE(other->GetField()->isFieldBitClear(2));
}

TEST(BaseTable, CheckRecordWarnsThenLooksUp) {
  CapturedLogs logs;
  Auto<tBaseTable> table = IdTable();
  Auto<BaseRecord> record = Row(table.getPtr(), 3, "c");
  Auto<BaseRecord> out;
  // Each CheckRecord call logs a warning and then does an ordinary lookup. A miss leaves out
  // invalid.
  EXPECT_TRUE(table->CheckRecord("3", out));
  EXPECT_EQ(out.getPtr(), record.getPtr());
  EXPECT_FALSE(table->CheckRecord("4", out));
  EXPECT_FALSE(out.valid());
  EXPECT_EQ(Mismatch(logs.normal(),
                     {"[tBaseTable::CheckRecord]\r\n   WARN: 一般表格不需要执行CheckRecord",
                      "一般表格不需要执行CheckRecord"}),
            "");
}

// Logs each answer as record or empty plus ok or failed, and logs its own destruction, so a test
// can see that the table deletes the callback after answering.
class CountingCallback : public RecordDataCallback {
 public:
  explicit CountingCallback(std::vector<std::string>* calls) : mCalls(calls) {}
  ~CountingCallback() override { mCalls->push_back("deleted"); }
  void operator()(Auto<BaseRecord> record, bool ok) override {
    mCalls->push_back(std::string(record.valid() ? "record" : "empty") + (ok ? " ok" : " failed"));
  }

 private:
  // Not owned; the vector must outlive the callback.
  std::vector<std::string>* mCalls;
};

TEST(BaseTable, RecordDataByKeyAnswersThroughTheCallback) {
  CapturedLogs logs;
  Auto<tBaseTable> table = IdTable();
  Auto<BaseRecord> record = Row(table.getPtr(), 1, "a");
  std::vector<std::string> calls;
  // The base table implements neither call. Each answers "empty failed" and then deletes the
  // callback; with a null callback only the log line is left.
  table->SaveRecordData(1, record, true, new CountingCallback(&calls));
  table->LoadRecordData("1", "text", new CountingCallback(&calls));
  table->LoadRecordData(2, "text", nullptr);
  EXPECT_EQ(calls,
            (std::vector<std::string>{"empty failed", "deleted", "empty failed", "deleted"}));
  EXPECT_EQ(Mismatch(logs.errors(), {"[tBaseTable::SaveRecordData]\r\n   X: 未实现[SaveRecordData]",
                                     "[tBaseTable::LoadRecordData]\r\n   X: 未实现[LoadRecordData]",
                                     "未实现[LoadRecordData]"}),
            "");
}

TEST(BaseTable, DeleteInfoIsEmptyForOrdinaryTables) {
  Auto<tBaseTable> table = IdTable();
  DataBuffer buffer;
  // An ordinary table writes zero bytes of delete info, accepts applying that buffer, reports no
  // delete info and still asks for record changes to be checked.
  EXPECT_TRUE(table->SaveDeleteInfo(&buffer, true));
  EXPECT_EQ(buffer.dataSize(), 0);
  EXPECT_TRUE(table->ApplyDeleteInfo(&buffer));
  EXPECT_FALSE(table->HasDeleteInfo());
  EXPECT_TRUE(table->NeedCheckRecordChange());
}

TEST(BaseTableDeathTest, FieldsNeedASchema) {
  testing_support::AssertReport report;
  // AppendField on a sub-table without a schema trips an assertion, which ends the process under
  // the AssertReport in scope.
  EXPECT_DEATH(NewFieldSubTable(false)->AppendField("id", FIELD_INT), "");
}

}  // namespace
