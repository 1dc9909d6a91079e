/*
 * Checks SqlDataFieldInfo, a column whose value is a blob in a database rather than bytes in the
 * record: get loads the blob and set saves it through the tDBTool given to setDB. The key is the
 * int in the record's first four bytes. FakeDBTool logs each call's table, field and where text
 * and returns results the test sets, and the SqlRecord fixture builds a record whose key is 42.
 * Other tests cover refused conversions, the missing saved form, the 65535 floor of the type
 * parameter, the max size carried in the schema entry, and creation through the registry.
 */
#include "Tabrix/model/SqlDataFieldInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Tabrix/core/Data.h"
#include "Tabrix/core/DataBuffer.h"
#include "Tabrix/model/AData.h"
#include "Tabrix/model/FieldTypeRegistry.h"
#include "tests/support/CaptureLog.h"

namespace {

using testing_support::CapturedLogs;

// A database of one blob that records how it was asked.
class FakeDBTool : public tDBTool {
 public:
  // Logs the call and the capacity of the stream it was given, writes the blob only when
  // loadResult is 0, and answers loadResult as the error code.
  int LoadBlob(const char* tableName, const char* fieldName, const char* where,
               DataStream& target) override {
    record(tableName, fieldName, where);
    targetSize = target.size();
    if (loadResult == 0) target._write(blob.data(), static_cast<int>(blob.size()));
    return loadResult;
  }
  // Keeps the size limit, the flag and the address of the source stream, so tests can check that
  // the caller's own stream was passed.
  bool SaveBlob(const char* tableName, const char* fieldName, const char* where, DataStream& source,
                int maxSize, char flag) override {
    record(tableName, fieldName, where);
    savedMaxSize = maxSize;
    savedFlag = flag;
    saved = &source;
    return saveResult;
  }
  // This text must appear in the failure logs.
  const char* GetErrorText() override { return "disk full"; }

  void record(const char* tableName, const char* fieldName, const char* where) {
    // Each call is stored as "table|field|where".
    calls.push_back(std::string(tableName) + "|" + fieldName + "|" + where);
  }

  std::string blob = "blob";
  int loadResult = 0;
  bool saveResult = true;
  std::vector<std::string> calls;
  int targetSize = 0;
  int savedMaxSize = 0;
  // Starts at 1 so that a 0 shows SaveBlob was given that flag.
  char savedFlag = 1;
  DataStream* saved = nullptr;
};

// A record of INT id, SQL_DATA content: the blob's key is the id.
class SqlRecord : public ::testing::Test {
 protected:
  SqlRecord() {
    field.setName("content");
    // Position 4 puts the field right after the four key bytes.
    field.setPosition(4);
    const int id = 42;
    // The key 42 sits in the first four bytes, in host order.
    std::memcpy(record, &id, sizeof(id));
  }
  void connect() {
    tool = new FakeDBTool();
    // The blob table is "blobs" and the key column "id"; the fixture keeps the raw pointer so it
    // can inspect the tool after handing it over.
    field.setDB(Auto<tDBTool>(tool), "blobs", "id");
  }

  SqlDataFieldInfo field;
  unsigned char record[4] = {};
  FakeDBTool* tool = nullptr;
  CapturedLogs logs;
};

TEST_F(SqlRecord, LoadsTheBlobOfTheRecordKey) {
  connect();
  Auto<DataStream> out;
  // The where text "id = 42" comes from the key column and the record's first int, and the target
  // stream is given 65536 bytes of capacity.
  EXPECT_TRUE(field.get(record, &out, typeid(Auto<DataStream>)));
  ASSERT_TRUE(out.valid());
  EXPECT_EQ(std::string(out->data(), out->dataSize()), "blob");
  EXPECT_EQ(tool->calls, std::vector<std::string>{"blobs|content|id = 42"});
  EXPECT_EQ(tool->targetSize, 65536);
  EXPECT_TRUE(logs.errors().empty());
}

TEST_F(SqlRecord, LoadFailuresAreLoggedAndLeaveTheHandle) {
  struct Case {
    bool withTool;
    const char* error;
  };
  const Case cases[] = {
      {false,
       "   X: SqlDataFieldInfo load table  data content fail where  = 42, Buffer size 65536, "
       "ERROR [-1]: DB tool is NULL"},
      {true,
       "   X: SqlDataFieldInfo load table blobs data content fail where id = 42, Buffer size "
       "65536, ERROR [7]: disk full"},
  };
  for (const Case& c : cases) {  // without a tool first: the fixture starts without one
    logs.clear();
    if (c.withTool) {
      connect();
      tool->loadResult = 7;
    }
    Auto<DataStream> out;
    EXPECT_FALSE(field.get(record, &out, typeid(Auto<DataStream>)));
    EXPECT_FALSE(out.valid());
    // Each load logs the blob-size line, even one that fails.
    EXPECT_EQ(logs.normal(),
              std::vector<std::string>{"Default blob size 65535, now is 65535, get 65535"});
    ASSERT_EQ(logs.errors().size(), 1u);
    const std::string line = logs.errors()[0];
    // Only the tag before the first ']' and the message after the header's CRLF are compared.
    EXPECT_EQ(line.substr(0, line.find(']')), "ERROR [Tabrix/SqlDataFieldInfo");
    // Without a tool the table and key column are blank and the code is -1; with the tool, its
    // code 7 and GetErrorText appear.
    EXPECT_EQ(line.substr(line.find("\r\n") + 2), c.error);
  }
}

TEST_F(SqlRecord, OnlyAStreamHandleIsLoadedOrSaved) {
  connect();
  AString text;
  // Loading into an AString fails with no log; saving one fails with one warning and no database
  // call.
  EXPECT_FALSE(field.get(record, &text, typeid(AString)));
  EXPECT_TRUE(logs.normal().empty());
  EXPECT_FALSE(field.set(record, &text, typeid(AString)));
  EXPECT_TRUE(tool->calls.empty());
  ASSERT_EQ(logs.normal().size(), 1u);
  EXPECT_NE(logs.normal()[0].find("WARN: SqlDataFieldInfo 只可保存 AutoData"), std::string::npos);
}

TEST_F(SqlRecord, SavesTheBlobUnderTheRecordKey) {
  connect();
  Auto<DataStream> blob(new DataBuffer(8));
  // set passes the caller's stream straight to SaveBlob with a limit of 65535 and flag 0.
  EXPECT_TRUE(field.set(record, &blob, typeid(Auto<DataStream>)));
  EXPECT_EQ(tool->calls, std::vector<std::string>{"blobs|content|id = 42"});
  EXPECT_EQ(tool->saved, blob.operator->());
  EXPECT_EQ(tool->savedMaxSize, 65535);
  EXPECT_EQ(tool->savedFlag, 0);

  tool->saveResult = false;
  // When SaveBlob answers false, set fails and logs the where text and the tool's error text.
  EXPECT_FALSE(field.set(record, &blob, typeid(Auto<DataStream>)));
  ASSERT_EQ(logs.errors().size(), 1u);
  EXPECT_NE(
      logs.errors()[0].find(
          "X: SqlDataFieldInfo save table blobs data content fail where id = 42\r\nSQL: disk full"),
      std::string::npos);
}

TEST_F(SqlRecord, SavingAnEmptyHandleWithoutAToolLeavesANewBuffer) {
  Auto<DataStream> blob;
  // With an empty handle, set first puts a new buffer of size 1 into it, then fails on the missing
  // tool.
  EXPECT_FALSE(field.set(record, &blob, typeid(Auto<DataStream>)));
  ASSERT_TRUE(blob.valid());
  EXPECT_EQ(blob->size(), 1);
  ASSERT_EQ(logs.errors().size(), 1u);
  EXPECT_NE(logs.errors()[0].find("fail where  = 42\r\nSQL: DB tool is NULL"), std::string::npos);
}

// The key is the record's first four bytes: a field inside them has no whole key before it.
TEST_F(SqlRecord, AFieldWithinTheFirstFourBytesIsRefused) {
  connect();
  // The first four bytes are the key, so a field at position 1 has no whole key: get and set each
  // log an error and make no database call.
  unsigned char small[1] = {7};  // a BYTE column, then this field at position 1
  field.setPosition(1);
  Auto<DataStream> blob(new DataBuffer(1));
  EXPECT_FALSE(field.get(small, &blob, typeid(Auto<DataStream>)));
  EXPECT_FALSE(field.set(small, &blob, typeid(Auto<DataStream>)));
  EXPECT_TRUE(tool->calls.empty());
  ASSERT_EQ(logs.errors().size(), 2u);
  EXPECT_NE(logs.errors()[0].find("[SqlDataFieldInfo::get]"), std::string::npos);
  EXPECT_NE(logs.errors()[0].find("content"), std::string::npos);
}

TEST_F(SqlRecord, TextsAndNumbersAreRefused) {
  connect();
  // Every text and number conversion is refused; only two warnings are logged, one from set and
  // one from get.
  EXPECT_FALSE(field.set(record, "text"));
  EXPECT_FALSE(field.set(record, AString("text")));
  EXPECT_FALSE(field.set(record, 1));
  EXPECT_FALSE(field.set(record, 1.0f));
  EXPECT_FALSE(field.set(record, true));
  EXPECT_FALSE(field.set(record, 1ull));
  AString text;
  int i = 5;
  float f = 5;
  bool b = true;
  unsigned long long u = 5;
  EXPECT_FALSE(field.get(record, text));
  EXPECT_FALSE(field.get(record, i));
  EXPECT_FALSE(field.get(record, f));
  EXPECT_FALSE(field.get(record, b));
  EXPECT_FALSE(field.get(record, u));
  EXPECT_EQ(field.getCString(record), nullptr);
  EXPECT_EQ(field.getAString(record), nullptr);
  EXPECT_TRUE(tool->calls.empty());
  ASSERT_EQ(logs.normal().size(), 2u);
  EXPECT_NE(
      logs.normal()[0].find("[SqlDataFieldInfo::set]\r\n   WARN: SqlDataFieldInfo 不可填充字符"),
      std::string::npos);
  EXPECT_NE(
      logs.normal()[1].find("[SqlDataFieldInfo::get]\r\n   WARN: SqlDataFieldInfo 不可转换为字符"),
      std::string::npos);
}

TEST_F(SqlRecord, SetDataTakesOnlyStreams) {
  connect();
  // An empty Data is accepted, a Data holding a number is refused, and neither makes a call or
  // logs.
  EXPECT_TRUE(field.setData(record, Data()));
  AData number;
  number = 5;
  EXPECT_FALSE(field.setData(record, Data(number)));
  EXPECT_TRUE(tool->calls.empty());
  EXPECT_TRUE(logs.errors().empty());
  EXPECT_TRUE(logs.normal().empty());
}

TEST_F(SqlRecord, TheValueHasNoSavedForm) {
  DataBuffer stream;
  // The value has no byte form in record images: both calls fail, write nothing and log one error
  // each.
  EXPECT_FALSE(field.saveData(record, stream));
  EXPECT_FALSE(field.restoreData(record, stream));
  EXPECT_EQ(stream.dataSize(), 0);
  ASSERT_EQ(logs.errors().size(), 2u);
  EXPECT_NE(
      logs.errors()[0].find("[SqlDataFieldInfo::saveData]\r\n   X: SqlDataFieldInfo 不可保存数据"),
      std::string::npos);
  EXPECT_NE(logs.errors()[1].find(
                "[SqlDataFieldInfo::restoreData]\r\n   X: SqlDataFieldInfo 不可恢复数据"),
            std::string::npos);
}

TEST(SqlDataFieldInfo, DescribesAFieldWithoutRoomOrSavedValue) {
  SqlDataFieldInfo field;
  EXPECT_EQ(field.getType(), FIELD_SQLDATA);
  EXPECT_STREQ(field.getTypeString(), "SQL_DATA");
  EXPECT_TRUE(field.getTypeinfo() == typeid(Auto<DataStream>));
  // The field takes no bytes in the record, yet its save size of 65539 is the max length 65535
  // plus 4.
  EXPECT_EQ(field.getDataSize(), 0);
  EXPECT_FALSE(field.canSave());
  EXPECT_FALSE(field.isSimpleValue());
  EXPECT_EQ(field.getMaxLength(), 65535);
  EXPECT_EQ(field.getSaveSize(), 65539);
  EXPECT_EQ(field.getKeyCode("42"), 0);
  EXPECT_EQ(field.getIntKeyCode(42), 0);
}

TEST(SqlDataFieldInfo, TypeParameterNeverGoesBelowTheDefault) {
  struct Case {
    const char* param;
    int size;
    bool warned;
  };
  const Case cases[] = {
      {"1000", 65535, true}, {"70000", 70000, false}, {"0", 100, false}, {"-1", 100, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param);
    CapturedLogs logs;
    SqlDataFieldInfo field;
    field.setMaxLength(100);
    field.setTypeParam(c.param);
    EXPECT_EQ(field.getMaxLength(), c.size);
    EXPECT_STREQ(field.getTypeParam().c_str(), std::to_string(c.size).c_str());
    ASSERT_EQ(logs.normal().size(), c.warned ? 1u : 0u);
    if (c.warned) {
      EXPECT_NE(logs.normal()[0].find(
                    "WARN: === SqlDataFieldInfo set param sql data max size 1000, less default "
                    "65535, now use default"),
                std::string::npos);
    }
  }
}

TEST(SqlDataFieldInfo, SchemaEntryCarriesTheMaxSize) {
  SqlDataFieldInfo field;
  field.setName("c");
  field.setMaxLength(70000);
  DataBuffer out;
  EXPECT_TRUE(field.saveToData(out));
  const auto* p = reinterpret_cast<const unsigned char*>(out.data());
  const std::vector<unsigned char> entry(p, p + out.dataSize());
  // Name length 1 and 'c', two zero attribute bytes, then 70000 (0x00011170) as four bytes, low
  // byte first.
  EXPECT_EQ(entry, (std::vector<unsigned char>{1, 0, 'c', 0, 0, 0x70, 0x11, 0x01, 0x00}));

  SqlDataFieldInfo read;
  out.seek(0);
  EXPECT_TRUE(read.restoreFromData(out));
  EXPECT_EQ(read.getMaxLength(), 70000);

  SqlDataFieldInfo cut;
  cut.setMaxLength(100);
  DataBuffer cut_entry;
  // Without the last byte the max size can't be read: restore fails, and the max length falls to
  // the default 65535 rather than keeping 100.
  cut_entry._write(entry.data(), static_cast<int>(entry.size()) - 1);
  cut_entry.seek(0);
  EXPECT_FALSE(cut.restoreFromData(cut_entry));
  EXPECT_EQ(cut.getMaxLength(), 65535);
}

TEST(SqlDataFieldInfo, TheRegistryMakesIt) {
  tFieldInfo* info = FieldTypeRegistry::Instance().NewFieldInfo("SQL_DATA");
  ASSERT_NE(info, nullptr);
  EXPECT_NE(dynamic_cast<SqlDataFieldInfo*>(info), nullptr);
  delete info;
}

}  // namespace
