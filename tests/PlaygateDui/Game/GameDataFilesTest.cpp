/*
 * Checks how GameDataFiles turns a game row, a version text and the server-list resource into four
 * zlib-packed files (SV, DI, CI and RDL) in a temporary folder. It also checks the static helpers
 * that split version texts, rebuild the server list and write one packed file. The fixture
 * installs a fixed device reader in the report singleton so DI.data's device fields are known, and
 * removes it on destruction. Each test reads the files back raw or inflated, and swaps or hides
 * resources for one scope with ScopedResource.
 */
#include "PlaygateDui/Game/GameDataFiles.h"
#include "PlaygateDui/PlaygateResources.h"

#include <json/reader.h>
#include <json/value.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Common/reports/PlaygateActionReport.h"
#include "platform/os/process/Resource.h"
#include "tests/PlaygateDui/GameRow.h"
#include "tests/support/TempDir.h"

namespace {

using game_test::GameRow;
using testing_support::ReadFile;
using testing_support::TempDir;

// Reinterprets the char8_t bytes as char, so a u8 literal becomes a std::string holding the same
// UTF-8 bytes, unconverted.
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// Inflates into a 1 MiB buffer, then shrinks it to the length uncompress reports; a longer text
// makes uncompress fail the expectation instead of growing the buffer.
std::string Inflate(const std::string& packed) {
  std::string text(1 << 20, '\0');
  uLongf length = text.size();
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(text.data()), &length,
                       reinterpret_cast<const Bytef*>(packed.data()), packed.size()),
            Z_OK);
  text.resize(length);
  return text;
}

// On a parse failure the expectation prints the whole text, and the returned value is whatever the
// reader had filled in.
Json::Value ParseJson(const std::string& text) {
  Json::Value value;
  EXPECT_TRUE(Json::Reader().parse(text, value)) << text;
  return value;
}

// Fixed device fields, so DI.data's plat and device_id are 3 and "device" on any machine.
ReportDevice FixedDevice() {
  ReportDevice d;
  d.plat = 3;
  d.uuid = "-42";
  d.deviceId = "device";
  d.os = "Debian";
  return d;
}

// Format 1 splits at the comma and turns the first part's underscores into dots, e.g.
// "1_2_3,Trunk_2021110812" gives "1.2.3" and "Trunk_2021110812", and the number joins the first 8
// characters after the second part's '_' with the first part: "20211108.1.2.3". Formats 0 and 2
// never give a second part.
TEST(SplitVersionText, FirstAndSecondPartsByTheVersionFormat) {
  const struct {
    const char* text;
    int format;
    std::string first, second, number;
  } cases[] = {
      {"1_2_3,Trunk_2021110812", 1, "1.2.3", "Trunk_2021110812", "20211108.1.2.3"},
      {"DEFAULT,x", 1, "\xce\xde", "x", "x\xce\xde"},
      {"1_2_DEFAULT", 1, "1_2_\xce\xde", "", "1_2_\xce\xde"},  // no comma: kept whole
      {",1_2", 1, ",1_2", "", ",1_2"},                         // a leading comma
      {"1_2,", 1, "1.2", "", "1.2"},
      {"1,Trunk_2021", 1, "1", "Trunk_2021", "2021.1"},
      {"1,a_\xd2\xbb\xb6\xfe\xc8\xfd\xcb\xc4\xce\xe5\xc1\xf9\xc6\xdf\xb0\xcb\xbe\xc5", 1, "1",
       "a_\xd2\xbb\xb6\xfe\xc8\xfd\xcb\xc4\xce\xe5\xc1\xf9\xc6\xdf\xb0\xcb\xbe\xc5",
       "\xd2\xbb\xb6\xfe\xc8\xfd\xcb\xc4\xce\xe5\xc1\xf9\xc6\xdf\xb0\xcb.1"},  // 8 characters
      {"_", 1, "_", "", "_"},
      {"DEFAULT", 1, "\xce\xde", "", "\xce\xde"},
      {"", 1, "", "", ""},
      {"Trunk_1_2_3", 0, "1.2.3", "", "1.2.3"},
      {"Trunk_DEFAULT", 2, "\xce\xde", "", "\xce\xde"},
      {"_1_2", 0, "", "", ""},  // nothing before the first '_'
      {"_", 0, "", "", ""},
      {"DEFAULT", 0, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " format " + std::to_string(c.format));
    // Both outputs start as "old", so each case also proves that a call overwrites both, even with
    // an empty part.
    AString first = "old", second = "old";
    GameDataFiles::SplitVersionText(c.text, c.format, first, second);
    EXPECT_EQ(first.c_str(), c.first);
    EXPECT_EQ(second.c_str(), c.second);
    EXPECT_EQ(GameDataFiles::GameVersionNumber(c.text, c.format).c_str(), c.number);
  }
}

class GameDataFilesTest : public ::testing::Test {
 protected:
  // The reader is set before any GameDataFiles exists and cleared in the destructor, so later
  // tests in the binary do not inherit it.
  GameDataFilesTest() { CPlaygateActionReport::GetInstance().SetDeviceReader(&FixedDevice); }
  ~GameDataFilesTest() override { CPlaygateActionReport::GetInstance().SetDeviceReader(nullptr); }

  // Packed gives a file's bytes as written, and Text gives its inflated content.
  std::string Packed(const char* name) { return ReadFile(dir_.file(name)); }
  std::string Text(const char* name) { return Inflate(Packed(name)); }
  bool Present(const char* name) { return std::filesystem::exists(dir_.file(name)); }

  TempDir dir_;
};

// The row's texts are UTF-8 in memory: they reach the files once encoded, never twice.
TEST_F(GameDataFilesTest, AllFourFilesAreZlibStreamsOfTheirTexts) {
  platform::ScopedResource servers(playgate_resources::kServerListType,
                                   playgate_resources::kServerListId,
                                   R"([{"_id":1,"Address":"192.0.2.1:7001",)"
                                   R"("Name":")" +
                                       U8(u8"一区") + R"("}])");
  // Columns are keyed by number: column 16 is the version format, and 1 here makes the comma split
  // apply.
  GameRow row({{1, "\xb2\xe2\xca\xd4\xb7\xfe"}, {16, "1"}, {30, "\xd6\xd0\xce\xc4"}});
  GameDataFiles files(row.row(), dir_.path().c_str(), "1.0.1.0");
  // One call writes all four files from the row, the version text and the server list set up
  // above.
  files.WriteGameDataFiles("1_2_3,Trunk_2021110812");

  for (const char* name : {"SV.data", "DI.data", "CI.data", "RDL.data"}) {
    SCOPED_TRACE(name);
    ASSERT_GE(Packed(name).size(), 2u);
    EXPECT_EQ(Packed(name).substr(0, 2), "\x78\xda");  // best compression, no header of ours
  }
  EXPECT_EQ(Text("SV.data"), "1.2.3");

  const Json::Value record = ParseJson(Text("DI.data"));
  EXPECT_EQ(record["VersionNum"].asString(), "20211108.1.2.3");
  EXPECT_EQ(record["VersionName"].asString(), U8(u8"测试服"));
  EXPECT_EQ(record["PlaygateVersion"].asString(), "1.0.1.0");
  EXPECT_EQ(record["YunFlag"], 0);
  EXPECT_EQ(record["YunType"], 0);
  EXPECT_EQ(record["plat"], 3);
  EXPECT_EQ(record["device_id"].asString(), "device");
  EXPECT_EQ(record["sign"].asString().size(), 32u);

  // CI.data is JsonCpp's styled output: keys in sorted order, a three-space indent and a final
  // newline.
  EXPECT_EQ(Text("CI.data"),
            "{\n"
            "   \"Develop\" : 18,\n"
            "   \"DonationLink\" : \"c37\",\n"
            "   \"FindPassUrl\" : \"c35\",\n"
            "   \"IsChatMonitor\" : true,\n"
            "   \"LogHttpAddress\" : \"c24\",\n"
            "   \"NotesLink\" : \"" +
                U8(u8"中文") +
                "\",\n"
                "   \"PassThroughUrl1\" : \"c28\",\n"
                "   \"PassThroughUrl2\" : \"c29\",\n"
                "   \"PlatId\" : 19,\n"
                "   \"PlaygateWebUrl\" : \"c41\",\n"
                "   \"Register_AppId\" : 23,\n"
                "   \"Register_Url\" : \"c22\",\n"
                "   \"VerificationUrl\" : \"c40\",\n"
                "   \"VersionCanSelect\" : true,\n"
                "   \"VersionType\" : 17,\n"
                "   \"YunFlag\" : 0,\n"
                "   \"YunGameDisconnectUrl\" : \"c39\",\n"
                "   \"YunType\" : 0\n"
                "}\n");
  EXPECT_EQ(Text("RDL.data"),
            "[\n"
            "   {\n"
            "      \"Address\" : \"192.0.2.1:7001\",\n"
            "      \"Name\" : \"" +
                U8(u8"一区") +
                "\",\n"
                "      \"_id\" : 1\n"
                "   }\n"
                "]\n");
}

TEST_F(GameDataFilesTest, TheVersionFileHoldsAnsiTextByTheRowsFormat) {
  const struct {
    const char* format;
    const char* version;
    std::string text;
  } cases[] = {
      {"1", "DEFAULT,x", "\xce\xde"},  // "无" in the ANSI code page
      {"1", "1_2_3", "1_2_3"},
      {"0", "Trunk_1_2_3", "Trunk_1_2_3"},  // other formats: the text unchanged
  };
  // Each case's row holds only column 16, and the folder is shared, so each case overwrites the
  // SV.data of the one before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    GameRow row({{16, c.format}});
    GameDataFiles(row.row(), dir_.path().c_str(), "1.0.1.0").WriteGameDataFiles(c.version);
    EXPECT_EQ(Text("SV.data"), c.text);
  }
}

// An empty version text leaves out SV.data alone. DI.data still comes with an empty VersionNum,
// and an empty server array is rewritten as "[]\n".
TEST_F(GameDataFilesTest, WithoutAnInstalledVersionThereIsNoVersionFile) {
  platform::ScopedResource servers(playgate_resources::kServerListType,
                                   playgate_resources::kServerListId, "[]");
  GameRow row;
  GameDataFiles(row.row(), dir_.path().c_str(), "1.0.1.0").WriteGameDataFiles("");
  EXPECT_FALSE(Present("SV.data"));
  EXPECT_EQ(ParseJson(Text("DI.data"))["VersionNum"].asString(), "");
  EXPECT_TRUE(Present("CI.data"));
  EXPECT_EQ(Text("RDL.data"), "[]\n");
}

TEST_F(GameDataFilesTest, TheServerListIsRebuiltKeptOrLeftOut) {
  GameRow row;
  // One GameDataFiles writes three times. The folder holds no RDL.data yet, so its absence after
  // the hidden resource shows the file was left out.
  GameDataFiles files(row.row(), dir_.path().c_str(), "1.0.1.0");
  {
    platform::ScopedResource hidden = platform::ScopedResource::Hide(
        playgate_resources::kServerListType, playgate_resources::kServerListId);
    files.WriteGameDataFiles("1");
    EXPECT_FALSE(Present("RDL.data"));
  }
  {
    // Comments are read; a text that is no JSON at all goes to the game as it stands.
    platform::ScopedResource servers(playgate_resources::kServerListType,
                                     playgate_resources::kServerListId,
                                     "// servers\n[{\"_id\":7}]");
    // The entry that lacks Address and Name gets both as empty strings, so every rebuilt entry
    // carries all three fields.
    files.WriteGameDataFiles("1");
    EXPECT_EQ(Text("RDL.data"),
              "[\n   {\n      \"Address\" : \"\",\n      \"Name\" : \"\",\n"
              "      \"_id\" : 7\n   }\n]\n");
  }
  // A non-array gives an empty array. An element that is not an object, or has fields of the wrong
  // type, becomes an entry with empty strings and _id 0, so five elements give five entries, the
  // _id 2.5 one included.
  const struct {
    std::string resource, text;
  } cases[] = {
      {"not json [", "not json ["},
      {"{\"_id\":1}", "[]\n"},  // not an array
      {"[{\"_id\":\"1\",\"Address\":5,\"Name\":null,\"Extra\":1},3,[],null,{\"_id\":2.5}]",
       "[\n   "
       "{\n      \"Address\" : \"\",\n      \"Name\" : \"\",\n      \"_id\" : 0\n   },\n"
       "   {\n      \"Address\" : \"\",\n      \"Name\" : \"\",\n      \"_id\" : 0\n   },\n"
       "   {\n      \"Address\" : \"\",\n      \"Name\" : \"\",\n      \"_id\" : 0\n   },\n"
       "   {\n      \"Address\" : \"\",\n      \"Name\" : \"\",\n      \"_id\" : 0\n   },\n"
       "   {\n      \"Address\" : \"\",\n      \"Name\" : \"\",\n      \"_id\" : 0\n   }\n]\n"},
      {std::string(100000, '[') + std::string(100000, ']'),
       std::string(100000, '[') + std::string(100000, ']')},
  };
  // The last case nests 100000 arrays. Its output equals its input, where a parsed array would
  // give one default entry, so the rebuild treats it as text it could not parse.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.resource.substr(0, 40));
    EXPECT_EQ(GameDataFiles::RebuildServerList(c.resource), c.text);
  }
}

// A file that cannot be written is left out; a link in its place is never written through.
TEST_F(GameDataFilesTest, FilesThatCannotBeWrittenAreLeftOut) {
  // A path under a folder that does not exist writes nothing and creates no folder.
  GameDataFiles::WriteCompressedFile("text", dir_.file("missing/SV.data").c_str());
  EXPECT_FALSE(std::filesystem::exists(dir_.file("missing")));
  testing_support::WriteFile(dir_.file("elsewhere"), "kept");
  std::filesystem::create_symlink(dir_.file("elsewhere"), dir_.file("SV.data"));
  GameDataFiles::WriteCompressedFile("text", dir_.file("SV.data").c_str());
  // The check is on the link's target, whose content must stay as it was.
  EXPECT_EQ(ReadFile(dir_.file("elsewhere")), "kept");
}

}  // namespace
