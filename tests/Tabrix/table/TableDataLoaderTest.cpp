/*
 * Tests how a table is written to and read back from a byte stream. A full image holds a mode
 * byte, the table name as length-prefixed text, the schema, a 32-bit record count and then the
 * records. A record image carries no name or schema, and an update image carries key texts with
 * each record's update data. Helpers build the expected bytes from Text, Int32 and kIdSchema, feed
 * images through a DataBuffer into LoadData, and compare the logged errors and warnings with
 * Mismatch. Together the tests pin down sorted saving, a count written after its records, what a
 * refused or failed load leaves in place, and when the schema and TablePtr objects survive a load.
 */
#include "Tabrix/table/TableDataLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "Tabrix/core/DataBuffer.h"
#include "Tabrix/model/FieldTypeRegistry.h"
#include "Tabrix/table/BaseRecord.h"
#include "Tabrix/table/BaseTable.h"
#include "tests/Tabrix/table/TableTextSupport.h"
#include "tests/support/Bytes.h"
#include "tests/support/CaptureLog.h"

namespace {

using table_text::Mismatch;
using table_text::Rows;
using testing_support::Bytes;
using testing_support::CapturedLogs;
using testing_support::Int32;

// The stream's text form: u16 byte count, then the bytes.
std::string Text(const std::string& text) {
  // The length is cut to 16 bits, and its two bytes are copied in host byte order.
  const auto n = static_cast<unsigned short>(text.size());
  return std::string(reinterpret_cast<const char*>(&n), 2) + text;
}

// The schema entry of one INT column "id" without flags.
const std::string kIdSchema = std::string("\x01\x00\x01", 3) + Text("id") + std::string(2, '\0');

// Builds an unpooled skip table, named as given, with a single key column "id" of the given type.
Auto<tBaseTable> Keyed(int keyType, const char* name = "T") {
  Auto<tBaseTable> table = NewSkipTable(false);
  table->SetTableName(name);
  table->AppendField("id", keyType);
  return table;
}

// id INT, name STRING.
Auto<tBaseTable> Named(const char* name = "T") {
  Auto<tBaseTable> table = Keyed(FIELD_INT, name);
  table->AppendField("name", FIELD_STRING);
  return table;
}

// Creates a record from the key text and sets column 1 only when a second column exists. It
// returns an invalid handle when creation fails.
Auto<BaseRecord> Put(tBaseTable* table, const char* key, const char* name) {
  Auto<BaseRecord> record = table->CreateRecord(key, false);
  if (record.valid() && table->GetField()->getCount() > 1) record->set(1, name);
  return record;
}

std::string Image(tBaseTable* table) {
  DataBuffer buffer;
  EXPECT_TRUE(table->SaveData(&buffer));
  return Bytes(buffer);
}

// A count, then each record's key text and update data.
void WriteUpdates(DataStream& image, std::initializer_list<Auto<BaseRecord>> records) {
  // The test writes the count before the records; the table's own saver writes it last.
  image.write(static_cast<int>(records.size()));
  for (const Auto<BaseRecord>& record : records) {
    image.writeString(record->getKeyData().c_str());
    EXPECT_TRUE(record->saveUpdateData(&image));
  }
}

bool LoadImage(tBaseTable* table, const std::string& image) {
  DataBuffer buffer;
  buffer.set(image.data(), static_cast<int>(image.size()));
  // Rewinds the buffer so LoadData reads from the first byte.
  buffer.seek(0);
  return table->LoadData(&buffer);
}

TEST(TableDataLoader, EmptyTablesSaveTheirNameSchemaAndAZeroCount) {
  Auto<tBaseTable> sub = NewFieldSubTable(false);
  sub->InitField(Keyed(FIELD_INT)->GetField());
  Auto<tBaseTable> plain = new BaseTable(BaseTable::kPlainSchema);
  plain->AppendField("id", FIELD_INT);
  const struct {
    const char* name;
    Auto<tBaseTable> table;
    std::string image;
  } cases[] = {
      {"named T", Keyed(FIELD_INT), std::string(1, '\0') + Text("T") + kIdSchema + Int32(0)},
      {"sub-table, no name", sub, std::string(1, '\0') + Text("") + kIdSchema + Int32(0)},
      {"plain table", plain, std::string(1, '\0') + Text("None") + kIdSchema + Int32(0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Image(c.table.getPtr()), c.image);
  }

  Auto<tBaseTable> fresh = NewSkipTable(false);
  // Loading the named image into an empty table restores its name and schema, and the main index
  // becomes column 0.
  ASSERT_TRUE(LoadImage(fresh.getPtr(), cases[0].image));
  EXPECT_STREQ(fresh->GetTableName(), "T");
  EXPECT_STREQ(fresh->GetField()->ToString().c_str(), "1:[id INT 4 0]");
  EXPECT_EQ(fresh->GetMainIndexCol(), 0);
  EXPECT_EQ(fresh->GetRecordCount(), 0);

  CapturedLogs logs;
  Auto<tBaseTable> otherSub = NewFieldSubTable(false);
  // An image with an empty name loads into a sub-table without any warning.
  EXPECT_TRUE(LoadImage(otherSub.getPtr(), cases[1].image));
  EXPECT_STREQ(otherSub->GetTableName(), "");
  EXPECT_EQ(otherSub->GetField()->getCount(), 1);
  EXPECT_TRUE(logs.normal().empty());
}

// A one-column table: each record is its key's value form alone.
TEST(TableDataLoader, RecordsFollowTheIndexOrSortedKeyTexts) {
  const struct {
    const char* name;
    int keyType;
    std::vector<const char*> keys;
    bool sorted;
    std::string records;
  } cases[] = {
      {"int index order", FIELD_INT, {"2", "1", "3"}, false, Int32(1) + Int32(2) + Int32(3)},
      {"int keys by text", FIELD_INT, {"2", "10", "1"}, true, Int32(1) + Int32(10) + Int32(2)},
      {"text keys by text",
       FIELD_STRING,
       {"b", "a", "ab"},
       true,
       Text("a") + Text("ab") + Text("b")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Auto<tBaseTable> table = Keyed(c.keyType);
    for (const char* key : c.keys) Put(table.getPtr(), key, "");
    DataBuffer buffer;
    ASSERT_TRUE(c.sorted ? table->SortSaveData(&buffer, true) : table->SaveData(&buffer));
    const std::string image = Bytes(buffer);
    EXPECT_TRUE(image.starts_with(std::string(1, '\0') + Text("T")));
    // For a one-column table each record is only its key value, and the last bytes are the count
    // followed by those values.
    EXPECT_TRUE(image.ends_with(Int32(3) + c.records));
  }
}

TEST(TableDataLoader, SortedImageWithoutNameCarriesTheEmptyText) {
  Auto<tBaseTable> table = Keyed(FIELD_INT);
  Put(table.getPtr(), "4", "");
  DataBuffer buffer;
  // Passing false writes an empty name text even though the table is named "T".
  ASSERT_TRUE(table->SortSaveData(&buffer, false));
  EXPECT_EQ(Bytes(buffer), std::string(1, '\0') + Text("") + kIdSchema + Int32(1) + Int32(4));
}

// A sorting container with 16-bit counts would stop at 32768 records.
TEST(TableDataLoader, SortedImageHoldsEveryRecordOfALargeTable) {
  // 33000 is more than 32768, so a count held in 16 bits would stop short.
  constexpr int kRecords = 33000;
  Auto<tBaseTable> table = Keyed(FIELD_STRING);
  std::vector<std::string> keys;
  for (int i = 0; i < kRecords; ++i) {
    keys.push_back(std::to_string(i));
    ASSERT_TRUE(Put(table.getPtr(), keys.back().c_str(), "").valid());
  }
  // Sorting the decimal strings gives the same text order that SortSaveData is expected to use.
  std::sort(keys.begin(), keys.end());
  std::string records = Int32(kRecords);
  for (const std::string& key : keys) records += Text(key);

  DataBuffer buffer;
  ASSERT_TRUE(table->SortSaveData(&buffer, true));
  EXPECT_TRUE(Bytes(buffer).ends_with(records));
}

TEST(TableDataLoader, CountIsWrittenLastSoAFailedRecordLeavesZero) {
  Auto<tBaseTable> table = Keyed(FIELD_INT);
  Put(table.getPtr(), "1", "");
  Put(table.getPtr(), "2", "");
  const std::string head = std::string(1, '\0') + Text("T") + kIdSchema;
  std::string memory(head.size() + 8, '\x7F');  // room for the count and one record
  TempDataBuffer buffer(memory.data(), static_cast<int>(memory.size()));

  CapturedLogs logs;
  EXPECT_FALSE(table->SaveData(&buffer));
  // The first record's bytes were written, but the count slot still holds 0, because the count is
  // written only after every record succeeds.
  EXPECT_EQ(memory, head + Int32(0) + Int32(1));
  EXPECT_EQ(Mismatch(logs.errors(), {"TempDataBuffer", "记录数据序列化失败",
                                     "[TableDataLoader::SaveTable]\r\n   X: 序列记录数据失败"}),
            "");
}

TEST(TableDataLoader, TableWithoutSchemaHasNoImage) {
  CapturedLogs logs;
  Auto<tBaseTable> sub = NewFieldSubTable(false);
  DataBuffer buffer;
  // A sub-table never given a schema cannot be saved by either path, and each failure logs its own
  // error.
  EXPECT_FALSE(sub->SaveData(&buffer));
  EXPECT_FALSE(sub->SortSaveData(&buffer, true));
  EXPECT_EQ(Mismatch(logs.errors(), {"[TableDataLoader::SaveTable]\r\n   X: 序列字段信息失败",
                                     "[tBaseTable::SortSaveData]\r\n   X: 序列字段信息失败"}),
            "");
}

TEST(TableDataLoader, LoadingTheSameImageTwiceKeepsOneCopyAndTheSchemaObject) {
  Auto<tBaseTable> source = Named();
  Put(source.getPtr(), "1", "a");
  Put(source.getPtr(), "2", "b");
  const std::string image = Image(source.getPtr());

  Auto<tBaseTable> table = NewSkipTable(false);
  ASSERT_TRUE(LoadImage(table.getPtr(), image));
  FieldIndex* schema = table->GetField().getPtr();
  TablePtr* link = table->GetTablePtr().getPtr();
  // A second load of the same image reuses the schema and TablePtr objects and replaces the rows
  // instead of adding to them.
  ASSERT_TRUE(LoadImage(table.getPtr(), image));
  EXPECT_EQ(table->GetField().getPtr(), schema);
  EXPECT_EQ(table->GetTablePtr().getPtr(), link);
  EXPECT_EQ(Rows(table.getPtr()), (std::vector<std::string>{"1|a", "2|b"}));
}

// The check code covers the column types only: names are the table's own.
TEST(TableDataLoader, SchemaOfTheSameTypesIsKeptWithItsNames) {
  Auto<tBaseTable> source = Named();
  Put(source.getPtr(), "1", "a");
  Auto<tBaseTable> table = NewSkipTable(false);
  table->AppendField("key", FIELD_INT);
  table->AppendField("label", FIELD_STRING);
  FieldIndex* schema = table->GetField().getPtr();

  ASSERT_TRUE(LoadImage(table.getPtr(), Image(source.getPtr())));
  EXPECT_EQ(table->GetField().getPtr(), schema);
  // The loaded image's column names are dropped; the table keeps "key" and "label".
  EXPECT_STREQ(table->GetField()->ToString().c_str(), "2:[key INT 4 0][label STRING 32 0]");
  EXPECT_EQ(Rows(table.getPtr()), std::vector<std::string>{"1|a"});
}

TEST(TableDataLoader, DifferingSchemaGivesANewSchemaAndTablePtr) {
  Auto<tBaseTable> source = Named();
  Put(source.getPtr(), "1", "a");
  Auto<tBaseTable> table = Keyed(FIELD_INT);
  table->AppendField("n", FIELD_INT);
  Auto<FieldIndex> oldSchema = table->GetField();
  Auto<TablePtr> oldLink = table->GetTablePtr();
  Auto<BaseRecord> held = table->CreateRecord(9, false);

  // Different column types make the load build a new schema and a new TablePtr.
  ASSERT_TRUE(LoadImage(table.getPtr(), Image(source.getPtr())));
  EXPECT_NE(table->GetField().getPtr(), oldSchema.getPtr());
  EXPECT_NE(table->GetTablePtr().getPtr(), oldLink.getPtr());
  EXPECT_STREQ(table->GetField()->ToString().c_str(), source->GetField()->ToString().c_str());
  EXPECT_EQ(Rows(table.getPtr()), std::vector<std::string>{"1|a"});
  // The held record keeps the old schema, but it loses its table link.
  EXPECT_EQ(held->GetField().getPtr(), oldSchema.getPtr());
  EXPECT_EQ(held->GetTable(), nullptr);
}

TEST(TableDataLoader, RefusedImagesLeaveTheTableUntouched) {
  const struct {
    const char* name;
    bool withFields;
    std::string image;
    std::string error;
    std::string warning;
  } cases[] = {
      {"empty stream", true, "", "", "[TableDataLoader::LoadTable]\r\n   WARN: Read data fail"},
      {"mode 3", true, "\x03", "X: 恢复表格数据保存类型错误 [3]", ""},
      {"record image, no fields", false, std::string(1, '\x01') + Int32(1) + Int32(5),
       "X: [T]恢复表格记录前, 表格字段为空", ""},
      {"record image, count cut", true, "\x01\x01\x00", "", "WARN: Read data fail"},
      {"update image, count cut", true, "\x02\x01", "", "WARN: Read data fail"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the "no fields" case starts from a schema-less table.
    Auto<tBaseTable> table = c.withFields ? Named() : NewSkipTable(false);
    table->SetTableName("T");
    if (c.withFields) Put(table.getPtr(), "1", "a");
    Auto<FieldIndex> schema = table->GetField();
    Auto<TablePtr> link = table->GetTablePtr();
    const std::vector<std::string> rows = Rows(table.getPtr());

    CapturedLogs logs;
    EXPECT_FALSE(LoadImage(table.getPtr(), c.image));
    EXPECT_EQ(Mismatch(logs.errors(), c.error.empty() ? std::vector<std::string>{}
                                                      : std::vector<std::string>{c.error}),
              "");
    EXPECT_EQ(Mismatch(logs.normal(), c.warning.empty() ? std::vector<std::string>{}
                                                        : std::vector<std::string>{c.warning}),
              "");
    EXPECT_STREQ(table->GetTableName(), "T");
    EXPECT_EQ(table->GetField().getPtr(), schema.getPtr());
    EXPECT_EQ(table->GetTablePtr().getPtr(), link.getPtr());
    EXPECT_EQ(Rows(table.getPtr()), rows);
  }
}

TEST(TableDataLoader, FailedLoadsKeepWhatWasReadBefore) {
  const std::string head = std::string(1, '\0') + Text("S") + kIdSchema;
  const struct {
    const char* name;
    std::string image;
    std::vector<std::string> errors;
    std::vector<std::string> rows;
  } cases[] = {
      {"unknown column type",
       std::string(1, '\0') + Text("S") + std::string("\x01\x00\x09", 3),
       {"不存在字段类型[9]", "X: 恢复字段信息失败 [S]"},
       {}},
      {"record cut short",
       head + Int32(2) + Int32(5) + "\x06\x00",
       {"记录数据恢复失败", "X: 恢复记录数据失败"},
       {"5"}},
      {"update key cut short", std::string(1, '\x02') + Int32(1) + "\x05", {}, {"1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Auto<tBaseTable> table = Keyed(FIELD_INT);
    Put(table.getPtr(), "1", "");

    CapturedLogs logs;
    EXPECT_FALSE(LoadImage(table.getPtr(), c.image));
    EXPECT_EQ(Mismatch(logs.errors(), c.errors), "");
    EXPECT_EQ(Rows(table.getPtr()), c.rows);
  }
}

TEST(TableDataLoader, LaterRecordOfAKeyWinsAndANegativeCountReadsNone) {
  Auto<tBaseTable> table = Named();
  // The record image repeats key 5; the later record replaces the earlier one, giving rows 5|b and
  // 6|x.
  ASSERT_TRUE(LoadImage(table.getPtr(), std::string(1, '\x01') + Int32(3) + Int32(5) + Text("a") +
                                            Int32(6) + Text("x") + Int32(5) + Text("b")));
  EXPECT_EQ(Rows(table.getPtr()), (std::vector<std::string>{"5|b", "6|x"}));

  const std::string negative = std::string(1, '\0') + Text("N") + kIdSchema + Int32(-1);
  // A negative count reads no records, but the name and the one-column schema are still applied
  // and the earlier rows are gone.
  ASSERT_TRUE(LoadImage(table.getPtr(), negative));
  EXPECT_STREQ(table->GetTableName(), "N");
  EXPECT_EQ(table->GetField()->getCount(), 1);
  EXPECT_EQ(table->GetRecordCount(), 0);
}

// An update image: key texts and the records' update data, applied to the records of those
// keys and creating the missing ones. A plain table reads no delete information.
TEST(TableDataLoader, UpdateImageChangesAndCreatesRecords) {
  Auto<tBaseTable> source = Named();
  Auto<BaseRecord> one = Put(source.getPtr(), "1", "old");
  Auto<BaseRecord> two = Put(source.getPtr(), "2", "two");
  // Clearing the change flags first means record one's update data carries only the new name.
  one->SetAllChanged(false);
  one->set(1, "new");
  DataBuffer image;
  // A plain table's update image has no delete information between the mode byte and the count.
  image.write(TableDataLoader::kUpdateImage);
  WriteUpdates(image, {one, two});

  Auto<tBaseTable> table = Named();
  Auto<BaseRecord> kept = Put(table.getPtr(), "1", "old");
  Put(table.getPtr(), "3", "three");
  image.seek(0);
  ASSERT_TRUE(table->LoadData(&image));
  // The whole image is consumed.
  EXPECT_EQ(image.tell(), image.dataSize());
  EXPECT_EQ(Rows(table.getPtr()), (std::vector<std::string>{"1|new", "2|two", "3|three"}));
  // The existing record is updated in place rather than replaced.
  EXPECT_EQ(table->GetRecord(1).getPtr(), kept.getPtr());
}

}  // namespace

// A sub-table keeps the schema it shares with its column; its update image carries the
// removed keys between the mode byte and the count.
TEST(TableDataLoader, SubTableRoundTripsThroughFullAndUpdateImages) {
  Auto<FieldIndex> schema = Named()->GetField();
  Auto<tBaseTable> source = NewFieldSubTable(false);
  source->InitField(schema);
  Put(source.getPtr(), "1", "a");
  Put(source.getPtr(), "2", "b");
  Put(source.getPtr(), "3", "c");
  Auto<tBaseTable> target = NewFieldSubTable(false);
  target->InitField(schema);
  ASSERT_TRUE(LoadImage(target.getPtr(), Image(source.getPtr())));
  // The target keeps the very schema object it shares with its column.
  EXPECT_EQ(target->GetField().getPtr(), schema.getPtr());
  EXPECT_EQ(Rows(target.getPtr()), (std::vector<std::string>{"1|a", "2|b", "3|c"}));
  EXPECT_FALSE(target->HasDeleteInfo());

  ASSERT_TRUE(source->RemoveRecord(2));
  Auto<BaseRecord> one = source->GetRecord(1);
  one->SetAllChanged(false);
  one->set(1, "A");
  Auto<BaseRecord> four = Put(source.getPtr(), "4", "d");
  DataBuffer image;
  image.write(TableDataLoader::kUpdateImage);
  // Passing true writes the removed keys and then clears them, which is why HasDeleteInfo is false
  // afterwards.
  ASSERT_TRUE(source->SaveDeleteInfo(&image, true));
  WriteUpdates(image, {one, four});
  EXPECT_FALSE(source->HasDeleteInfo());

  image.seek(0);
  ASSERT_TRUE(target->LoadData(&image));
  EXPECT_EQ(image.tell(), image.dataSize());
  EXPECT_EQ(Rows(target.getPtr()), (std::vector<std::string>{"1|A", "3|c", "4|d"}));
  DataBuffer removed;
  // The target now records key 2 as removed: a count of 1, then the text "2". Passing false leaves
  // that record in place.
  target->SaveDeleteInfo(&removed, false);
  EXPECT_EQ(Bytes(removed), Int32(1) + Text("2"));
}
