/*
 * Checks that every reader of nested data stops at RestoreDepth::kMaxDepth levels: nice data,
 * array nice data, id nice data, sub-schemas, RECORD cells and table images. Each Nesting entry
 * builds an image with a given number of levels below the top value and reads it into a fresh
 * object; the limit must read in full and one level more must fail with the refusal error.
 * RestoreDepth::Current must be back at 0 after either outcome, and a mixed case shows that all
 * kinds share one count.
 */
#include "Tabrix/model/RestoreDepth.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Tabrix/core/DataBuffer.h"
#include "Tabrix/model/AData.h"
#include "Tabrix/model/FieldIndex.h"
#include "Tabrix/model/FieldInfo.h"
#include "Tabrix/model/FieldTypeRegistry.h"
#include "Tabrix/nicedata/NiceData.h"
#include "Tabrix/table/BaseRecord.h"
#include "Tabrix/table/BaseTable.h"
#include "tests/Tabrix/table/RecordFixtures.h"
#include "tests/support/Bytes.h"
#include "tests/support/CaptureLog.h"

namespace {

using testing::Contains;
using testing::HasSubstr;
using testing::IsEmpty;
using testing_support::BufferOf;
using testing_support::Bytes;
using testing_support::CapturedLogs;
using testing_support::Int32;
using testing_support::MakeRecord;
using testing_support::MakeSchema;

// Substring of the error that every refused read must log.
const char kRefused[] = "Nested data deeper than 64 levels refused";

// Each builder answers the image of a value with `levels` values nested below the top one;
// each reader reads such an image into a fresh object.
struct Nesting {
  const char* name;
  std::function<std::string(int levels)> build;
  std::function<bool(DataStream& image)> read;
};

std::string Saved(tNiceData& data) {
  DataBuffer buffer;
  EXPECT_TRUE(data.serialize(buffer));
  return Bytes(buffer);
}

template <class Container>
bool ReadInto(DataStream& image) {
  Container data;
  return data.restore(image);
}

// Builds from the innermost value outward: each step wraps the previous value under "n", so
// `levels` counts the wrappers above the innermost {"v": 1}.
std::string NestedNice(int levels) {
  Auto<tNiceData> inner = new NiceData();
  inner->set("v", 1);
  for (int i = 0; i < levels; ++i) {
    Auto<tNiceData> outer = new NiceData();
    outer->set("n", inner);
    inner = outer;
  }
  return Saved(*inner.getPtr());
}

std::string NestedArrays(int levels) {
  Auto<ArrayNiceData> inner = new ArrayNiceData();
  inner->_get(0) = 1;
  for (int i = 0; i < levels; ++i) {
    Auto<ArrayNiceData> outer = new ArrayNiceData();
    outer->_get(0).set(inner);
    inner = outer;
  }
  return Saved(*inner.getPtr());
}

std::string NestedIdNice(int levels) {
  IDNiceData top;
  tNiceData* at = &top;
  for (int i = 0; i < levels; ++i) {
    AData& cell = at->getOrCreateAData("n");
    // setType(FIELD_DB_NICE) gives the cell's field info, whose getNiceData answers the container
    // held in the cell's storage; the next level is made inside that container.
    at = cell.setType(FIELD_DB_NICE)->getNiceData(cell.dataPtr());
  }
  at->set("v", 1);
  return Saved(top);
}

// The stream's text form: u16 byte count, then the bytes.
std::string Text(const std::string& text) {
  const auto n = static_cast<unsigned short>(text.size());
  // Copies the count's in-memory bytes, so the byte order is the host's.
  return std::string(reinterpret_cast<const char*>(&n), 2) + text;
}

// One TABLE column "t" whose sub-schema is the same again, `levels` times; written by hand,
// as no writer nests schemas.
std::string NestedSchemas(int levels) {
  std::string image =
      std::string("\x01\x00", 2) + char(FIELD_TABLE) + Text("t") + std::string(2, '\0') + Int32(10);
  // Each level writes its column, then a 1 byte followed by the next schema; the innermost level
  // writes a 0 byte there instead.
  return image +
         (levels > 0 ? std::string(1, '\x01') + NestedSchemas(levels - 1) : std::string(1, '\0'));
}

bool ReadSchema(DataStream& image) {
  Auto<FieldIndex> schema = new BaseFieldIndex();
  return schema->restoreFromData(image);
}

// A RECORD cell whose record holds the next one in its RECORD column, `levels` records in all.
std::string NestedRecords(int levels) {
  const Auto<FieldIndex> schema = MakeSchema({{"k", FIELD_INT}, {"r", FIELD_RECORD}});
  Auto<BaseRecord> inner;
  for (int i = 0; i < levels; ++i) {
    Auto<BaseRecord> outer = MakeRecord(schema);
    outer->set(0, i);
    // The innermost record leaves its RECORD column empty; each outer record holds the record
    // built before it.
    if (inner.valid()) outer->set(1, &inner, typeid(Auto<BaseRecord>));
    inner = outer;
  }
  AData cell;
  cell.set(inner);
  DataBuffer buffer;
  EXPECT_TRUE(cell.serialize(buffer));
  return Bytes(buffer);
}

bool ReadCell(DataStream& image) {
  AData cell;
  return cell.restore(image);
}

// A table whose one record holds the next table in its TABLE column, `levels` tables below.
std::string NestedTables(int levels) {
  Auto<tBaseTable> inner;
  // The loop runs levels + 1 times, so the top table has `levels` tables below it.
  for (int i = 0; i <= levels; ++i) {
    Auto<tBaseTable> outer = NewSkipTable(false);
    outer->AppendField("id", FIELD_INT);
    outer->AppendField("t", FIELD_TABLE);
    Auto<BaseRecord> record = outer->CreateRecord(i, true);
    if (inner.valid()) record->set(1, &inner, typeid(Auto<tBaseTable>));
    inner = outer;
  }
  DataBuffer buffer;
  EXPECT_TRUE(inner->SaveData(&buffer));
  return Bytes(buffer);
}

bool ReadTable(DataStream& image) {
  Auto<tBaseTable> table = NewSkipTable(false);
  return table->LoadData(&image);
}

const Nesting kNestings[] = {
    {"NICEDATA in nice data", NestedNice, ReadInto<NiceData>},
    {"ARRAYDATA in array nice data", NestedArrays, ReadInto<ArrayNiceData>},
    {"DB_NICE in id nice data", NestedIdNice, ReadInto<IDNiceData>},
    {"sub-schemas", NestedSchemas, ReadSchema},
    {"RECORD values", NestedRecords, ReadCell},
    {"sub-tables in a table image", NestedTables, ReadTable},
};

TEST(RestoreDepth, EveryNestingReads64LevelsAndRefuses65) {
  for (const Nesting& n : kNestings) {
    SCOPED_TRACE(n.name);
    {
      CapturedLogs logs;
      // At the limit the image must be consumed in full (lastDataSize 0) with no error logged.
      Auto<DataStream> image = BufferOf(n.build(RestoreDepth::kMaxDepth));
      EXPECT_TRUE(n.read(*image.getPtr()));
      EXPECT_EQ(image->lastDataSize(), 0);
      EXPECT_THAT(logs.errors(), IsEmpty());
    }
    {
      CapturedLogs logs;
      Auto<DataStream> image = BufferOf(n.build(RestoreDepth::kMaxDepth + 1));
      EXPECT_FALSE(n.read(*image.getPtr()));
      EXPECT_THAT(logs.errors(), Contains(HasSubstr(kRefused)));
    }
    // The count must be 0 again after both the success and the refusal, or later reads would start
    // deep.
    EXPECT_EQ(RestoreDepth::Current(), 0);
  }
}

// Kinds share one count: a RECORD value is one level, the nice data in it one more.
TEST(RestoreDepth, MixedNestingsCountTogether) {
  const Auto<FieldIndex> schema = MakeSchema({{"k", FIELD_INT}, {"n", FIELD_NICEDATA}});
  CapturedLogs logs;
  // The record counts one level and its NICEDATA column one more, so 62 nested levels make 64 and
  // read, while 63 make 65 and are refused.
  for (const int nice : {62, 63}) {
    Auto<tNiceData> inner = new NiceData();
    for (int i = 0; i < nice; ++i) {
      Auto<tNiceData> outer = new NiceData();
      outer->set("n", inner);
      inner = outer;
    }
    Auto<BaseRecord> record = MakeRecord(schema);
    record->set(1, &inner, typeid(Auto<tNiceData>));
    AData cell;
    cell.set(record);
    DataBuffer buffer;
    ASSERT_TRUE(cell.serialize(buffer));
    // Serializing left the position at the end; the reader starts from 0.
    buffer.seek(0);
    EXPECT_EQ(ReadCell(buffer), nice + 2 <= RestoreDepth::kMaxDepth) << nice;
  }
}

}  // namespace
