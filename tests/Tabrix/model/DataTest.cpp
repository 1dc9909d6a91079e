/*
 * Tests the Data accessor, a read-only view over either a value cell (AData) or one column of a
 * record read through its field info. The tests check that empty or out-of-schema accessors read
 * nothing and log no error. They also check that reads follow the cell's current value rather than
 * a snapshot, and that numeric and text conversions depend on the type the cell holds. Text
 * converted from a number is held by each accessor separately, while a text cell hands out its own
 * stored string.
 */
#include "Tabrix/core/Data.h"

#include <gtest/gtest.h>

#include <string>

#include "Tabrix/model/AData.h"
#include "Tabrix/model/FieldTypeRegistry.h"
#include "tests/Tabrix/table/RecordFixtures.h"
#include "tests/support/CaptureLog.h"

namespace {

using testing_support::CapturedLogs;
using testing_support::MakeRecord;
using testing_support::MakeSchema;

// A default-built accessor and one over a cell that was never assigned must behave the same: type
// 0, empty text, and get() returns false without touching its output (5 stays 5).
TEST(Data, EmptyAccessorReadsNothingAndLogsNothing) {
  CapturedLogs logs;
  AData emptyCell;
  const Data accessors[] = {Data(), Data(emptyCell)};
  for (const Data& d : accessors) {
    EXPECT_TRUE(d.empty());
    EXPECT_EQ(d.getType(), 0);
    EXPECT_STREQ(d.c_str(), "");
    EXPECT_STREQ(d.string().c_str(), "");
    int number = 5;
    EXPECT_FALSE(d.get(number));
    EXPECT_EQ(number, 5);
    EXPECT_EQ(static_cast<int>(d), 0);
    EXPECT_FALSE(static_cast<bool>(d));
  }
  EXPECT_TRUE(logs.errors().empty());
}

// The accessor is built while the cell is still empty, so each later call must read through to the
// cell; after cell = 7 the int conversion sees 7, not 42.
TEST(Data, ReadsTheCellsCurrentValue) {
  AData cell;
  const Data d(cell);
  cell = 42;
  EXPECT_FALSE(d.empty());
  EXPECT_EQ(d.getType(), FIELD_INT);
  int number = 0;
  EXPECT_TRUE(d.get(number));
  EXPECT_EQ(number, 42);
  cell = 7;
  EXPECT_EQ(static_cast<int>(d), 7);
}

TEST(Data, ConversionsFollowTheCellsType) {
  struct Case {
    const char* name;
    AData cell;
    int asInt;
    float asFloat;
    unsigned long long asUInt64;
    bool asBool;
    const char* text;
  };
  Case cases[] = {
      {"int", {}, -3, -3.0f, 0xFFFFFFFFFFFFFFFDull, true, "-3"},
      {"float", {}, 2, 2.5f, 2, true, "2.500000"},
      {"text", {}, 12, 12.0f, 12, true, "12abc"},
      {"zero", {}, 0, 0.0f, 0, false, "0"},
  };
  // Each row gives the conversions expected for one cell type. For example, -3 read as unsigned
  // long long wraps to 2^64 - 3, 2.5f truncates to the int 2, the text "12abc" yields its leading
  // number 12, and only the zero cell reads as false.
  cases[0].cell = -3;
  cases[1].cell = 2.5f;
  cases[2].cell = "12abc";
  cases[3].cell = 0;
  for (const Case& c : cases) {
    const Data d(c.cell);
    EXPECT_EQ(static_cast<int>(d), c.asInt) << c.name;
    EXPECT_EQ(static_cast<float>(d), c.asFloat) << c.name;
    EXPECT_EQ(static_cast<unsigned long long>(d), c.asUInt64) << c.name;
    EXPECT_EQ(static_cast<bool>(d), c.asBool) << c.name;
    EXPECT_STREQ(d.c_str(), c.text) << c.name;
    EXPECT_STREQ(d.string().c_str(), c.text) << c.name;
  }
}

// Text converted from a number lives in storage of the accessor that produced it. A copy builds
// its own text at another address, and the first pointer still reads "42" afterwards.
TEST(Data, ConvertedTextBelongsToTheAccessor) {
  AData cell;
  cell = 42;
  const Data d(cell);
  const char* text = d.c_str();
  EXPECT_STREQ(text, "42");
  const Data copy(d);
  EXPECT_NE(copy.c_str(), text);
  EXPECT_STREQ(text, "42");
}

// A text cell is not converted: string() returns a reference to the AString stored in the cell
// (its address equals dataPtr()), so reassigning the cell shows through the reference already
// held.
TEST(Data, StringOfATextCellIsTheCellsOwnString) {
  AData cell;
  cell = "first";
  const Data d(cell);
  const AString& text = d.string();
  EXPECT_EQ(static_cast<const void*>(&text), cell.dataPtr());
  EXPECT_EQ(static_cast<const void*>(d.c_str()), text.c_str());
  cell = "second";
  EXPECT_STREQ(text.c_str(), "second");
}

// The generic get copies only when the requested typeid matches exactly; a float cell does not
// widen into a double, and the failed call leaves the output at 1.
TEST(Data, GenericGetCopiesOnlyTheExactValueType) {
  AData cell;
  cell = 0.5f;
  const Data d(cell);
  float value = 0;
  EXPECT_TRUE(d.get(&value, typeid(float)));
  EXPECT_EQ(value, 0.5f);
  double other = 1;
  EXPECT_FALSE(d.get(&other, typeid(double)));
  EXPECT_EQ(other, 1);
}

// Indexing the record yields an accessor over column 0 that follows the same rules as a cell
// accessor: each copy has its own converted text, and reads see the live value (43 after the
// second set).
TEST(DataOfRecord, ReadsTheColumnThroughItsFieldInfo) {
  Auto<FieldIndex> schema = MakeSchema({{"id", FIELD_INT}, {"name", FIELD_STRING}});
  Auto<BaseRecord> record = MakeRecord(schema);
  record->set(0, 42);
  const Data d = record[0];
  EXPECT_FALSE(d.empty());
  EXPECT_EQ(d.getType(), FIELD_INT);
  const char* text = d.c_str();
  EXPECT_STREQ(text, "42");
  const Data copy(d);
  EXPECT_NE(copy.c_str(), text);
  record->set(0, 43);
  EXPECT_EQ(static_cast<int>(d), 43);
}

// The reference from string() still shows the new value after the record stores a longer text, so
// it refers to the record's own value slot rather than to a copy.
TEST(DataOfRecord, StringOfATextColumnIsTheRecordsOwnValue) {
  Auto<FieldIndex> schema = MakeSchema({{"id", FIELD_INT}, {"name", FIELD_STRING}});
  Auto<BaseRecord> record = MakeRecord(schema);
  record->set(1, "first");
  const Data d = record[1];
  const AString& text = d.string();
  record->set(1, "second, longer than the inline room");
  EXPECT_STREQ(text.c_str(), "second, longer than the inline room");
}

// Indices past the schema, negative indices and the static getData with -3 all give empty
// accessors, and none of them logs an error.
TEST(DataOfRecord, ColumnsOutsideTheSchemaAreEmpty) {
  CapturedLogs logs;
  Auto<FieldIndex> schema = MakeSchema({{"id", FIELD_INT}});
  Auto<BaseRecord> record = MakeRecord(schema);
  for (const Data& d : {record[1], record[-1], BaseRecord::getData(record.getPtr(), -3)}) {
    EXPECT_TRUE(d.empty());
    EXPECT_EQ(d.getType(), 0);
    EXPECT_STREQ(d.c_str(), "");
    int number = 5;
    EXPECT_FALSE(d.get(number));
    EXPECT_EQ(number, 5);
  }
  EXPECT_TRUE(logs.errors().empty());
}

}  // namespace
