/*
 * Tests for the string key index, the TableManager singleton and the table managers.
 * StringKeyIndex maps a text to the id that TableTool::GenerateID gives it, and keeps the text in
 * a table so the id can be turned back into text. TableManager::Instance is checked for giving one
 * object, including when first called from several threads at once, and its key index keeps keys
 * between calls. DataTableManager and ConfigManager are checked for which table class they create,
 * for what happens when a name is created twice, and for OpenFile refusing missing or zero-byte
 * files.
 */
#include "Tabrix/table/TableManager.h"

#include <gtest/gtest.h>

#include <string>

#include "Tabrix/core/DataStream.h"
#include "Tabrix/core/TableTool.h"
#include "Tabrix/table/BaseRecord.h"
#include "Tabrix/table/ConfigTable.h"
#include "Tabrix/table/RecordIndex.h"
#include "Tabrix/table/StringKeyIndex.h"
#include "tests/Tabrix/table/TableTextSupport.h"
#include "tests/support/AtOnce.h"
#include "tests/support/CaptureLog.h"
#include "tests/support/TempDir.h"

namespace {

using table_text::Mismatch;
using testing_support::CapturedLogs;

TEST(StringKeyIndex, KeyIdAndKeyStringRoundTrip) {
  CapturedLogs logs;
  StringKeyIndex keys;
  const Auto<tBaseTable>& table = keys.GetTable();
  EXPECT_EQ(table->GetRecordCount(), 0);
  // The main index is checked by its runtime type name string, so a different index class would
  // fail here even if it behaved the same.
  EXPECT_STREQ(table->GetMainIndex()->_typeName(), "class IntEasyMapIndex");

  // The first KeyID call for a text adds one record: its id is the generated id, and column 1
  // holds the text.
  const int id = keys.KeyID("名字");
  EXPECT_EQ(id, TableTool::GenerateID("名字"));
  EXPECT_EQ(keys.KeyID(AString("名字")), id);
  EXPECT_EQ(table->GetRecordCount(), 1);
  EXPECT_STREQ(table->GetRecord(id)[1].c_str(), "名字");
  EXPECT_EQ(keys.KeyString(id), AString("名字"));
  // The empty text is a key like any other: it gets its generated id and turns back into "".
  EXPECT_EQ(keys.KeyID(""), TableTool::GenerateID(""));
  EXPECT_EQ(keys.KeyString(keys.KeyID("")), AString(""));
  EXPECT_TRUE(logs.errors().empty());

  // An id never added answers an empty AString and logs one error. The message prints the id as
  // unsigned, so the expected text casts the same way.
  EXPECT_EQ(keys.KeyString(id + 1), AString());
  EXPECT_EQ(Mismatch(logs.errors(),
                     {"[StringKeyIndex::KeyString]\r\n   X: " +
                      std::to_string(static_cast<unsigned int>(id + 1)) + " key no exist"}),
            "");
}

TEST(StringKeyIndex, TextsOfOneHashShareTheFirstText) {
  StringKeyIndex keys;
  // The test only means something if these two texts really share one generated id, hence ASSERT
  // rather than EXPECT.
  ASSERT_EQ(TableTool::GenerateID("key89838"), TableTool::GenerateID("key104863"));
  const int id = keys.KeyID("key89838");
  // On a shared id the second text gets no record of its own; KeyString keeps answering the first
  // text added.
  EXPECT_EQ(keys.KeyID("key104863"), id);
  EXPECT_EQ(keys.GetTable()->GetRecordCount(), 1);
  EXPECT_EQ(keys.KeyString(id), AString("key89838"));
}

TEST(TableManager, InstanceIsMadeOnceWithAnEmptyKeyTable) {
  TableManager* manager = TableManager::Instance();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(TableManager::Instance(), manager);
  // The key added through one Instance() call is read back through another, so the key index lives
  // in the singleton.
  const int id = manager->GetKeyIndex().KeyID("TableManagerTest");
  EXPECT_EQ(TableManager::Instance()->GetKeyIndex().KeyString(id), AString("TableManagerTest"));
}

// Each test runs in a process of its own, so these are the first calls.
TEST(TableManager, FirstCallsOnSeveralThreadsMakeOneInstance) {
  // Eight threads call Instance at the same moment, and every one of them must get the same
  // pointer.
  auto made = testing_support::OnThreadsAtOnce(8, [] { return TableManager::Instance(); });
  for (TableManager* manager : made) EXPECT_EQ(manager, made[0]);
  EXPECT_EQ(TableManager::Instance(), made[0]);
}

TEST(TableManager, ManagersMakeTablesOfTheirKind) {
  DataTableManager plain;
  ConfigManager config;
  // The second argument is passed as "any" and as ""; only the null pointer below gives an invalid
  // table.
  Auto<tBaseTable> skip = plain.CreateTable("a", "any");
  Auto<tBaseTable> configTable = config.CreateTable("a", "");
  ASSERT_TRUE(skip.valid() && configTable.valid());
  EXPECT_EQ(dynamic_cast<ConfigTable*>(skip.getPtr()), nullptr);
  EXPECT_NE(dynamic_cast<SkipBaseTable*>(skip.getPtr()), nullptr);
  EXPECT_NE(dynamic_cast<ConfigTable*>(configTable.getPtr()), nullptr);
  // A null second argument makes CreateTable give an invalid Auto rather than a table.
  EXPECT_FALSE(plain.CreateTable("b", nullptr).valid());
}

TEST(TableManager, CreatingTwiceUnderOneNameReplacesTheFirstTable) {
  // Both handles are declared outside the block so they outlive the manager, which lets the test
  // see what the manager's destruction does to each table.
  Auto<tBaseTable> first;
  Auto<tBaseTable> second;
  {
    ConfigManager manager;
    first = manager.CreateTable("cfg", "t");
    first->AppendField("id", 1);
    first->CreateRecord(1, false);
    second = manager.CreateTable("cfg", "t");
    second->AppendField("id", 1);
    second->CreateRecord(2, false);
    EXPECT_NE(first.getPtr(), second.getPtr());
    // Replacing a table under one name leaves the old table's record in place.
    EXPECT_EQ(first->GetRecordCount(), 1) << "the manager let go of the first table untouched";
  }
  // Only the table the manager still held when it was destroyed comes out empty.
  EXPECT_EQ(second->GetRecordCount(), 0) << "the manager cleared its tables when it went";
}

TEST(TableManager, OpenFileGivesOnlyFilesWithBytes) {
  testing_support::TempDir dir;
  DataTableManager manager;
  const std::string empty = dir.file("empty.csv");
  const std::string full = dir.file("full.csv");
  testing_support::WriteFile(empty, "");
  testing_support::WriteFile(full, "INT\r\nid\r\n");
  // A missing file and a zero-byte file both give an invalid stream.
  EXPECT_FALSE(manager.OpenFile(dir.file("missing.csv").c_str()).valid());
  EXPECT_FALSE(manager.OpenFile(empty.c_str()).valid());
  Auto<DataStream> stream = manager.OpenFile(full.c_str());
  ASSERT_TRUE(stream.valid());
  // "INT\r\nid\r\n" is 3+2+2+2 = 9 bytes, so the stream holds the file's bytes unchanged.
  EXPECT_EQ(stream->size(), 9);
}

}  // namespace
