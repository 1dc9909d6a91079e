/*
 * Tests ConfigTable, a table that reports itself as a SkipTable and whose main index is a hash
 * index picked from the key column's type. INT, BYTE and SHORT keys get IntEasyHashIndex, STRING
 * gets StringEasyHashIndex, UINT64 gets Int64HashIndex, and FLOAT gets none. Helpers build a table
 * keyed by a chosen type, file records straight into the main index and walk the table's iterator.
 * Most tests use these helpers to check bucket layout, growth keys, key conversions and iterator
 * moves through the RecordIndex and RecordIt interfaces. Captured logs let tests match the errors
 * and warnings the table writes.
 */
#include "Tabrix/table/ConfigTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tabrix/model/FieldTypeRegistry.h"
#include "Tabrix/table/BaseRecord.h"
#include "Tabrix/table/IntEasyHashIndex.h"
#include "Tabrix/table/RecordIndex.h"
#include "tests/Tabrix/table/TableTextSupport.h"
#include "tests/support/CaptureLog.h"

namespace {

using table_text::Load;
using table_text::Mismatch;
using table_text::Rows;
using testing_support::CapturedLogs;

// A configuration table keyed by a column of the given type, with a STRING "v".
Auto<tBaseTable> KeyedBy(int keyType) {
  Auto<tBaseTable> table = new ConfigTable();
  table->AppendField("id", keyType);
  table->AppendField("v", FIELD_STRING);
  return table;
}

// Files records under the keys straight into the main index.
std::vector<Auto<BaseRecord>> File(tBaseTable* table, const std::vector<long long>& keys) {
  // Each insert is checked in place so a refused key fails the test, and the records come back in
  // the order of the keys so tests can pick them by position.
  std::vector<Auto<BaseRecord>> records;
  for (long long key : keys) {
    Auto<BaseRecord> record = table->NewRecord();
    record->set(0, key);
    EXPECT_TRUE(table->GetMainIndex()->InsertRecord(record));
    records.push_back(record);
  }
  return records;
}

std::vector<long long> Walk(tBaseTable* table) {
  std::vector<long long> keys;
  for (Auto<RecordIt> it = table->GetRecordIt(); it->Have(); it->Next()) {
    // -99 marks a key that GetKey left unset.
    long long key = -99;
    EXPECT_TRUE(it->GetKey(key));
    keys.push_back(key);
  }
  return keys;
}

TEST(ConfigTable, IsAPlainSkipTableChoosingHashIndexes) {
  Auto<tBaseTable> table = new ConfigTable();
  EXPECT_STREQ(table->GetTableType(), "SkipTable");
  EXPECT_STREQ(table->GetTableName(), "DEFAULT");
  EXPECT_EQ(table->GetField()->getIndexType(), 0);

  struct Case {
    const char* text;
    const char* index;
  };
  // The same table is reloaded for every case, so each Load must replace the previous schema and
  // rows. The FLOAT case loads without error but leaves no main index and no records.
  const Case cases[] = {
      {"INT,STRING\r\nid,v\r\n2,b\r\n1,a\r\n", "class IntEasyHashIndex"},
      {"BYTE,STRING\r\nid,v\r\n2,b\r\n1,a\r\n", "class IntEasyHashIndex"},
      {"SHORT,STRING\r\nid,v\r\n2,b\r\n1,a\r\n", "class IntEasyHashIndex"},
      {"STRING,STRING\r\nid,v\r\n2,b\r\n1,a\r\n", "class StringEasyHashIndex"},
      {"UINT64,STRING\r\nid,v\r\n2,b\r\n1,a\r\n", "class Int64HashIndex"},
      {"FLOAT,STRING\r\nid,v\r\n2,b\r\n1,a\r\n", nullptr},
  };
  for (const Case& c : cases) {
    CapturedLogs logs;
    ASSERT_TRUE(Load(table.getPtr(), c.text)) << c.text;
    if (c.index == nullptr) {
      EXPECT_FALSE(table->GetMainIndex().valid());
      EXPECT_EQ(table->GetRecordCount(), 0);
      continue;
    }
    EXPECT_STREQ(table->GetMainIndex()->_typeName(), c.index);
    EXPECT_EQ(table->GetRecordCount(), 2) << c.text;
    // Lookup by the text "1" reaches the row filed as 1, whose column 1 is "a".
    EXPECT_STREQ(table->GetRecord("1")[1].c_str(), "a") << c.text;
  }
}

TEST(ConfigTable, RefusesSeveralRecordsPerKey) {
  CapturedLogs logs;
  Auto<tBaseTable> table = KeyedBy(FIELD_INT);
  // A multiple-key request is turned down: the index stays unique and the error below is logged.
  ASSERT_TRUE(table->SetMainIndex("id", false, true));
  EXPECT_FALSE(table->GetMainIndex()->IsMultiple());
  EXPECT_EQ(Mismatch(logs.errors(), {"[ConfigTable::NewRecordIndex]\r\n   X: [DEFAULT] "
                                     "配置表格不支持多键值, 当前使用唯一键值索引"}),
            "");
  Auto<BaseRecord> first = table->NewRecord();
  Auto<BaseRecord> second = table->NewRecord();
  first->set(0, 4);
  second->set(0, 4);
  // Both inserts of key 4 succeed; the second replaces the first, which then has no iterator
  // position in the index.
  EXPECT_TRUE(table->GetMainIndex()->InsertRecord(first));
  EXPECT_TRUE(table->GetMainIndex()->InsertRecord(second));
  EXPECT_EQ(table->GetRecordCount(), 1);
  EXPECT_EQ(table->GetRecord(4).getPtr(), second.getPtr());
  EXPECT_FALSE(table->GetMainIndex()->GetRecordIt(first).valid());
}

TEST(ConfigTable, WalksInBucketOrder) {
  Auto<tBaseTable> table = KeyedBy(FIELD_INT);
  // Keys sit in one of 8 buckets; the walk goes bucket by bucket and, within a bucket, along its
  // list.
  File(table.getPtr(), {17, 1, 9, -1, 0});
  // 1, 9 and 17 share bucket 1 in filing order; -1 lands in bucket 7.
  EXPECT_EQ(Walk(table.getPtr()), (std::vector<long long>{0, 17, 1, 9, -1}));
  // Removing 17 leaves 9 ahead of 1, so removal reorders what remains in the bucket instead of
  // keeping filing order.
  EXPECT_TRUE(table->RemoveRecord(17));
  EXPECT_EQ(Walk(table.getPtr()), (std::vector<long long>{0, 9, 1, -1}));
  EXPECT_TRUE(table->RemoveRecord(0));
  // With 0 gone, bucket 0 is empty and Begin lands on 9, now first in bucket 1.
  EXPECT_EQ(table->GetRecordIt()->Begin()[0].c_str(), std::string("9"));
}

TEST(ConfigTable, DoublesItsBucketsBeforeTheSixteenthEntry) {
  Auto<tBaseTable> table = KeyedBy(FIELD_INT);
  std::vector<long long> keys;
  for (long long k = 0; k < 15; ++k) keys.push_back(k);
  File(table.getPtr(), keys);
  // With 15 entries there are still 8 buckets, so k and k + 8 share bucket k, giving 0, 8, 1, 9
  // and so on.
  EXPECT_EQ(Walk(table.getPtr()),
            (std::vector<long long>{0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7}));
  // The sixteenth entry doubles the buckets to 16, one key per bucket, so the walk becomes
  // ascending.
  File(table.getPtr(), {15});
  EXPECT_EQ(Walk(table.getPtr()),
            (std::vector<long long>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
}

TEST(ConfigTable, GrowthKeysStartAboveTheGreatestKey) {
  Auto<tBaseTable> ints = KeyedBy(FIELD_INT);
  Auto<RecordIndex> index = ints->GetMainIndex();
  // An empty index hands out 1 first.
  EXPECT_EQ(index->GetNextGrowthKey(), 1);
  Auto<BaseRecord> first = ints->GrowthNewRecord(nullptr);
  ASSERT_TRUE(first.valid());
  EXPECT_EQ(static_cast<int>(first[0]), 1);
  ints->ClearAll();
  File(ints.getPtr(), {3, 10, -7});
  // After filing 3, 10 and -7 the next key is one above the greatest, 10 + 1 = 11; the negative
  // key plays no part.
  EXPECT_EQ(index->GetNextGrowthKey(), 11);
  EXPECT_EQ(index->GetCount(), 3);
  Auto<BaseRecord> grown = ints->NewRecord();
  grown->set(0, 3);
  // InsertLast files the record under the next growth key, overwriting the 3 it held, so key 3
  // still finds the record filed earlier.
  EXPECT_TRUE(index->InsertLast(grown));
  EXPECT_EQ(static_cast<int>(grown[0]), 11);
  EXPECT_EQ(ints->GetRecord(3).getPtr(), index->GetRecord(3).getPtr());
  EXPECT_EQ(ints->GetLastGrowthKey(), 11);

  Auto<tBaseTable> wide = KeyedBy(FIELD_UINT64);
  // A UINT64-keyed table derives its growth key from the filed key by its own rule; the test pins
  // that value and shows each GrowthNewRecord moves it up by one.
  File(wide.getPtr(), {-10000000000LL});
  EXPECT_EQ(wide->GetMainIndex()->GetNextGrowthKey(), -4294967294LL);
  Auto<BaseRecord> low = wide->GrowthNewRecord(nullptr);
  ASSERT_TRUE(low.valid());
  EXPECT_EQ(static_cast<long long>(static_cast<unsigned long long>(low[0])), -4294967294LL);
  EXPECT_EQ(wide->GetMainIndex()->GetNextGrowthKey(), -4294967293LL);
}

TEST(ConfigTable, KeyFormsConvertToTheIndexKey) {
  Auto<tBaseTable> table = KeyedBy(FIELD_INT);
  auto records = File(table.getPtr(), {3, 12, 0, -5, 7});
  Auto<RecordIndex> index = table->GetMainIndex();
  // Float keys are truncated toward zero: 3.9 finds 3 and -5.9 finds -5.
  EXPECT_EQ(index->GetRecord(3.9f).getPtr(), records[0].getPtr());
  EXPECT_EQ(index->GetRecord(-5.9f).getPtr(), records[3].getPtr());
  EXPECT_TRUE(index->HasRecord("12"));
  // 12.5 truncates to 12.
  EXPECT_TRUE(index->HasRecord(12.5f));
  EXPECT_FALSE(index->HasRecord(4294967303.0f)) << "no 64-bit detour for floats here";
  EXPECT_TRUE(index->GetRecord(4294967303.0f).valid()) << "but lookups take it";
  EXPECT_EQ(index->GetRecord("-5").getPtr(), records[3].getPtr());
  // 4294967303 is 2^32 + 7; with only the low 32 bits kept, the text finds key 7.
  EXPECT_EQ(index->GetRecord("4294967303").getPtr(), records[4].getPtr()) << "low 32 bits";
  // Text that is not a number converts to key 0.
  EXPECT_EQ(index->GetRecord("abc").getPtr(), records[2].getPtr());
  EXPECT_EQ(index->GetRecord(records[1][0]).getPtr(), records[1].getPtr());
  // Removing by "x" therefore removes key 0.
  EXPECT_TRUE(index->RemoveRecord("x"));
  EXPECT_FALSE(index->HasRecord(0LL));
  EXPECT_TRUE(static_cast<IntEasyHashIndex*>(index.getPtr())->RemoveRecord(7));
  EXPECT_TRUE(index->RemoveRecord(records[0]));
  // A record already removed cannot be removed again.
  EXPECT_FALSE(index->RemoveRecord(records[0]));
  // Of 3, 12, 0, -5 and 7, only 12 and -5 remain.
  EXPECT_EQ(index->GetCount(), 2);

  Auto<tBaseTable> wide = KeyedBy(FIELD_UINT64);
  auto big = File(wide.getPtr(), {-1, 4294967303LL});
  Auto<RecordIndex> wideIndex = wide->GetMainIndex();
  // The 64-bit index keeps -1 and 2^32 + 7 as distinct keys.
  EXPECT_EQ(wideIndex->GetRecord("-1").getPtr(), big[0].getPtr());
  EXPECT_EQ(wideIndex->GetRecord("4294967303").getPtr(), big[1].getPtr());
  EXPECT_FALSE(wideIndex->HasRecord(7LL));
  EXPECT_TRUE(static_cast<Int64HashIndex*>(wideIndex.getPtr())->RemoveRecord(-1));
  EXPECT_EQ(wideIndex->GetCount(), 1);
}

TEST(ConfigTable, IteratorsWalkEraseAndStepBack) {
  for (int type : {FIELD_INT, FIELD_UINT64}) {
    Auto<tBaseTable> table = KeyedBy(type);
    Auto<RecordIndex> index = table->GetMainIndex();
    EXPECT_FALSE(index->GetLastRecord().valid());
    EXPECT_FALSE(index->GetLastRecordIt()->Have());
    EXPECT_FALSE(index->GetRecordIt()->Have());
    EXPECT_FALSE(index->GetRecordIt()->Prev());

    auto records = File(table.getPtr(), {2, 10, 5});  // buckets 2, 2, 5
    EXPECT_EQ(Walk(table.getPtr()), (std::vector<long long>{2, 10, 5}));
    EXPECT_EQ(index->GetLastRecord().getPtr(), records[2].getPtr());
    Auto<RecordIt> it = index->GetRecordIt();
    EXPECT_EQ(it->Begin().getPtr(), records[0].getPtr()) << "bucket 0 is empty";
    EXPECT_FALSE(it->Prev()) << "off the first entry";
    EXPECT_FALSE(it->Have());
    // Once moved off the front the iterator holds no entry, so Next and Erase fail as well.
    EXPECT_FALSE(it->Next());
    EXPECT_FALSE(it->Erase());
    long long key = -1;
    EXPECT_TRUE(it->GetKey(key));
    EXPECT_EQ(key, 0);
    EXPECT_TRUE(it->Prev()) << "from the end to the last entry";
    EXPECT_EQ(it->Record().getPtr(), index->GetLastRecordIt()->Record().getPtr());
    EXPECT_TRUE(it->Prev());
    EXPECT_EQ(it->Record().getPtr(), records[1].getPtr());
    // A copy keeps the position of the iterator it came from.
    Auto<RecordIt> copy = it->Copy();
    EXPECT_EQ(copy->Record().getPtr(), records[1].getPtr());
    EXPECT_EQ(index->GetRecordIt(records[1])->Record().getPtr(), records[1].getPtr());
    // A null record has no iterator.
    EXPECT_FALSE(index->GetRecordIt(Auto<BaseRecord>()).valid());
    EXPECT_EQ(index->GetCount(), 3);

    // Erase moves the iterator on by itself, so the loop never calls Next.
    for (it = index->GetRecordIt(); it->Have();) EXPECT_TRUE(it->Erase());
    EXPECT_EQ(index->GetCount(), 0);
    EXPECT_TRUE(table->IsEmpty());
  }
}

TEST(ConfigTable, EraseDuringAWalkVisitsEveryOtherEntryOnce) {
  Auto<tBaseTable> table = KeyedBy(FIELD_INT);
  // 1, 9 and 17 share bucket 1; 2 and 3 each sit in their own bucket.
  File(table.getPtr(), {1, 9, 17, 2, 3});
  std::vector<long long> seen;
  for (Auto<RecordIt> it = table->GetRecordIt(); it->Have();) {
    long long key = 0;
    it->GetKey(key);
    seen.push_back(key);
    // Erasing 1 moves the bucket's last entry, 17, into its place without advancing. So 17 is seen
    // next, then 9, and no key is seen twice.
    if (key == 1) it->Erase();
    else it->Next();
  }
  EXPECT_EQ(seen, (std::vector<long long>{1, 17, 9, 2, 3}));
  EXPECT_EQ(Walk(table.getPtr()), (std::vector<long long>{17, 9, 2, 3}));
}

TEST(ConfigTable, RandomRecordIsNotOffered) {
  CapturedLogs logs;
  Auto<tBaseTable> ints = KeyedBy(FIELD_INT);
  Auto<tBaseTable> wide = KeyedBy(FIELD_UINT64);
  File(ints.getPtr(), {1});
  File(wide.getPtr(), {1});
  // Neither hash index offers a random record; each returns null and logs the warning below.
  EXPECT_FALSE(ints->GetMainIndex()->GetRandRecord().valid());
  EXPECT_FALSE(wide->GetMainIndex()->GetRandRecord().valid());
  EXPECT_EQ(logs.normal(),
            (std::vector<std::string>{"WARN: IntEasyHashIndex 当前未实现，使用此功能无意义",
                                      "WARN: Int64HashIndex 当前未实现，使用此功能无意义"}));
}

TEST(ConfigTable, EmptyKeysAreRefused) {
  Auto<tBaseTable> table = KeyedBy(FIELD_INT);
  Auto<BaseRecord> record = table->NewRecord();
  Auto<RecordIndex> index = table->GetMainIndex();
  // Pointing the index at a field name the table lacks leaves it no key to read, so inserting or
  // removing a record fails.
  index->InitIndex("none", 5);
  EXPECT_FALSE(index->InsertRecord(record));
  EXPECT_FALSE(index->RemoveRecord(record));
  // A null record is refused by InsertLast as well.
  EXPECT_FALSE(index->InsertLast(Auto<BaseRecord>()));
  EXPECT_EQ(index->GetCount(), 0);
}

TEST(ConfigTable, DuplicateCsvKeysKeepTheLaterRow) {
  CapturedLogs logs;
  Auto<tBaseTable> table = new ConfigTable();
  // Key b appears twice; the later row, with n = 3, replaces the first and the duplicate is
  // logged.
  ASSERT_TRUE(Load(table.getPtr(), "STRING,INT\r\nname,n\r\nb,1\r\na,2\r\nb,3\r\n"));
  EXPECT_EQ(table->GetRecordCount(), 2);
  EXPECT_EQ(static_cast<int>(table->GetRecord("b")[1]), 3);
  EXPECT_EQ(Mismatch(logs.errors(), {"存在重复的键值 >[b]"}), "");
}

}  // namespace
