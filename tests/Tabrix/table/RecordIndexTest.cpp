/*
 * Tests the record-index kinds that NewRecordIndex picks from a key field type and two flags. A
 * parameterized contract suite runs each of six kinds through insert, lookup by every key form,
 * removal, walking and erasing, clearing and iterator lifetime; per-kind tests then pin down
 * ordering, duplicates, capacity, growth keys and the text each kind logs. Records builds
 * CountedRecord objects on a small table keyed by column "id", so a test can count releases to see
 * when the index let a record go. MakeIndex must bind the index to column 0 before any insert,
 * since an unbound index refuses records.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "Tabrix/model/FieldTypeRegistry.h"
#include "Tabrix/table/BaseTable.h"
#include "Tabrix/table/IndexDBRecord.h"
#include "Tabrix/table/Int64MapIndex.h"
#include "Tabrix/table/IntEasyMapIndex.h"
#include "Tabrix/table/MultipleInt64MapIndex.h"
#include "Tabrix/table/MultipleStringIndex.h"
#include "Tabrix/table/RecordIndex.h"
#include "Tabrix/table/StringEasyHashIndex.h"
#include "Tabrix/table/StringHashIndex.h"
#include "tests/support/AssertReport.h"
#include "tests/support/CaptureLog.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing_support::AssertReport;
using testing_support::CapturedLogs;

// A table's record that counts its releases and can play a record that loads on demand.
class CountedRecord : public IndexDBRecord {
 public:
  // The counter belongs to the Records that built this record and is shared by all its records; it
  // must outlive the record, because Release writes through it.
  CountedRecord(const Auto<tBaseTable>& table, int* released)
      : IndexDBRecord(table), mReleased(released) {}

  // Counts the call before the base Release runs, so released() tells a test how many records had
  // their last handle dropped, by the index or by the test.
  void Release() override {
    ++*mReleased;
    IndexDBRecord::Release();
  }
  // Lets a test mark the record null, which makes an iterator's Record() ask it to load itself by
  // key.
  bool isNull() const override { return mNull; }
  // Only remembers the key text it was asked for and reports success; nothing is loaded.
  bool LoadByKey(const char* key) override {
    mLoadedKey = key;
    return true;
  }

  bool mNull = false;
  std::string mLoadedKey;

 private:
  int* mReleased;
};

// How tests write a key into column 0: as an int, as a 64-bit value, or as its decimal text.
enum class KeyForm { kInt, kInt64, kText };

// One row per index kind: the class name without its "class " prefix, the key field type and the
// stl and multiple flags handed to NewRecordIndex, and the form in which records carry their keys.
struct Kind {
  const char* name;
  int fieldType;
  bool stl;
  bool multiple;
  KeyForm form;
};

// Lets gtest show a parameter by its kind name in failure messages.
void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.name; }

// Order matters: later tests reach kinds by position, from kKinds[0] for IntEasyMapIndex to
// kKinds[5] for STL_MultipleStringIndex. The multiple integer kind is built from FIELD_SHORT while
// its records carry INT keys, and the two single string kinds differ only in the stl flag.
const Kind kKinds[] = {
    {"IntEasyMapIndex", FIELD_INT, false, false, KeyForm::kInt},
    {"Int64MapIndex", FIELD_UINT64, false, false, KeyForm::kInt64},
    {"MultipleInt64MapIndex", FIELD_SHORT, false, true, KeyForm::kInt},
    {"StringHashIndex", FIELD_STRING, true, false, KeyForm::kText},
    {"StringEasyHashIndex", FIELD_STRING, false, false, KeyForm::kText},
    {"STL_MultipleStringIndex", FIELD_STRING, true, true, KeyForm::kText},
};

// Chooses the type of the table's id column; kText, and any value outside the enum, falls out of
// the switch to FIELD_STRING.
int FieldTypeOf(KeyForm form) {
  switch (form) {
    case KeyForm::kInt:
      return FIELD_INT;
    case KeyForm::kInt64:
      return FIELD_UINT64;
    case KeyForm::kText:
      break;
  }
  return FIELD_STRING;
}

// Records of a table keyed by "id" in column 0, and their releases.
class Records {
 public:
  // mTable gets the "id" key column and mBare gets no column at all, so records of mBare have no
  // key value to file under.
  explicit Records(KeyForm form = KeyForm::kInt)
      : mForm(form), mTable(NewSkipTable(false)), mBare(NewSkipTable(false)) {
    mTable->AppendField("id", FieldTypeOf(form));
  }

  // Text form writes the decimal text, so -3 is stored as "-3"; the other forms store the number
  // through the integer _set overload and leave any narrowing to the column.
  Auto<BaseRecord> make(long long key) {
    Auto<BaseRecord> record = fresh();
    if (mForm == KeyForm::kText) record->_set(0, std::to_string(key).c_str());
    else record->_set(0, key);
    return record;
  }
  // Writes the text as given whatever the form; used with the string kinds.
  Auto<BaseRecord> make(const char* text) {
    Auto<BaseRecord> record = fresh();
    record->_set(0, text);
    return record;
  }
  // A record whose key holds its initial value.
  Auto<BaseRecord> fresh() {
    // Each record gets its own handle on mTable and the shared release counter.
    Auto<BaseRecord> record = new CountedRecord(mTable, &mReleased);
    // Gives the record its data block so _set has somewhere to write; the key keeps its initial
    // value until set, which InsertLast relies on to fill it.
    record->_alloctData(0);
    return record;
  }
  // A record of a schema without key column: its key value is empty.
  Auto<BaseRecord> keyless() { return new CountedRecord(mBare, &mReleased); }
  int released() const { return mReleased; }

 private:
  KeyForm mForm;
  int mReleased = 0;
  Auto<tBaseTable> mTable;
  Auto<tBaseTable> mBare;
};

// NewRecordIndex answers null for key types it has no index for, so InitIndex is only called on a
// real index; the index then reads its key from column 0, named "id".
Auto<RecordIndex> MakeIndex(const Kind& kind) {
  Auto<RecordIndex> index = NewRecordIndex(kind.fieldType, kind.stl, kind.multiple);
  if (index.getPtr() != nullptr) index->InitIndex("id", 0);
  return index;
}

// Collects records in iteration order, starting at the first entry and stepping with Next until
// Have turns false.
std::vector<BaseRecord*> Walk(const Auto<RecordIndex>& index) {
  std::vector<BaseRecord*> seen;
  for (Auto<RecordIt> it = index->GetRecordIt(); it->Have(); it->Next())
    seen.push_back(it->Record().getPtr());
  return seen;
}

// ---- The contract every kind keeps ----

class RecordIndexContract : public testing::TestWithParam<Kind> {
 protected:
  // records is declared before index, so it is built first; both take the same Kind.
  RecordIndexContract() : records(GetParam().form), index(MakeIndex(GetParam())) {}

  // Files records under 5, -3 and 12.
  std::vector<Auto<BaseRecord>> fillThree() {
    // The keys are out of order and one is negative, so sorted kinds must reorder them and the
    // integer kinds must keep the sign.
    std::vector<Auto<BaseRecord>> filed{records.make(5), records.make(-3), records.make(12)};
    for (auto& record : filed) EXPECT_TRUE(index->InsertRecord(record));
    return filed;
  }

  Records records;
  Auto<RecordIndex> index;
};

TEST_P(RecordIndexContract, IsTheKindTheKeyFieldChooses) {
  ASSERT_NE(index.getPtr(), nullptr);
  // _typeName reports the concrete class as "class " followed by its name, e.g. "class
  // Int64MapIndex".
  EXPECT_EQ(std::string(index->_typeName()), std::string("class ") + GetParam().name);
  EXPECT_EQ(index->GetCount(), 0);
  EXPECT_EQ(index->IsMultiple(), GetParam().multiple);
}

// Every kind accepts keys as C text, AString, int, long long and a record's field value; for the
// string kinds -3 matches the filed text "-3", and for the integer kinds "12" is read as the
// number 12.
TEST_P(RecordIndexContract, FindsRecordsByEveryKeyForm) {
  auto filed = fillThree();
  EXPECT_EQ(index->GetCount(), 3);
  EXPECT_EQ(index->GetRecord("12").getPtr(), filed[2].getPtr());
  EXPECT_EQ(index->GetRecord(AString("12")).getPtr(), filed[2].getPtr());
  EXPECT_EQ(index->GetRecord(-3).getPtr(), filed[1].getPtr());
  EXPECT_EQ(index->GetRecord(5LL).getPtr(), filed[0].getPtr());
  EXPECT_EQ(index->GetRecord(filed[0][0]).getPtr(), filed[0].getPtr());
  EXPECT_TRUE(index->HasRecord("-3"));
  EXPECT_TRUE(index->HasRecord(12LL));
  EXPECT_FALSE(index->HasRecord(7LL));
  EXPECT_EQ(index->GetRecord(7LL).getPtr(), nullptr);
}

TEST_P(RecordIndexContract, RemovesByKeyAndByRecordAndLetsTheRecordGo) {
  auto filed = fillThree();
  // The raw pointer is kept only for the failure message; pop_back drops the test's handle, so the
  // index holds the last one.
  BaseRecord* twelve = filed[2].getPtr();
  filed.pop_back();
  // Removing by key drops that last handle, so released() rises to 1; a second removal under the
  // same key finds nothing.
  EXPECT_TRUE(index->RemoveRecord("12"));
  EXPECT_EQ(records.released(), 1) << "the index held the last count of " << twelve;
  EXPECT_FALSE(index->RemoveRecord("12"));
  EXPECT_TRUE(index->RemoveRecord(filed[0]));
  EXPECT_FALSE(index->HasRecord(5LL));
  EXPECT_EQ(index->GetCount(), 1);
  EXPECT_EQ(index->GetRecord(-3LL).getPtr(), filed[1].getPtr());
}

// RemoveRecord with a record removes an entry only when that very record is filed under the key; a
// stranger with the equal key 5 leaves all three entries in place.
TEST_P(RecordIndexContract, RemovesAKeyOnlyWhenItHoldsTheExpectedRecord) {
  auto filed = fillThree();
  Auto<BaseRecord> stranger = records.make(5);
  EXPECT_FALSE(index->RemoveRecord("5", stranger));
  EXPECT_FALSE(index->RemoveRecord(5LL, stranger));
  EXPECT_EQ(index->GetCount(), 3);
  EXPECT_TRUE(index->RemoveRecord("5", filed[0]));
  EXPECT_TRUE(index->RemoveRecord(12LL, filed[2]));
  EXPECT_EQ(index->GetCount(), 1);
}

// A keyless record and a null handle are refused for insert, removal and positioning; an index
// never passed to InitIndex reports key column -1 and refuses even a record with a key, and none
// of this touches the three filed entries.
TEST_P(RecordIndexContract, RefusesRecordsWithoutKeyValue) {
  fillThree();
  Auto<BaseRecord> keyless = records.keyless();
  EXPECT_FALSE(index->InsertRecord(keyless));
  EXPECT_FALSE(index->InsertRecord(Auto<BaseRecord>()));
  EXPECT_FALSE(index->RemoveRecord(keyless));
  EXPECT_EQ(index->GetRecordIt(keyless).getPtr(), nullptr);
  Auto<RecordIndex> unset =
      NewRecordIndex(GetParam().fieldType, GetParam().stl, GetParam().multiple);
  EXPECT_EQ(unset->GetKeyCol(), -1);
  EXPECT_FALSE(unset->InsertRecord(records.make(1)));
  EXPECT_EQ(index->GetCount(), 3);
}

// After the third entry Next returns false and the iterator stays at the end, where Next, Erase
// and GetRecord all fail; Begin then rewinds it to an entry again.
TEST_P(RecordIndexContract, WalksEveryEntryOnceAndStaysAtTheEnd) {
  auto filed = fillThree();
  Auto<RecordIt> it = index->GetRecordIt();
  std::set<BaseRecord*> seen;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(it->Have());
    // Dereferences the Auto to reach the iterator, then the iterator's own operator* to reach its
    // current record.
    seen.insert((**it.getPtr()).getPtr());
    EXPECT_EQ(it->Next(), i < 2);
  }
  EXPECT_FALSE(it->Have());
  EXPECT_FALSE(it->Next());
  EXPECT_FALSE(it->Erase());
  EXPECT_EQ(it->GetRecord().getPtr(), nullptr);
  EXPECT_EQ(seen, (std::set<BaseRecord*>{filed[0].getPtr(), filed[1].getPtr(), filed[2].getPtr()}));
  EXPECT_EQ(index->GetCount(), 3);

  EXPECT_NE(it->Begin().getPtr(), nullptr);
  EXPECT_TRUE(it->Have());
}

TEST_P(RecordIndexContract, ErasingEveryEntryDuringAWalkEmptiesTheIndex) {
  // Erase moves the iterator on by itself, so the loop never calls Next; the six records were only
  // held by temporaries, so each erase releases one and all six are gone at the end.
  for (long long key : {5, -3, 12, 40, 41, 42}) index->InsertRecord(records.make(key));
  Auto<RecordIt> it = index->GetRecordIt();
  int erased = 0;
  while (it->Have()) {
    ASSERT_NE(it->Record().getPtr(), nullptr);
    EXPECT_TRUE(it->Erase());
    ++erased;
  }
  EXPECT_EQ(erased, 6);
  EXPECT_EQ(index->GetCount(), 0);
  EXPECT_EQ(records.released(), 6);
  EXPECT_FALSE(it->Erase());
  EXPECT_FALSE(it->Next());
}

// Even keys are erased in place and odd ones kept by stepping; atoi works for every form because
// the field's text is the decimal key. The multiset would show a record visited twice, so its size
// 3 and the set's size 3 together mean each odd record was seen exactly once.
TEST_P(RecordIndexContract, ErasingSomeEntriesVisitsTheOthersOnce) {
  for (long long key : {1, 2, 3, 4, 5, 6}) index->InsertRecord(records.make(key));
  std::multiset<BaseRecord*> kept;
  for (Auto<RecordIt> it = index->GetRecordIt(); it->Have();) {
    Auto<BaseRecord> record = it->Record();
    if (std::atoi(record[0].c_str()) % 2 == 0) {
      it->Erase();
    } else {
      kept.insert(record.getPtr());
      it->Next();
    }
  }
  EXPECT_EQ(index->GetCount(), 3);
  EXPECT_EQ(kept.size(), 3u);
  EXPECT_EQ(std::set<BaseRecord*>(kept.begin(), kept.end()).size(), 3u);
}

TEST_P(RecordIndexContract, ClearAllReleasesOnlyWhatTheIndexAloneHeld) {
  auto filed = fillThree();
  // kept is the only outside handle left, on the record under -3: clearing releases the records
  // under 5 and 12 (count 2), while -3 survives and can be filed again.
  Auto<BaseRecord> kept = filed[1];
  filed.clear();
  index->ClearAll(nullptr);
  EXPECT_EQ(index->GetCount(), 0);
  EXPECT_EQ(records.released(), 2);
  EXPECT_FALSE(index->GetRecordIt()->Have());
  EXPECT_TRUE(index->InsertRecord(kept));
  EXPECT_EQ(index->GetRecord(-3LL).getPtr(), kept.getPtr());
}

// The iterator holds its index alive: dropping the test's index handle releases nothing, and the
// three records go only when the iterator is dropped.
TEST_P(RecordIndexContract, AnIteratorKeepsItsIndexAlive) {
  fillThree();
  Auto<RecordIt> it = index->GetRecordIt();
  index.setNull();
  int seen = 0;
  for (; it->Have(); it->Next()) ++seen;
  EXPECT_EQ(seen, 3);
  EXPECT_EQ(records.released(), 0);
  it.setNull();
  EXPECT_EQ(records.released(), 3);
}

// GetRecordIt(record) starts at that record; Copy gives an iterator that stays put when the
// original moves; a record never filed (key 99) gives no iterator.
TEST_P(RecordIndexContract, CopiesAndRecordIteratorsStartWhereAsked) {
  auto filed = fillThree();
  Auto<RecordIt> at = index->GetRecordIt(filed[2]);
  ASSERT_NE(at.getPtr(), nullptr);
  EXPECT_EQ(at->Record().getPtr(), filed[2].getPtr());
  Auto<RecordIt> copy = at->Copy();
  at->Next();
  EXPECT_EQ(copy->CurrentRecord().getPtr(), filed[2].getPtr());
  EXPECT_EQ(index->GetRecordIt(records.make(99)).getPtr(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(AllKinds, RecordIndexContract, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<Kind>& info) {
                           // Uses the kind name as the test name suffix, e.g.
                           // AllKinds/RecordIndexContract.FindsRecordsByEveryKeyForm/Int64MapIndex.
                           return std::string(info.param.name);
                         });

// ---- Choosing the kind ----

TEST(NewRecordIndex, FollowsTheKeyFieldTypeAndTheFlags) {
  // kind holds the expected class name, or null when NewRecordIndex must answer no index.
  struct Case {
    int type;
    bool stl;
    bool multiple;
    const char* kind;  // null: no index
  } cases[] = {
      {FIELD_INT, false, false, "class IntEasyMapIndex"},
      {FIELD_INT, true, false, "class IntEasyMapIndex"},
      {FIELD_BYTE, false, true, "class MultipleInt64MapIndex"},
      {FIELD_SHORT, true, true, "class MultipleInt64MapIndex"},
      {FIELD_STRING, false, false, "class StringEasyHashIndex"},
      {FIELD_STRING, true, false, "class StringHashIndex"},
      {FIELD_STRING, false, true, "class STL_MultipleStringIndex"},
      {FIELD_STRING, true, true, "class STL_MultipleStringIndex"},
      {FIELD_UINT64, false, false, "class Int64MapIndex"},
      {FIELD_UINT64, true, true, "class MultipleInt64MapIndex"},
      {FIELD_FLOAT, false, false, nullptr},
      {FIELD_CHAR_STRING, true, true, nullptr},
      {FIELD_DOUBLE, false, true, nullptr},
      {FIELD_BOOL, false, false, nullptr},
      {FIELD_NICEDATA, false, false, nullptr},
  };
  // Read from the table: INT ignores stl; BYTE and SHORT with multiple, and UINT64 with multiple,
  // give MultipleInt64MapIndex; STRING with multiple gives STL_MultipleStringIndex whatever stl
  // says; float, char string, double, bool and nicedata types give nothing.
  for (const Case& c : cases) {
    Auto<RecordIndex> index = NewRecordIndex(c.type, c.stl, c.multiple);
    if (c.kind == nullptr) {
      EXPECT_EQ(index.getPtr(), nullptr) << c.type;
    } else {
      ASSERT_NE(index.getPtr(), nullptr) << c.type;
      EXPECT_STREQ(index->_typeName(), c.kind);
    }
  }
}

// The key column is kept as a signed 16-bit value: 40000 − 65536 = −25536. InitIndex answers the
// index itself, so calls can be chained.
TEST(RecordIndex, KeepsTheKeyColumnInSixteenBits) {
  Auto<RecordIndex> index = NewRecordIndex(FIELD_INT, false, false);
  EXPECT_EQ(index->GetKeyCol(), -1);
  EXPECT_EQ(index->InitIndex("id", 0), index.getPtr());
  EXPECT_EQ(index->GetKeyCol(), 0);
  index->InitIndex("id", 40000);
  EXPECT_EQ(index->GetKeyCol(), -25536);
}

// ---- Random records ----

TEST(RecordIndex, DrawsEveryRecordOrNothing) {
  for (const Kind& kind : kKinds) {
    // StringEasyHashIndex has no draw: it answers null and logs a warning.
    if (std::string(kind.name) == "StringEasyHashIndex") continue;  // no draw (tested below)
    Records records(kind.form);
    Auto<RecordIndex> index = MakeIndex(kind);
    // Empty index: nothing to draw. With one record every draw is that record; with four, 200
    // draws are expected to hit each at least once.
    EXPECT_EQ(index->GetRandRecord().getPtr(), nullptr) << kind.name;
    Auto<BaseRecord> only = records.make(8);
    index->InsertRecord(only);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(index->GetRandRecord().getPtr(), only.getPtr());
    for (long long key : {5, -3, 12}) index->InsertRecord(records.make(key));
    std::set<BaseRecord*> drawn;
    for (int i = 0; i < 200; ++i) drawn.insert(index->GetRandRecord().getPtr());
    EXPECT_EQ(drawn.size(), 4u) << kind.name;
  }
  // A range of 0 gives 0.
  EXPECT_EQ(RandIndex(0), 0u);
}

// ---- Growth keys ----

TEST(RecordIndex, GrowthInsertsFollowTheGreatestKey) {
  // The next growth key is the greatest filed key plus one, 1 on an empty index, and it wraps at
  // the type's maximum: INT max becomes INT min and long long max becomes long long min; for Int64
  // keys {-10, 3} it is 4. InsertLast writes that key into a fresh record and files it there.
  struct Case {
    const Kind& kind;
    std::vector<long long> keys;
    long long next;
  } cases[] = {
      {kKinds[0], {}, 1},
      {kKinds[0], {5, -3, 12}, 13},
      {kKinds[0], {std::numeric_limits<int>::max()}, std::numeric_limits<int>::min()},
      {kKinds[1], {}, 1},
      {kKinds[1], {-10, 3}, 4},
      {kKinds[1], {std::numeric_limits<long long>::max()}, std::numeric_limits<long long>::min()},
  };
  for (const Case& c : cases) {
    Records records(c.kind.form);
    Auto<RecordIndex> index = MakeIndex(c.kind);
    for (long long key : c.keys) index->InsertRecord(records.make(key));
    EXPECT_EQ(index->GetNextGrowthKey(), c.next) << c.kind.name;
    Auto<BaseRecord> grown = records.fresh();
    EXPECT_TRUE(index->InsertLast(grown));
    EXPECT_EQ(index->GetRecord(c.next).getPtr(), grown.getPtr()) << c.kind.name;
  }
}

TEST(RecordIndex, KindsWithoutGrowthKeysRefuseGrowthInserts) {
  CapturedLogs logs;
  // Keeps the kinds with a text key or several records per key: MultipleInt64MapIndex,
  // StringHashIndex, StringEasyHashIndex and STL_MultipleStringIndex, in kKinds order.
  for (const Kind& kind : kKinds) {
    if (kind.form != KeyForm::kText && !kind.multiple) continue;
    Records records(kind.form);
    Auto<RecordIndex> index = MakeIndex(kind);
    EXPECT_FALSE(index->InsertLast(records.make(3))) << kind.name;
    EXPECT_EQ(index->GetCount(), 0);
  }
  // StringEasyHashIndex answers 0 for its growth key without stopping, unlike the kinds in the
  // death test below.
  EXPECT_EQ(Auto<RecordIndex>(MakeIndex(kKinds[4]))->GetNextGrowthKey(), 0);
  std::vector<std::string> errors = logs.errors();
  // Exactly four errors, one per refused InsertLast in kKinds order, so the first names
  // MultipleInt64MapIndex and the third StringEasyHashIndex.
  ASSERT_EQ(errors.size(), 4u);
  EXPECT_EQ(errors[0],
            "ERROR [Tabrix/RecordIndex]>[92], [RecordIndex::InsertLast]\r\n"
            "   X: ERROR: 当前索引[class MultipleInt64MapIndex]不支持自增创建记录");
  EXPECT_THAT(errors[2], HasSubstr("[class StringEasyHashIndex]"));
}

using RecordIndexDeathTest = testing::Test;

// Asking these kinds for a growth key stops the process; the empty pattern accepts any death
// output, and the report captured by AssertReport must name the source tag and the function.
TEST_F(RecordIndexDeathTest, TextAndMultipleKindsStopOnGrowthKeys) {
  struct Case {
    const Kind& kind;
    const char* report;
  } cases[] = {
      {kKinds[2],
       "[Tabrix/MultipleInt64MapIndex][113][MultipleInt64MapIndex::GetNextGrowthKey][0]>"
       "字符串不支持自增长"},
      {kKinds[3],
       "[Tabrix/StringHashIndex][116][StringHashIndex::GetNextGrowthKey][0]>"
       "字符串不支持自增长"},
      {kKinds[5],
       "[Tabrix/MultipleStringIndex][129][STL_MultipleStringIndex::GetNextGrowthKey]"
       "[0]>字符串不支持自增长"},
  };
  for (const Case& c : cases) {
    AssertReport report;
    Auto<RecordIndex> index = MakeIndex(c.kind);
    EXPECT_DEATH(index->GetNextGrowthKey(), "");
    EXPECT_THAT(report.text(), HasSubstr(c.report));
  }
}

// StringHashIndex's iterator cannot step back: Prev stops the process with a report naming its
// operator --.
TEST_F(RecordIndexDeathTest, HashStringIteratorsRunForwardOnly) {
  AssertReport report;
  Records records(KeyForm::kText);
  Auto<RecordIndex> index = MakeIndex(kKinds[3]);
  index->InsertRecord(records.make(1));
  Auto<RecordIt> it = index->GetRecordIt();
  EXPECT_DEATH(it->Prev(), "");
  EXPECT_THAT(report.text(), HasSubstr("[Tabrix/StringHashIndex][203]"
                                       "[HashStringIndexRecordIt::operator --][0]>Cannot call --"));
}

// ---- IntEasyMapIndex ----

class IntEasyMapIndexTest : public testing::Test {
 protected:
  IntEasyMapIndexTest() : index(MakeIndex(kKinds[0])) {}

  // Reaches IntEasyMapIndex's own overloads, such as GetRecordIt by field value.
  IntEasyMapIndex& map() { return *static_cast<IntEasyMapIndex*>(index.getPtr()); }

  Records records;
  Auto<RecordIndex> index;
};

// Entries walk in ascending key order, -3, 5, 12, and GetRecordPos gives the place in that order
// (5 is at 1), or -1 for an unfiled or keyless record. Past the last entry GetKey still succeeds
// and answers 0.
TEST_F(IntEasyMapIndexTest, KeepsKeysInOrderWithDirectPositions) {
  Auto<BaseRecord> five = records.make(5), minus = records.make(-3), twelve = records.make(12);
  for (auto* record : {&five, &minus, &twelve}) index->InsertRecord(*record);
  EXPECT_THAT(Walk(index), ElementsAre(minus.getPtr(), five.getPtr(), twelve.getPtr()));
  EXPECT_EQ(index->GetLastRecord().getPtr(), twelve.getPtr());
  EXPECT_EQ(index->GetLastRecordIt()->Record().getPtr(), twelve.getPtr());
  EXPECT_EQ(index->GetRecordPos(five), 1);
  EXPECT_EQ(index->GetRecordPos(records.make(6)), -1);
  EXPECT_EQ(index->GetRecordPos(records.keyless()), -1);
  long long key = 0;
  Auto<RecordIt> it = index->GetRecordIt(twelve);
  EXPECT_TRUE(it->GetKey(key));
  EXPECT_EQ(key, 12);
  it->Next();
  EXPECT_TRUE(it->GetKey(key));
  EXPECT_EQ(key, 0);
  EXPECT_EQ(map().GetRecordIt(twelve[0])->Record().getPtr(), twelve.getPtr());
  Auto<BaseRecord> keyless = records.keyless();
  EXPECT_EQ(map().GetRecordIt(keyless[0]).getPtr(), nullptr);
}

// The doubling map's 16-bit capacity stops at 32768: that entry is filed, the next refused
// wherever its key would go, and nothing filed moves.
TEST_F(IntEasyMapIndexTest, FilesThe32768thRecordAndRefusesTheNext) {
  // Keys 0 to 32767 fill the map, so each record's position equals its key. The next record is
  // refused whether its key falls below, inside or above the filed range, and the growth key still
  // reads 32768.
  for (int key = 0; key < 32768; ++key) ASSERT_TRUE(index->InsertRecord(records.make(key)));
  EXPECT_EQ(index->GetCount(), 32768);
  const Auto<BaseRecord> filed = index->GetRecord(16000);
  for (const long long key : {-1LL, 16000LL, 40000LL})
    EXPECT_FALSE(index->InsertRecord(records.make(key))) << key;
  EXPECT_EQ(index->GetCount(), 32768);
  EXPECT_FALSE(index->GetRecord(-1).valid());
  EXPECT_FALSE(index->GetRecord(40000).valid());
  EXPECT_EQ(index->GetRecord(16000).getPtr(), filed.getPtr());
  for (const int key : {0, 16000, 32767}) {
    ASSERT_TRUE(index->GetRecord(key).valid()) << key;
    EXPECT_EQ(index->GetRecordPos(index->GetRecord(key)), key);
  }
  EXPECT_EQ(index->GetNextGrowthKey(), 32768);
}

// Both records under 7 are filed; the walk shows the later one first, while GetRecord(7) and
// position 0 belong to r1, and GetRecordIt lands on r2 whichever record is asked for. Removing by
// key alone empties the index.
TEST_F(IntEasyMapIndexTest, KeepsEveryRecordFiledDirectlyUnderOneKey) {
  Auto<BaseRecord> r1 = records.make(7), r2 = records.make(7);
  index->InsertRecord(r1);
  index->InsertRecord(r2);
  EXPECT_THAT(Walk(index), ElementsAre(r2.getPtr(), r1.getPtr()));
  EXPECT_EQ(index->GetRecord(7).getPtr(), r1.getPtr());
  EXPECT_EQ(index->GetRecordIt(r1)->Record().getPtr(), r2.getPtr());
  EXPECT_EQ(index->GetRecordIt(r2)->Record().getPtr(), r2.getPtr());
  EXPECT_EQ(index->GetRecordPos(r1), 0);
  EXPECT_FALSE(index->RemoveRecord("7", r2));
  EXPECT_TRUE(index->RemoveRecord(7LL));
  EXPECT_EQ(index->GetCount(), 0);
}

// Prev from the first entry fails and leaves no entry, and Next then returns to the first entry;
// from the last entry Next moves to the end, where Next and Prev both fail. An empty index gives a
// last-record iterator without an entry.
TEST_F(IntEasyMapIndexTest, StepsBackOffTheFirstEntryAndReturns) {
  Auto<BaseRecord> first = records.make(1);
  index->InsertRecord(first);
  index->InsertRecord(records.make(2));
  Auto<RecordIt> it = index->GetRecordIt();
  EXPECT_FALSE(it->Prev());
  EXPECT_FALSE(it->Have());
  EXPECT_TRUE(it->Next());
  EXPECT_EQ(it->Record().getPtr(), first.getPtr());
  EXPECT_TRUE(it->Next());
  EXPECT_TRUE(it->Prev());
  EXPECT_EQ(it->Record().getPtr(), first.getPtr());
  Auto<RecordIt> end = index->GetLastRecordIt();
  EXPECT_FALSE(end->Next());
  EXPECT_FALSE(end->Next());
  EXPECT_FALSE(end->Have());
  EXPECT_FALSE(end->Prev());
  EXPECT_FALSE(Auto<RecordIndex>(MakeIndex(kKinds[0]))->GetLastRecordIt()->Have());
}

// Texts overflow to their low bits through 64 bits; floats clamp; NaN reads as 0.
TEST_F(IntEasyMapIndexTest, ConvertsEveryKeyFormToDefinedKeys) {
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  // text is the lookup key as text; when null, number is used as a float key instead.
  struct Case {
    long long filed;
    const char* text;  // null: float key
    float number;
  } cases[] = {
      {7, "4294967303", 0}, {-1, "99999999999999999999", 0},
      {-1, "-1", 0},        {12, "  12abc", 0},
      {0, "abc", 0},        {-1, nullptr, -1.9f},
      {0, nullptr, kNaN},   {std::numeric_limits<int>::max(), nullptr, 3e9f},
  };
  for (const Case& c : cases) {
    // A new index per case keeps earlier filings from matching.
    Auto<RecordIndex> fresh = MakeIndex(kKinds[0]);
    Auto<BaseRecord> record = records.make(c.filed);
    fresh->InsertRecord(record);
    // Names the case in failure messages.
    const std::string what = c.text != nullptr ? c.text : std::to_string(c.number);
    if (c.text != nullptr) {
      EXPECT_EQ(fresh->GetRecord(c.text).getPtr(), record.getPtr()) << what;
      EXPECT_TRUE(fresh->HasRecord(c.text)) << what;
      EXPECT_TRUE(fresh->RemoveRecord(c.text)) << what;
    } else {
      // Worked cases: "4294967303" is 2^32 + 7 and finds 7; "  12abc" finds 12; "abc" finds 0;
      // -1.9f finds -1; here 3e9f clamps and finds INT max.
      EXPECT_TRUE(fresh->HasRecord(c.number)) << what;
      EXPECT_TRUE(fresh->RemoveRecord(c.number)) << what;
    }
  }
  // The float lookup goes through 64 bits: 3e9 keeps its low 32 bits there.
  Auto<BaseRecord> low = records.make(static_cast<int>(3000000000LL - 4294967296LL));
  index->InsertRecord(low);
  // 3e9 − 4294967296 = −1294967296, the key low was filed under. NaN finds nothing, as no record
  // sits under 0 in this index.
  EXPECT_EQ(index->GetRecord(3e9f).getPtr(), low.getPtr());
  EXPECT_EQ(index->GetRecord(std::nanf("")).getPtr(), nullptr);
}

// Once full, both the plain insert and the growth insert are refused; their records were only held
// by temporaries, so both are released. GetRecordPos looks up by key, so a new record under 32767
// reports 32767.
TEST_F(IntEasyMapIndexTest, RefusesEntriesBeyondItsCapacity) {
  for (int key = 0; key < 32768; ++key) ASSERT_TRUE(index->InsertRecord(records.make(key)));
  EXPECT_FALSE(index->InsertRecord(records.make(-1)));
  EXPECT_FALSE(index->InsertLast(records.fresh()));
  EXPECT_EQ(records.released(), 2) << "refused records go with their handles";
  EXPECT_EQ(index->GetCount(), 32768);
  EXPECT_FALSE(index->HasRecord(-1LL));
  EXPECT_TRUE(index->HasRecord(0LL));
  EXPECT_EQ(index->GetRecordPos(records.make(32767)), 32767);
}

// A record that is not null is handed out untouched; once it reports null, Record() asks it to
// load by its key as text, "42", and still hands out the same object.
TEST_F(IntEasyMapIndexTest, RecordAsksANullRecordToLoadByItsKey) {
  Auto<BaseRecord> record = records.make(42);
  index->InsertRecord(record);
  auto* raw = static_cast<CountedRecord*>(record.getPtr());
  index->GetRecordIt()->Record();
  EXPECT_EQ(raw->mLoadedKey, "");
  raw->mNull = true;
  EXPECT_EQ(index->GetRecordIt()->Record().getPtr(), raw);
  EXPECT_EQ(raw->mLoadedKey, "42");
}

// ---- The other kinds ----

TEST(Int64MapIndex, RefusesASecondRecordAndSortsKeysSigned) {
  // Keys are unique here: a second record under 4 is refused and the first stays. The field is
  // UINT64, but entries sort as signed values: the key stored as 2^63 (long long min) comes first,
  // then -1, 0 and 4. Lookups by the text "9223372036854775808" and by -1.9f (read as -1) reach
  // the same entries.
  Records records(KeyForm::kInt64);
  Auto<RecordIndex> index = MakeIndex(kKinds[1]);
  Auto<BaseRecord> first = records.make(4),
                   top = records.make(std::numeric_limits<long long>::min()),
                   zero = records.make(0LL), minusOne = records.make(-1);
  index->InsertRecord(first);
  EXPECT_FALSE(index->InsertRecord(records.make(4)));
  EXPECT_EQ(index->GetRecord(4).getPtr(), first.getPtr());
  index->InsertRecord(top);  // 2^63 as the UINT64 field holds it
  index->InsertRecord(zero);
  index->InsertRecord(minusOne);
  EXPECT_THAT(Walk(index),
              ElementsAre(top.getPtr(), minusOne.getPtr(), zero.getPtr(), first.getPtr()));
  EXPECT_EQ(index->GetRecord(-1).getPtr(), minusOne.getPtr());
  EXPECT_EQ(index->GetRecord("-1").getPtr(), minusOne.getPtr());
  EXPECT_EQ(index->GetRecord("9223372036854775808").getPtr(), top.getPtr());
  EXPECT_EQ(index->GetRecord(-1.9f).getPtr(), minusOne.getPtr());
  EXPECT_EQ(index->GetRecordPos(zero), 2);
  EXPECT_EQ(index->GetRecordPos(first), 1);
  EXPECT_EQ(index->GetRecordPos(records.make(5)), 0);
  EXPECT_EQ(index->GetLastRecord().getPtr(), first.getPtr());

  long long key = 0;
  Auto<RecordIt> it = index->GetRecordIt(zero);
  EXPECT_TRUE(it->GetKey(key));
  EXPECT_EQ(key, 0);
  // Prev walks back through -1 to the first entry; one more Prev leaves the iterator without an
  // entry or key, and it stays there.
  EXPECT_TRUE(it->Prev());
  EXPECT_EQ(it->Record().getPtr(), minusOne.getPtr());
  it->Prev();
  EXPECT_FALSE(it->Prev()) << "off the first entry to the end";
  EXPECT_FALSE(it->Have());
  EXPECT_FALSE(it->GetKey(key));
  EXPECT_FALSE(it->Prev());
  // An empty index still gives a last-record iterator, one without an entry.
  Auto<RecordIt> last = Auto<RecordIndex>(MakeIndex(kKinds[1]))->GetLastRecordIt();
  ASSERT_NE(last.getPtr(), nullptr);
  EXPECT_FALSE(last->Have());
}

// Records under one key stay in insertion order, a, b, c, ahead of d under 9. GetRecordIt tells
// them apart by record, so it lands on c itself, while an unfiled record under 4 gives none.
TEST(MultipleInt64MapIndex, TellsEqualKeysApartByRecord) {
  CapturedLogs logs;
  Records records;
  Auto<RecordIndex> index = MakeIndex(kKinds[2]);
  Auto<BaseRecord> a = records.make(4), b = records.make(4), c = records.make(4),
                   d = records.make(9);
  for (auto* record : {&a, &b, &c, &d}) index->InsertRecord(*record);
  EXPECT_TRUE(index->IsMultipleIntIndex());
  EXPECT_THAT(Walk(index), ElementsAre(a.getPtr(), b.getPtr(), c.getPtr(), d.getPtr()));
  EXPECT_EQ(index->GetRecord(4).getPtr(), a.getPtr());
  EXPECT_EQ(index->GetRecordPos(b), 3);
  EXPECT_EQ(index->GetRecordPos(d), 1);
  EXPECT_EQ(index->GetRecordIt(c)->Record().getPtr(), c.getPtr());
  EXPECT_EQ(index->GetRecordIt(records.make(4)).getPtr(), nullptr);

  // GetLastRecord logs an error and answers the first entry; GetLastRecordIt does reach d.
  EXPECT_EQ(index->GetLastRecord().getPtr(), a.getPtr());
  EXPECT_THAT(logs.errors(),
              ElementsAre("ERROR [Tabrix/MultipleInt64MapIndex]>[141], "
                          "[MultipleInt64MapIndex::GetLastRecord]\r\n"
                          "   X: MultipleInt64MapIndex GetLastRecord is begin record"));
  EXPECT_EQ(index->GetLastRecordIt()->Record().getPtr(), d.getPtr());

  EXPECT_TRUE(index->RemoveRecord(c));
  EXPECT_THAT(Walk(index), ElementsAre(a.getPtr(), b.getPtr(), d.getPtr()));
  // d is not under 4, so that removal fails; removal by key alone then takes the remaining a.
  EXPECT_FALSE(index->RemoveRecord(4LL, d));
  EXPECT_TRUE(index->RemoveRecord("4", b));
  EXPECT_TRUE(index->RemoveRecord(4LL));
  EXPECT_THAT(Walk(index), ElementsAre(d.getPtr()));

  auto& multiple = *static_cast<MultipleInt64MapIndex*>(index.getPtr());
  // The second argument decides what happens to records already under the key: after inserting e
  // with true, only e is left under 4.
  EXPECT_TRUE(multiple.InsertRecord(a, false));
  Auto<BaseRecord> e = records.make(4);
  EXPECT_TRUE(multiple.InsertRecord(e, true));
  EXPECT_THAT(Walk(index), ElementsAre(e.getPtr(), d.getPtr()));
  EXPECT_FALSE(multiple.InsertRecord(records.keyless(), true));
  // Unlike the other kinds, an empty index gives no last-record iterator at all.
  EXPECT_EQ(Auto<RecordIndex>(MakeIndex(kKinds[2]))->GetLastRecordIt().getPtr(), nullptr);
}

// A second record under "k" replaces the first: the count stays 1 and r1 can no longer be found. A
// float key is matched as text with seven decimals, so 1.5f finds "1.5000000", and an int key 7
// finds "7". Drawing answers null with the logged warning.
TEST(StringEasyHashIndex, ReplacesTheRecordOfAPresentKey) {
  CapturedLogs logs;
  Records records(KeyForm::kText);
  Auto<RecordIndex> index = MakeIndex(kKinds[4]);
  Auto<BaseRecord> r1 = records.make("k"), r2 = records.make("k");
  index->InsertRecord(r1);
  EXPECT_TRUE(index->InsertRecord(r2));
  EXPECT_EQ(index->GetCount(), 1);
  EXPECT_EQ(index->GetRecord("k").getPtr(), r2.getPtr());
  EXPECT_EQ(index->GetRecordIt(r1).getPtr(), nullptr);
  EXPECT_EQ(index->GetRecordIt(r2)->Record().getPtr(), r2.getPtr());
  EXPECT_EQ(index->GetRecordPos(r2), -1);

  Auto<BaseRecord> half = records.make("1.5000000"), seven = records.make("7");
  index->InsertRecord(half);
  index->InsertRecord(seven);
  EXPECT_EQ(index->GetRecord(1.5f).getPtr(), half.getPtr());
  auto& hash = *static_cast<StringEasyHashIndex*>(index.getPtr());
  EXPECT_TRUE(hash.RemoveRecord(7));
  EXPECT_FALSE(index->HasRecord("7"));

  EXPECT_EQ(index->GetRandRecord().getPtr(), nullptr);
  EXPECT_THAT(logs.normal(), ElementsAre("WARN: StringEasyHashIndex 当前未实现，使用此功能无意义"));
}

// The keys are searched so both land in bucket 5 of 8, putting them in one bucket in insertion
// order. An empty index has no last record and its last-record iterator has no entry.
TEST(StringEasyHashIndex, WalksBucketByBucket) {
  Records records(KeyForm::kText);
  Auto<RecordIndex> index = MakeIndex(kKinds[4]);
  EXPECT_EQ(index->GetLastRecord().getPtr(), nullptr);
  EXPECT_FALSE(index->GetLastRecordIt()->Have());

  std::vector<std::string> inFive;  // keys of bucket 5 of 8
  for (int i = 0; inFive.size() < 2; ++i) {
    const std::string key = "key" + std::to_string(i);
    if (AString(key.c_str()).hashCode() % 8 == 5) inFive.push_back(key);
  }
  Auto<BaseRecord> first = records.make(inFive[0].c_str()),
                   second = records.make(inFive[1].c_str());
  index->InsertRecord(first);
  index->InsertRecord(second);
  Auto<RecordIt> it = index->GetLastRecordIt();
  EXPECT_EQ(it->Record().getPtr(), second.getPtr());
  EXPECT_EQ(index->GetLastRecord().getPtr(), second.getPtr());
  EXPECT_EQ(it->Begin().getPtr(), first.getPtr());
  // Prev from the last entry does not reach the first: it leaves no entry, and a second Prev
  // returns to the last entry.
  EXPECT_FALSE(it->Prev());
  EXPECT_FALSE(it->Have());
  EXPECT_TRUE(it->Prev()) << "from the end to the last entry";
  EXPECT_EQ(it->Record().getPtr(), second.getPtr());
  it->Begin();
  // Erasing the first entry moves the bucket's last entry into its slot, so the iterator now sees
  // second.
  EXPECT_TRUE(it->Erase());
  EXPECT_EQ(it->Record().getPtr(), second.getPtr()) << "the bucket's last entry took the place";
}

// Keys are unique, so a second record under "a" is refused. There is no last entry of its own:
// GetLastRecord logs an error and GetLastRecordIt a warning, and both answer the first entry.
TEST(StringHashIndex, HasNoLastEntryOfItsOwn) {
  CapturedLogs logs;
  Records records(KeyForm::kText);
  Auto<RecordIndex> index = MakeIndex(kKinds[3]);
  Auto<BaseRecord> only = records.make("a");
  index->InsertRecord(only);
  EXPECT_FALSE(index->InsertRecord(records.make("a")));
  EXPECT_TRUE(index->IsStringHashIndex());
  EXPECT_EQ(index->GetLastRecord().getPtr(), only.getPtr());
  EXPECT_EQ(index->GetLastRecordIt()->Record().getPtr(), only.getPtr());
  EXPECT_EQ(index->GetRecordPos(only), -1);
  EXPECT_THAT(logs.errors(), ElementsAre("ERROR [Tabrix/StringHashIndex]>[122], "
                                         "[StringHashIndex::GetLastRecord]\r\n"
                                         "   X: StringHashIndex GetLastRecord is begin record"));
  EXPECT_THAT(
      logs.normal(),
      ElementsAre("WARN [Tabrix/StringHashIndex]>[61], [StringHashIndex::GetLastRecordIt]\r\n"
                  "   WARN: std::unordered_map not exist last value, and last value like "
                  "begin value, so return begin"));
}

// Keys order byte by byte, so "B" (0x42) comes before "a" (0x61) and "b"; records under one key
// keep insertion order. Begin rewinds the iterator and answers the first record. Removing by key
// alone takes only the first record under "b" and logs a warning; removing with a record needs
// that record under the key.
TEST(STL_MultipleStringIndex, OrdersKeysByteWiseAndRemovesTheFirstOfAKey) {
  CapturedLogs logs;
  Records records(KeyForm::kText);
  Auto<RecordIndex> index = MakeIndex(kKinds[5]);
  Auto<BaseRecord> b = records.make("b"), upper = records.make("B"), a = records.make("a"),
                   b2 = records.make("b");
  for (auto* record : {&b, &upper, &a, &b2}) index->InsertRecord(*record);
  EXPECT_THAT(Walk(index), ElementsAre(upper.getPtr(), a.getPtr(), b.getPtr(), b2.getPtr()));
  EXPECT_EQ(index->GetLastRecord().getPtr(), b2.getPtr());
  EXPECT_EQ(index->GetRecordIt(b2)->Record().getPtr(), b2.getPtr());

  Auto<RecordIt> it = index->GetRecordIt();
  it->Next();
  EXPECT_EQ(it->Begin().getPtr(), upper.getPtr());
  EXPECT_TRUE(it->Next());
  EXPECT_EQ(it->Record().getPtr(), a.getPtr());

  EXPECT_TRUE(index->RemoveRecord("b"));
  EXPECT_THAT(Walk(index), ElementsAre(upper.getPtr(), a.getPtr(), b2.getPtr()));
  EXPECT_THAT(
      logs.normal(),
      ElementsAre(
          "WARN [Tabrix/MultipleStringIndex]>[70], [STL_MultipleStringIndex::RemoveRecord]\r\n"
          "   WARN: RemoveRecord 目前只移除第一个KEY值对应的记录"));
  EXPECT_FALSE(index->RemoveRecord("a", b2));
  EXPECT_TRUE(index->RemoveRecord("b", b2));
}

}  // namespace
