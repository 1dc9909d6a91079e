/*
 * Checks how the three container classes read a version list from standard JSON via FullJSONStand
 * and from protobuf bytes via FullProtobuf. A version list is a "Version" string plus a "Datas"
 * array of file entries with Version, Path, Md5 and Size. NiceData and IDNiceData take the whole
 * list, while ArrayNiceData takes only the file entries as its cells. The Files helper flattens
 * each entry to "Version|Path|Md5|Size" and flags a Size that is not UINT64, so each test compares
 * short strings. The failure cases check the result, the logged error and whether the container
 * keeps its earlier contents.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "Tabrix/core/Data.h"
#include "Tabrix/core/DataBuffer.h"
#include "Tabrix/core/FileDataStream.h"
#include "Tabrix/model/FieldTypeRegistry.h"
#include "Tabrix/nicedata/NiceData.h"
#include "Tabrix/nicedata/pbVersionInfo.pb.h"
#include "tests/support/Bytes.h"
#include "tests/support/CaptureLog.h"
#include "tests/support/TempDir.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing_support::BufferOf;
using testing_support::CapturedLogs;

using NiceDataVersionList = testing::Test;

std::string Text(tNiceData& data, const char* key) { return Data(data.findAData(key)).c_str(); }

// "Version|Path|Md5|Size" of every file of a version list; "-" when "Datas" holds no array.
std::vector<std::string> Files(tNiceData& list) {
  Auto<tNiceData> datas;
  // "-" tells a missing key or an empty handle apart from an empty list, which gives no entries at
  // all.
  if (!list.findAData("Datas").get(datas) || !datas.valid()) return {"-"};
  std::vector<std::string> files;
  for (tNiceData::iterator it = datas->begin(); it.have(); it.next()) {
    Auto<tNiceData> file;
    // An entry that is not a container shows as "?" and the walk goes on.
    if (!it.get().get(file) || !file.valid()) {
      files.push_back("?");
      continue;
    }
    tNiceData& fields = *file.operator->();
    const AData& size = fields.findAData("Size");
    files.push_back(Text(fields, "Version") + "|" + Text(fields, "Path") + "|" +
                    Text(fields, "Md5") + "|" + Data(size).c_str() +
                    (size.getType() == FIELD_UINT64 ? "" : "(not UINT64)"));
  }
  return files;
}

// Two entries: one with every field set and a Size above 32 bits, and one with only a path, so its
// unset fields read empty and its Size reads 0.
std::string TwoFileMessage() {
  pb::VersionInfoList list;
  list.set_version("2.0");
  pb::VersionInfo* file = list.add_verlist();
  file->set_version("1");
  file->set_path("data/a.pak");
  file->set_md5("0123");
  file->set_size(5000000000ull);
  list.add_verlist()->set_path("b.txt");
  return list.SerializeAsString();
}

// The comment in the text must be accepted. Size 12.75 reads as 12, 5000000000 needs 64 bits, and
// an extra key such as "Extra" is ignored.
constexpr const char* kGoodJson = R"({
  "Version": "1.2", // comments are allowed
  "Datas": [
    {"Version": "1", "Path": "data/a.pak", "Md5": "abc", "Size": 5000000000},
    {"Path": "b.txt", "Size": 12.75, "Extra": [1]}
  ]
})";

TEST_F(NiceDataVersionList, StandardJsonFillsVersionAndFiles) {
  NiceData list;
  EXPECT_TRUE(list.FullJSONStand(kGoodJson));
  EXPECT_EQ(Text(list, "Version"), "1.2");
  EXPECT_THAT(Files(list), ElementsAre("1|data/a.pak|abc|5000000000", "|b.txt||12"));

  IDNiceData ids;
  EXPECT_TRUE(ids.FullJSONStand(kGoodJson));
  EXPECT_EQ(Text(ids, "Version"), "1.2");
  EXPECT_EQ(Files(ids).size(), 2u);

  ArrayNiceData files;
  // ArrayNiceData keeps only the two file entries, as cells 0 and 1.
  EXPECT_TRUE(files.FullJSONStand(kGoodJson));
  EXPECT_EQ(files.count(), 2);
}

// Text that does not parse returns true and leaves NiceData as it was, while ArrayNiceData is
// emptied either way.
TEST_F(NiceDataVersionList, TextThatIsNoJsonChangesNothing) {
  for (const char* text : {"{\"Version\":", "not json", ""}) {
    NiceData list;
    list.set("kept", 1);
    EXPECT_TRUE(list.FullJSONStand(text)) << text;
    EXPECT_EQ(list.count(), 1) << text;
    ArrayNiceData files;
    files._get(1) = 1;
    files.FullJSONStand(text);
    EXPECT_EQ(files.count(), 0) << text;
  }
}

// jsoncpp's typed accessors throw on values of another type: every shape is checked first,
// and a list of the wrong shape is refused with the container unchanged.
TEST_F(NiceDataVersionList, JsonOfTheWrongShapeIsRefused) {
  // 5000 nested brackets are accepted with true and leave NiceData empty.
  const std::string tooDeep = std::string(5000, '[') + std::string(5000, ']');
  const char* cases[] = {
      R"([1, 2])",
      R"("text")",
      R"({"Version": {"a": 1}})",
      R"({"Version": 3})",
      R"({"Datas": {"a": {}}})",
      R"({"Datas": [7]})",
      R"({"Datas": [{"Path": ["x"]}]})",
      R"({"Datas": [{"Size": "5"}]})",
      R"({"Datas": [{"Size": -1}]})",
      R"({"Datas": [{"Size": -0.5}]})",
      R"({"Datas": [{"Size": 1e30}]})",
      R"({"Datas": [{"Size": true}]})",
      R"({"Datas": [{"Size": 1}, {"Size": {}}]})",
  };
  for (const char* json : cases) {
    CapturedLogs logs;
    NiceData list;
    list.set("kept", 1);
    // Every wrong shape is refused: "kept" stays and exactly one error line is logged.
    EXPECT_FALSE(list.FullJSONStand(json)) << json;
    EXPECT_EQ(list.count(), 1) << json;
    EXPECT_THAT(logs.errors(), ElementsAre(HasSubstr("Version list JSON has the wrong shape")))
        << json;
    // The file entries alone do not read "Version".
    ArrayNiceData files;
    // ArrayNiceData returns true exactly for the cases that have a "Version" key, and it stays
    // empty in all of them.
    EXPECT_EQ(files.FullJSONStand(json), std::strstr(json, "\"Version\"") != nullptr) << json;
    EXPECT_EQ(files.count(), 0) << json;
  }
  NiceData list;
  EXPECT_TRUE(list.FullJSONStand(tooDeep.c_str()));
  EXPECT_EQ(list.count(), 0);
}

TEST_F(NiceDataVersionList, ProtobufFillsVersionAndFiles) {
  Auto<DataStream> stream = BufferOf(TwoFileMessage());
  NiceData list;
  // Protobuf fills the same fields as JSON, and an unset size reads 0 as UINT64.
  EXPECT_TRUE(list.FullProtobuf(stream, nullptr));
  EXPECT_EQ(Text(list, "Version"), "2.0");
  EXPECT_THAT(Files(list), ElementsAre("1|data/a.pak|0123|5000000000", "|b.txt||0"));

  ArrayNiceData files;
  files._get(3) = 9;  // not cleared: cells past the list stay
  // The same stream is read a second time, and both entries land in cells 0 and 1.
  EXPECT_TRUE(files.FullProtobuf(stream, nullptr));
  EXPECT_EQ(files.count(), 4);
}

// Zero bytes parse as a list with no version and no files; "Datas" is then an empty container
// rather than "-".
TEST_F(NiceDataVersionList, EmptyBytesAreAnEmptyList) {
  NiceData list;
  EXPECT_TRUE(list.FullProtobuf(BufferOf(""), nullptr));
  EXPECT_EQ(Text(list, "Version"), "");
  EXPECT_THAT(Files(list), IsEmpty());
}

TEST_F(NiceDataVersionList, BytesThatAreNoListAreRefused) {
  pb::VersionInfoList badText;
  badText.add_verlist()->set_path("ok");
  std::string wire = badText.SerializeAsString();
  wire.back() = '\xFF';  // the path is no UTF-8 any more
  // Bytes that are no message, and a message whose path is not UTF-8, both fail and leave NiceData
  // empty. Each class logs its own error line.
  for (const std::string& bytes : {std::string("\xFF\xFF\xFF\xFF"), wire}) {
    CapturedLogs logs;
    NiceData list;
    EXPECT_FALSE(list.FullProtobuf(BufferOf(bytes), nullptr));
    EXPECT_EQ(list.count(), 0);
    ArrayNiceData files;
    EXPECT_FALSE(files.FullProtobuf(BufferOf(bytes), nullptr));
    EXPECT_THAT(logs.errors(),
                ElementsAre(HasSubstr("[tNiceData::FullProtobuf]\r\n   X: protobuf解析失败"),
                            HasSubstr("[ArrayNiceData::FullProtobuf]\r\n   X: protobuf解析失败")));
  }
}

// With stop already set, the version is taken but the file array is never stored, so "Datas" reads
// "-". ArrayNiceData adds no cells.
TEST_F(NiceDataVersionList, AStopFlagAlreadySetStopsBeforeTheFiles) {
  CapturedLogs logs;
  const std::atomic<bool> stop{true};
  NiceData list;
  EXPECT_FALSE(list.FullProtobuf(BufferOf(TwoFileMessage()), &stop));
  EXPECT_EQ(Text(list, "Version"), "2.0");
  EXPECT_THAT(Files(list), ElementsAre("-"));
  EXPECT_THAT(logs.errors(), ElementsAre(HasSubstr("protobuf arr解析失败")));

  ArrayNiceData files;
  EXPECT_FALSE(files.FullProtobuf(BufferOf(TwoFileMessage()), &stop));
  EXPECT_EQ(files.count(), 0);
}

// A file stream has no address: its bytes are read first, from the start, and its position is
// kept.
TEST_F(NiceDataVersionList, ProtobufFromAFileStream) {
  testing_support::TempDir dir;
  const std::string path = dir.file("list.bin");
  testing_support::WriteFile(path, TwoFileMessage());
  FileDataStream* file = new FileDataStream(path.c_str(), 0);
  Auto<DataStream> stream(file);
  ASSERT_TRUE(file->isOpen());
  // Seeking to 3 first shows that reading still starts from byte 0 and that tell() is back at 3
  // afterwards.
  stream->seek(3);
  NiceData list;
  EXPECT_TRUE(list.FullProtobuf(stream, nullptr));
  EXPECT_EQ(Text(list, "Version"), "2.0");
  EXPECT_EQ(Files(list).size(), 2u);
  EXPECT_EQ(stream->tell(), 3);
}

}  // namespace
