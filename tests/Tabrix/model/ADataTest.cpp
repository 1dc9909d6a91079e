/*
 * Tests AData, a 10-byte cell that holds a one-byte type id followed by value bytes, with small
 * values inline and others held through the type's field info. operator= and set write a value by
 * looking its type up in FieldTypeRegistry. get, Data and serialize read it back, and restore
 * reverses serialize. The saved form is the type byte followed by the type's own saved value. The
 * tests pin down byte images, setType's mapping of table-only types, how copies share or duplicate
 * heap values, and the exact error and warning lines that CapturedLogs collects.
 */
#include "Tabrix/model/AData.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Tabrix/core/Array.h"
#include "Tabrix/core/Data.h"
#include "Tabrix/core/DataBuffer.h"
#include "Tabrix/model/FieldInfo.h"
#include "Tabrix/model/FieldTypeRegistry.h"
#include "Tabrix/nicedata/NiceData.h"
#include "Tabrix/table/BaseRecord.h"
#include "Tabrix/table/BaseTable.h"
#include "tests/support/AssertReport.h"
#include "tests/support/CaptureLog.h"

struct CellTestPoint {
  int x;
};
// Gives the type a declared name for error lines; no field type is registered for it, so set
// refuses it.
TABRIX_TYPE_NAME(CellTestPoint, "struct CellTestPoint");

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing_support::CapturedLogs;
using Bytes = std::vector<unsigned char>;

// The same shape with no declared name, so error lines fall back to the compiler's name for it.
struct Unnamed {
  int x;
};
enum Colour { kRed, kGreen, kBlue };
// Both enumerations are stored as INT; the scoped one's short value 7 is widened to four bytes.
enum class Size : short { kSmall = 3, kLarge = 7 };

// Returns the cell's raw bytes; sizeof(AData) is 10, as the first test checks.
Bytes Image(const AData& cell) {
  Bytes bytes(sizeof(AData));
  std::memcpy(bytes.data(), static_cast<const void*>(&cell), sizeof(AData));
  return bytes;
}

// Serializes into a new buffer and returns only the dataSize bytes that were written.
Bytes Serialized(const AData& cell) {
  DataBuffer buffer;
  EXPECT_TRUE(cell.serialize(buffer));
  const auto* p = reinterpret_cast<const unsigned char*>(buffer.data());
  return Bytes(p, p + buffer.dataSize());
}

// The text form through the Data accessor; an empty cell gives an empty text.
std::string Text(const AData& cell) { return Data(cell).c_str(); }

double DoubleOf(const AData& cell) {
  double value = 0;
  EXPECT_TRUE(cell.get(value));
  return value;
}

TEST(AData, NewCellIsTenZeroBytesAndHoldsNothing) {
  AData cell;
  // An empty cell is ten zero bytes with type 0, and it saves as the single type byte 0.
  EXPECT_EQ(Image(cell), Bytes(10, 0));
  EXPECT_EQ(cell.getType(), 0);
  EXPECT_EQ(cell.typeFieldInfo(), nullptr);
  EXPECT_EQ(cell.dataPtr(), nullptr);
  EXPECT_TRUE(cell.isInline());
  int out = 9;
  EXPECT_FALSE(cell.get(out));
  EXPECT_EQ(out, 9);
  EXPECT_EQ(Serialized(cell), Bytes{0});
}

TEST(AData, ByteImagesHoldTypeThenValueBytes) {
  struct Case {
    const char* name;
    std::function<void(AData&)> fill;
    Bytes image;
  };
  // Values follow the type byte in little-endian order: -2 as int is FE FF FF FF, 2.5f is
  // 0x40200000 and 1.0 is 0x3FF0000000000000. "hi" sits inline with its terminator.
  const Case cases[] = {
      {"int", [](AData& c) { c = 1; }, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"negative int", [](AData& c) { c = -2; }, {1, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0}},
      {"float", [](AData& c) { c = 2.5f; }, {2, 0, 0, 0x20, 0x40, 0, 0, 0, 0, 0}},
      {"double", [](AData& c) { c.set(1.0); }, {3, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0}},
      {"short text inline", [](AData& c) { c = "hi"; }, {4, 'h', 'i', 0, 0, 0, 0, 0, 0, 0}},
      {"bool", [](AData& c) { c.set(true); }, {5, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"byte",
       [](AData& c) { c.set(static_cast<unsigned char>(200)); },
       {6, 200, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"short",
       [](AData& c) { c.set(static_cast<short>(-1)); },
       {7, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0}},
      {"uint64", [](AData& c) { c = 0x0102030405060708ull; }, {17, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
      {"enumeration as int", [](AData& c) { c.set(kBlue); }, {1, 2, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"scoped enumeration as int",
       [](AData& c) { c.set(Size::kLarge); },
       {1, 7, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    AData cell;
    c.fill(cell);
    EXPECT_EQ(Image(cell), c.image) << c.name;
    EXPECT_TRUE(cell.isInline()) << c.name;
  }
}

TEST(AData, SerializedFormIsTypeByteThenSavedValue) {
  AData number;
  number = 1;
  // INT saves its four bytes; a string saves a 16-bit length (2, 0) and then its bytes with no
  // terminator.
  EXPECT_EQ(Serialized(number), (Bytes{1, 1, 0, 0, 0}));
  AData text;
  text = "hi";
  EXPECT_EQ(Serialized(text), (Bytes{4, 2, 0, 'h', 'i'}));
}

TEST(AData, RestoreReadsTypeByteThenValue) {
  struct Case {
    const char* name;
    Bytes bytes;
    bool result;
    int type;
    std::string text;
    bool errorLine;
  };
  // Each case starts from a cell that holds a string, so the results show what restore does on
  // failure. An unregistered type clears the cell to type 0 and logs a line. An empty stream fails
  // without a line and leaves type 0. A value cut short keeps the new type with a value of 0.
  const Case cases[] = {
      {"empty cell", {0}, true, 0, "", false},
      {"int", {1, 1, 0, 0, 0}, true, 1, "1", false},
      {"string", {4, 2, 0, 'h', 'i'}, true, 4, "hi", false},
      {"char string reads as string", {18, 2, 0, 'h', 'i'}, true, 4, "hi", false},
      {"unregistered type", {9}, false, 0, "", true},
      {"nothing to read", {}, false, 0, "", false},
      {"value cut short keeps the type", {1, 1, 0}, false, 1, "0", false},
  };
  for (const Case& c : cases) {
    CapturedLogs logs;
    Bytes bytes = c.bytes;
    bytes.push_back(0xEE);  // a guard byte the stream does not own
    // The stream gets only c.bytes.size(), so any read of the guard byte would be past its end.
    TempDataBuffer stream(bytes.data(), static_cast<int>(c.bytes.size()));
    AData cell;
    cell = "was here before";
    EXPECT_EQ(cell.restore(stream), c.result) << c.name;
    EXPECT_EQ(cell.getType(), c.type) << c.name;
    EXPECT_EQ(Text(cell), c.text) << c.name;
    EXPECT_EQ(logs.errors().size(), c.errorLine ? 1u : 0u) << c.name;
  }
}

TEST(AData, RoundTripsThroughItsSavedForm) {
  std::vector<AData> cells(5);
  cells[0] = -7;
  cells[1] = 0.5f;
  cells[2] = "a text longer than seven bytes";
  cells[3] = 18446744073709551615ull;
  cells[4].set(0.25);
  DataBuffer buffer;
  for (const AData& cell : cells) ASSERT_TRUE(cell.serialize(buffer));
  // Rewinds so the restores read the five saved cells in order from the start.
  buffer.seek(0);
  for (const AData& cell : cells) {
    AData back;
    ASSERT_TRUE(back.restore(buffer));
    EXPECT_EQ(back.getType(), cell.getType());
    EXPECT_EQ(Text(back), Text(cell));
  }
}

TEST(AData, SetTypeMapsTableOnlyTypesAndRefusesUnknownOnes) {
  struct Case {
    int id;
    int mapped;
    std::vector<std::string> warnings;
  };
  // CHAR_STRING maps to STRING, DB_TABLE to TABLE with a warning, and SQLDATA to DATA; 9 and 24
  // map to themselves and are accepted or refused according to the registry.
  const Case cases[] = {
      {FIELD_INT, FIELD_INT, {}},
      {FIELD_CHAR_STRING, FIELD_STRING, {}},
      {FIELD_DB_TABLE, FIELD_TABLE, {"WARN: AData 保存 DB_TABLE类型"}},
      {FIELD_SQLDATA, FIELD_DATA, {}},
      {9, 9, {}},
      {24, 24, {}},
  };
  for (const Case& c : cases) {
    // A mapped type the registry does not hold is refused like any unknown id.
    const bool held = FieldTypeRegistry::Instance().getTypeFieldInfo(c.mapped) != nullptr;
    CapturedLogs logs;
    AData cell;
    cell = 5;
    EXPECT_EQ(cell.setType(c.id) != nullptr, held) << c.id;
    // A refused type leaves the cell empty with type 0, not holding its old 5.
    EXPECT_EQ(cell.getType(), held ? c.mapped : 0) << c.id;
    EXPECT_EQ(logs.normal(), c.warnings) << c.id;
    if (held) {
      EXPECT_TRUE(logs.errors().empty()) << c.id;
    } else {
      EXPECT_THAT(logs.errors(),
                  ElementsAre(testing::EndsWith("AData 不支持类型 " + std::to_string(c.mapped))))
          << c.id;
    }
  }
}

TEST(AData, SetTypeLogsTheExactLines) {
  CapturedLogs logs;
  AData cell;
  EXPECT_EQ(cell.setType(9), nullptr);
  EXPECT_THAT(logs.errors(), ElementsAre("ERROR [Tabrix/AData]>[140], [AData::setType]\r\n"
                                         "   X: AData 不支持类型 9"));
  // setType(0) also returns null but writes no error line, so the count stays at 1.
  EXPECT_EQ(cell.setType(0), nullptr);
  EXPECT_EQ(logs.errors().size(), 1u);
}

TEST(AData, SetTypeToTheSameTypeKeepsTheValue) {
  AData cell;
  cell = "kept";
  EXPECT_NE(cell.setType(FIELD_STRING), nullptr);
  EXPECT_EQ(Text(cell), "kept");
  // CHAR_STRING maps to STRING, the cell's current type, so the text is kept.
  EXPECT_NE(cell.setType(FIELD_CHAR_STRING), nullptr);
  EXPECT_EQ(Text(cell), "kept");
}

TEST(AData, ChangingTypeReleasesTheOldValue) {
  const AString shared("a text that lives in a shared block");
  AData cell;
  cell = shared;
  // Assigning the AString shares its block, raising the use count from 1 to 2; storing an int
  // releases it again.
  EXPECT_EQ(shared.useCount(), 2);
  cell = 5;
  EXPECT_EQ(shared.useCount(), 1);
  EXPECT_EQ(Image(cell), (Bytes{1, 5, 0, 0, 0, 0, 0, 0, 0, 0}));

  cell = 2.5f;
  EXPECT_EQ(cell.getType(), FIELD_FLOAT);
  float value = 0;
  EXPECT_TRUE(cell.get(value));
  EXPECT_EQ(value, 2.5f);

  cell = shared;
  // free releases the shared block and returns the cell to ten zero bytes.
  cell.free();
  EXPECT_EQ(shared.useCount(), 1);
  EXPECT_EQ(Image(cell), Bytes(10, 0));
}

TEST(AData, TypedStoreTakesOnlyExactValueTypes) {
  struct Case {
    const char* name;
    std::function<bool(AData&)> store;
    bool result;
    int type;
    std::string text;
    std::string error;
  };
  // unsigned int maps to INT and signed 64-bit to UINT64, but those types refuse a value of
  // another C++ type, so set fails and leaves the new type with value 0. A type with no field type
  // leaves the old string untouched.
  const Case cases[] = {
      {"int", [](AData& c) { return c.set(12); }, true, FIELD_INT, "12", ""},
      {"double", [](AData& c) { return c.set(0.5); }, true, FIELD_DOUBLE, "0.500000", ""},
      {"AString", [](AData& c) { return c.set(AString("x")); }, true, FIELD_STRING, "x", ""},
      {"unsigned int maps to INT but INT refuses it", [](AData& c) { return c.set(7u); }, false,
       FIELD_INT, "0",
       "ERROR [Tabrix/AData]>[31], [AData::set]\r\n"
       "   X: Error: set data fail: TYPE>[INT], Name>[]"},
      {"signed 64-bit maps to UINT64 but UINT64 refuses it", [](AData& c) { return c.set(-1ll); },
       false, FIELD_UINT64, "0",
       "ERROR [Tabrix/AData]>[31], [AData::set]\r\n"
       "   X: Error: set data fail: TYPE>[UINT64], Name>[]"},
      {"unregistered type leaves the cell", [](AData& c) { return c.set(CellTestPoint{1}); }, false,
       FIELD_STRING, "old",
       "ERROR [Tabrix/AData]>[40], [AData::set]\r\n"
       "   X: Error: set data fail: type>[struct CellTestPoint]"},
      {"a type without a declared name is named by the compiler",
       [](AData& c) { return c.set(Unnamed{1}); }, false, FIELD_STRING, "old",
       "   X: Error: set data fail: type>[(anonymous namespace)::Unnamed]"},
  };
  for (const Case& c : cases) {
    CapturedLogs logs;
    AData cell;
    cell = "old";
    EXPECT_EQ(c.store(cell), c.result) << c.name;
    EXPECT_EQ(cell.getType(), c.type) << c.name;
    EXPECT_EQ(Text(cell), c.text) << c.name;
    if (c.error.empty()) {
      EXPECT_TRUE(logs.errors().empty()) << c.name;
    } else {
      // HasSubstr, because the unnamed case gives only the message part after the header line.
      EXPECT_THAT(logs.errors(), ElementsAre(HasSubstr(c.error))) << c.name;
    }
  }
}

TEST(AData, TypedGetAnswersOnlyTheCellsValueType) {
  AData cell;
  cell = 42;
  int number = 0;
  EXPECT_TRUE(cell.get(number));
  EXPECT_EQ(number, 42);
  unsigned int other = 3;
  // get does not convert: asking an INT cell for an unsigned value fails and leaves the target as
  // it was.
  EXPECT_FALSE(cell.get(other));
  EXPECT_EQ(other, 3u);
}

TEST(AData, CopyConvertsThroughTheTypesSetter) {
  AData source;
  source.set(0.1);
  // The copy goes through DOUBLE's setter and ends with the same byte image, so 0.1 compares
  // exactly.
  AData copy(source);
  EXPECT_EQ(copy.getType(), FIELD_DOUBLE);
  EXPECT_EQ(Image(copy), Image(source));
  EXPECT_EQ(DoubleOf(copy), 0.1);
  source.set(-1e300);
  copy = source;
  EXPECT_EQ(Image(copy), Image(source));

  const AString shared("a text that lives in a shared block");
  source = shared;
  copy = source;
  EXPECT_EQ(Text(copy), shared.c_str());
  // shared, source and copy each hold the block, giving 3 uses; copying an empty cell onto copy
  // brings it down to 2.
  EXPECT_EQ(shared.useCount(), 3);

  AData empty;
  copy = empty;
  EXPECT_EQ(Image(copy), Bytes(10, 0));
  EXPECT_EQ(shared.useCount(), 2);
}

// A buffer that tells how many handles hold it.
class CountedBuffer : public DataBuffer {
 public:
  // Reads the base's mUseCount, the number of handles holding the buffer.
  int uses() const { return mUseCount; }
};

TEST(AData, CopyOfAStreamSharesIt) {
  auto* stream = new CountedBuffer();
  AData source;
  // The cell takes a handle to the stream, giving one use; a copied cell adds a second handle
  // instead of copying the stream.
  ASSERT_TRUE(source.set(Auto<DataStream>(stream)));
  EXPECT_EQ(stream->uses(), 1);
  AData copy(source);
  EXPECT_EQ(copy.getType(), FIELD_DATA);
  EXPECT_EQ(stream->uses(), 2);
  Auto<DataStream> held;
  ASSERT_TRUE(copy.get(held));
  EXPECT_EQ(held.getPtr(), stream);
  // held is dropped first, so freeing the copy leaves only the source's handle, 1 use.
  held.setNull();
  copy.free();
  EXPECT_EQ(stream->uses(), 1);
}

// A DB_NICE cell owns its container: a copy gets its own with the same entries.
TEST(AData, CopyOfAnIdContainerCopiesItsEntries) {
  AData source;
  ASSERT_NE(source.setType(FIELD_DB_NICE), nullptr);
  // setType(FIELD_DB_NICE) gives the cell a container, reached through its field info.
  tNiceData* entries = source.typeFieldInfo()->getNiceData(source.dataPtr());
  AData one;
  one = 1;
  entries->append(7, one, true);
  AData copy(source);
  tNiceData* copied = copy.typeFieldInfo()->getNiceData(copy.dataPtr());
  EXPECT_NE(copied, entries);
  EXPECT_EQ(copied->count(), 1);
  // The type byte, then 1 for the single entry, key 7 in four bytes, and the entry's cell as INT
  // type 1 with value 1.
  const Bytes saved{FIELD_DB_NICE, 1, 7, 0, 0, 0, 1, 1, 0, 0, 0};
  EXPECT_EQ(Serialized(copy), saved);
  // Clearing the source's entries leaves the copy's entry, so the two containers are separate.
  entries->clear(true);
  EXPECT_EQ(copied->count(), 1);

  Bytes bytes = saved;
  TempDataBuffer stream(bytes.data(), static_cast<int>(bytes.size()));
  AData back;
  EXPECT_TRUE(back.restore(stream));
  EXPECT_EQ(Serialized(back), saved);
}

// Each level is copied once: 40 levels took days when every insert copied its cell twice.
TEST(AData, CopyOfNestedIdContainersIsLinearInTheirEntries) {
  AData source;
  AData* level = &source;
  // Each level sets three values and a nested cell, which the next pass turns into a DB_NICE
  // container; the deepest cell is then set to 7.
  for (int depth = 0; depth < 40; ++depth) {
    tNiceData* entries = level->setType(FIELD_DB_NICE)->getNiceData(level->dataPtr());
    entries->set("number", depth);
    entries->set("text", "a text of more than seven characters");
    entries->set("real", 0.5f);
    level = &entries->getOrCreateAData("nested");
  }
  *level = 7;
  AData copy(source);
  EXPECT_EQ(Serialized(copy), Serialized(source));
  // Moving leaves the source as ten zero bytes and gives the target the whole tree.
  AData moved(std::move(copy));
  EXPECT_EQ(Image(copy), Bytes(10, 0));
  EXPECT_EQ(Serialized(moved), Serialized(source));
}

// A saved text carries a u16 length: 65535 bytes round-trip, one more is the stream's assertion.
TEST(ADataDeathTest, ATextOf65535BytesRoundTripsAndOneMoreIsAnAssertion) {
  const std::string text(65535, 't');
  AData cell;
  cell = text.c_str();
  Bytes saved = Serialized(cell);
  // The type byte, the u16 length FF FF, and then 65535 bytes.
  ASSERT_EQ(saved.size(), 3u + 65535u);
  EXPECT_EQ(Bytes(saved.begin(), saved.begin() + 3), (Bytes{FIELD_STRING, 0xFF, 0xFF}));
  TempDataBuffer stream(saved.data(), static_cast<int>(saved.size()));
  AData back;
  ASSERT_TRUE(back.restore(stream));
  EXPECT_EQ(Text(back), text);

  // Collects the assertion report, whose text names the failed length check.
  testing_support::AssertReport report;
  cell = (text + "!").c_str();
  DataBuffer buffer;
  EXPECT_DEATH(cell.serialize(buffer), "");
  EXPECT_THAT(report.text(), HasSubstr("[DataStream::writeString][scrLength<=0xffff]"));
}

TEST(AData, CopyOntoItselfChangesNothing) {
  AData cell;
  cell.set(0.1);
  const Bytes before = Image(cell);
  AData& same = cell;
  // Assigning the cell to itself through a reference keeps its bytes, and so does setData from an
  // accessor on the same cell.
  cell = same;
  EXPECT_EQ(Image(cell), before);
  EXPECT_TRUE(cell.setData(Data(cell)));
  EXPECT_EQ(Image(cell), before);
  EXPECT_EQ(DoubleOf(cell), 0.1);
}

TEST(AData, SetDataTakesTheAccessorsTypeAndValue) {
  AData source;
  source = 1.5f;
  AData cell;
  cell = "old";
  EXPECT_TRUE(cell.setData(Data(source)));
  EXPECT_EQ(cell.getType(), FIELD_FLOAT);
  EXPECT_EQ(Text(cell), "1.500000");

  AData empty;
  EXPECT_TRUE(cell.setData(Data(empty)));
  // setData accepts an accessor of an empty cell and a default Data alike, and neither changes the
  // cell.
  EXPECT_TRUE(cell.setData(Data()));
  EXPECT_EQ(Text(cell), "1.500000");
}

TEST(AData, CellsMoveBitwiseInContainers) {
  AData text;
  text = "a text that lives in a shared block";
  AData number;
  number = 3;
  Array<AData> cells;
  cells.push_back(text);
  cells.push_back(number);
  ASSERT_TRUE(cells.resize(100));  // new storage: the two cells are relocated bitwise
  EXPECT_EQ(Text(cells[0]), "a text that lives in a shared block");
  EXPECT_EQ(Text(cells[1]), "3");
}

TEST(AData, TableCellsShareTheirTableAndSaveItsImage) {
  // A skip table with an INT field k and a STRING field v; record 3 gets "three" in field 1.
  Auto<tBaseTable> table = NewSkipTable(false);
  table->AppendField("k", FIELD_INT);
  table->AppendField("v", FIELD_STRING);
  table->CreateRecord(3, false)->set(1, "three");
  AData cell;
  ASSERT_TRUE(cell.set(table));
  EXPECT_EQ(cell.getType(), FIELD_TABLE);
  AData copy(cell);
  Auto<tBaseTable> shared;
  ASSERT_TRUE(copy.get(shared));
  // Copying a TABLE cell shares the same table object.
  EXPECT_EQ(shared.getPtr(), table.getPtr());

  DataBuffer saved;
  ASSERT_TRUE(cell.serialize(saved));
  EXPECT_EQ(static_cast<unsigned char>(saved.data()[0]), FIELD_TABLE);
  saved.seek(0);
  AData back;
  ASSERT_TRUE(back.restore(saved));
  Auto<tBaseTable> restored;
  ASSERT_TRUE(back.get(restored));
  // restore builds a new table of type FieldTable from the saved image, holding the same record.
  EXPECT_NE(restored.getPtr(), table.getPtr());
  EXPECT_STREQ(restored->GetTableType(), "FieldTable");
  EXPECT_EQ(Text(back), "{[3][three]}");
}

}  // namespace
