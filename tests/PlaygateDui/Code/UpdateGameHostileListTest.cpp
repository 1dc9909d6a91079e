// Lists and version texts a hostile or broken server may send: names that would leave the game
// folder once converted to the local form, names the ANSI code page cannot hold, duplicates.
// Each is refused before anything is written from it, and nothing outside the game folder
// changes (the folder around it is compared before and after).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/PlaygateDui/Code/UpdateGameFixture.h"

namespace {

using namespace update_game_test;

enum class Input { Path, ModuleName, Version };

struct HostileName {
  const char* name;
  std::string text;
};

// Each would have become "../../x" (or an absolute or otherwise escaping name) somewhere on
// the way to the local path, or cannot be a file name at all.
std::string Escape(const std::string& dot, const std::string& slash) {
  return dot + dot + slash + dot + dot + slash + "evil";
}

const HostileName kHostile[] = {
    {"OverlongTwoByte", Escape("\xC0\xAE", "\xC0\xAF")},
    {"OverlongTwoByteBackslash", Escape("\xC0\xAE", "\xC1\x9C")},
    {"OverlongThreeByte", Escape("\xE0\x80\xAE", "\xE0\x80\xAF")},
    {"OverlongFourByte", Escape("\xF0\x80\x80\xAE", "\xF0\x80\x80\xAF")},
    {"FourByteCutToSixteenBits", Escape("\xF1\x80\x80\xAE", "\xF1\x80\x80\xAF")},
    {"LoneSurrogates",
     "\xED\xA0\x80\xED\xB0\x80"
     "evil"},
    {"Absolute", "/tmp/evil"},
    {"DrivePrefixed", "C:\\evil"},
    {"Unc", "\\\\server\\share\\evil"},
    {"ParentParts", "..\\..\\evil"},
    {"ControlByte", "ev\x01il"},
    {"LineEnd", "evil\r\n"},
    {"LongerThanAFileName", std::string(300, 'e')},
    {"NoAnsiForm", "\xE0\xB8\x81\xE0\xB8\x82"},
};

struct HostileCase {
  Input input;
  HostileName name;
};

std::vector<HostileCase> AllCases() {
  std::vector<HostileCase> cases;
  for (Input input : {Input::Path, Input::ModuleName, Input::Version}) {
    for (const HostileName& name : kHostile) cases.push_back({input, name});
  }
  return cases;
}

std::string CaseName(const HostileCase& c) {
  const char* input = c.input == Input::Path         ? "Path"
                      : c.input == Input::ModuleName ? "ModuleName"
                                                     : "Version";
  return std::string(input) + c.name.name;
}
void PrintTo(const HostileCase& c, std::ostream* os) { *os << CaseName(c); }

class UpdateGameHostileName : public UpdateGameTest,
                              public ::testing::WithParamInterface<HostileCase> {};

TEST_P(UpdateGameHostileName, IsRefusedAndNothingOutsideTheGameFolderChanges) {
  const HostileCase& c = GetParam();
  fs::create_directories(dir.path() + "/evil");
  WriteAll(dir.path() + "/evil/victim.txt", "mine");
  const std::vector<std::string> before = Snapshot(dir.path(), "Game");
  switch (c.input) {
    case Input::Path:
      publisher.Publish("1.0", {{"M", "1", {F("ok.bin", "ok"), F(c.name.text, "x")}, false}});
      break;
    case Input::ModuleName:
      publisher.Publish("1.0", {{"M", "1", {F("ok.bin", "ok")}, false},
                                {c.name.text, "1", {F("f.bin", "x")}, false}});
      break;
    case Input::Version:
      publisher.Publish("1.0", Modules());
      server.ServeBytes(publisher.VersionPath(), c.name.text);
      break;
  }
  Run(Settings());

  ASSERT_NE(Find(kUpdateGameError), nullptr);
  EXPECT_EQ(Find(kUpdateGameError)->text,
            c.input == Input::Version ? "获取游戏版本号失败" : "解析游戏文件列表失败");
  EXPECT_EQ(Snapshot(dir.path(), "Game"), before);
  // Only the lists as they came were written, under their own fixed names.
  for (const std::string& name : Tree(game)) {
    EXPECT_EQ(name.rfind("VersionFile/", 0), 0u) << name;
  }
  EXPECT_FALSE(fs::exists(game + "/VersionFile/VersionNum.bin"));
  for (const auto& request : server.Requests()) {
    EXPECT_EQ(request.path.find("/game/"), std::string::npos) << request.path;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, UpdateGameHostileName, ::testing::ValuesIn(AllCases()),
                         [](const auto& info) { return CaseName(info.param); });

TEST_F(UpdateGameTest, ARefusedNameIsNamedInTheErrorLog) {
  publisher.Publish("1.0", {{"M", "1", {F("ok.bin", "ok"), F("a\xE0\xB8\x81.bin", "x")}, false}});
  Run(Settings());
  ASSERT_NE(Find(kUpdateGameError), nullptr);
  bool named = false;
  for (const std::string& line : logs.errors()) {
    named = named || line.find("a<U+0E01>.bin") != std::string::npos;
  }
  EXPECT_TRUE(named) << ::testing::PrintToString(logs.errors());
}

// Temporary files wait in the bookkeeping folder: a listed name that looks like one is a game
// file like any other.
TEST_F(UpdateGameTest, AListedNameEndingLikeATemporaryFileIsInstalled) {
  const std::vector<PublishedModule> modules = {
      {"M",
       "1",
       {F("Data/a.bin", a), F("Data/a.bin._down_", "listed"), F("Data/b._bak_", "b")},
       false}};
  publisher.Publish("1.0", modules);
  Run(Settings());
  ASSERT_NE(Find(kUpdateGameSuccess), nullptr) << ::testing::PrintToString(logs.errors());
  EXPECT_EQ(File("Data/a.bin"), a);
  EXPECT_EQ(File("Data/a.bin._down_"), "listed");
  EXPECT_EQ(File("Data/b._bak_"), "b");
  EXPECT_FALSE(fs::exists(game + "/VersionFile/Downloading"));
}

// "乗" ends in the byte of '\' in GBK. In module Names and in Paths it is one character: no
// folder is split off it anywhere on the way (lists, folders made, the committed copies).
TEST_F(UpdateGameTest, ACharacterEndingInTheBackslashByteIsNeverASeparator) {
  const std::string c = reinterpret_cast<const char*>(u8"乗");
  publisher.Publish("1.0",
                    {{c, "1", {F(c + "\\x.bin", "x"), F("Data/" + c + "/y.bin", "y")}, false}});
  Run(Settings());
  ASSERT_NE(Find(kUpdateGameSuccess), nullptr) << ::testing::PrintToString(logs.errors());
  EXPECT_EQ(Tree(game),
            (std::vector<std::string>{"Data/" + c + "/y.bin", "VersionFile/PriorEntries.bin",
                                      "VersionFile/UpdateGame.lock", "VersionFile/VersionList.pb",
                                      "VersionFile/VersionNum.bin",
                                      "VersionFile/" + c + "/Version.pb", c + "/x.bin"}));
  std::vector<std::string> folders;
  for (auto it = fs::recursive_directory_iterator(game); it != fs::recursive_directory_iterator();
       ++it) {
    if (it->is_directory()) folders.push_back(fs::relative(it->path(), game).generic_string());
  }
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(folders,
            (std::vector<std::string>{"Data", "Data/" + c, "VersionFile", "VersionFile/" + c, c}));
}

// Characters that mean something in a URL are part of the name: each segment is sent escaped
// and the server sees the names as listed.
TEST_F(UpdateGameTest, NamesWithUrlCharactersAreFetched) {
  const std::string chinese = reinterpret_cast<const char*>(u8"中文");
  const std::vector<std::string> names = {"a#b.bin",     "c?d=e&f.bin",   "g%41h.bin",
                                          "i j+k.bin",   "l;m,n@o!p.bin", chinese + ".bin",
                                          "q~r'(s)*.bin"};
  std::vector<PublishedFile> files;
  for (const std::string& name : names) files.push_back(F("Dir %#/" + name, "bytes of " + name));
  publisher.Publish("1.0", {{"M#?%", "1", files, false}});
  Run(Settings());
  ASSERT_NE(Find(kUpdateGameSuccess), nullptr) << ::testing::PrintToString(logs.errors());
  for (const PublishedFile& file : files) {
    EXPECT_EQ(File(file.path), file.bytes) << file.path;
    EXPECT_EQ(server.RequestCount(publisher.FilePath("1", file.path)), 1) << file.path;
  }
  EXPECT_EQ(server.RequestCount(publisher.FileListPath({"M#?%", "1", files, false})), 1);
}

// ".lnk" means a shell link only in the shortcut folders: a game file of that name is kept.
TEST_F(UpdateGameTest, AGameFileNamedLikeAShellLinkIsInstalledAndKept) {
  publisher.Publish("1.0",
                    {{"M", "1", {F("readme.lnk", "read me"), F("Docs/Help.LNK", "help")}, false}});
  Run(Settings());
  ASSERT_NE(Find(kUpdateGameSuccess), nullptr) << ::testing::PrintToString(logs.errors());
  EXPECT_EQ(File("readme.lnk"), "read me");
  EXPECT_EQ(File("Docs/Help.LNK"), "help");
  EXPECT_FALSE(fs::exists(game + "/readme.desktop"));
}

struct BadList {
  const char* name;
  std::vector<PublishedModule> modules;
};

void PrintTo(const BadList& c, std::ostream* os) { *os << c.name; }

// Each fails the run once with the list error, before any file is fetched; nothing is left
// behind that a later run would trip over.
class UpdateGameBadList : public UpdateGameTest, public ::testing::WithParamInterface<BadList> {};

TEST_P(UpdateGameBadList, IsRefusedOnceAndLeavesNoTemporaryFile) {
  publisher.Publish("1.0", GetParam().modules);
  for (int run = 0; run < 2; ++run) {
    Run(Settings());
    const std::vector<UpdateGameReport> kinds = Kinds();
    ASSERT_EQ(std::count(kinds.begin(), kinds.end(), kUpdateGameError), 1);
    EXPECT_EQ(Find(kUpdateGameError)->text, "解析游戏文件列表失败");
  }
  int v10 = 0;
  for (const std::string& line : logs.errors())
    v10 += line.find("V10解析pb文件失败") != std::string::npos;
  EXPECT_EQ(v10, 2);
  for (const auto& request : server.Requests()) {
    EXPECT_EQ(request.path.find("/game/"), std::string::npos) << request.path;
  }
  for (const std::string& name : Tree(game)) {
    EXPECT_EQ(name.find("._down_"), std::string::npos) << name;
    EXPECT_EQ(name.rfind("VersionFile/", 0), 0u) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateGameBadList,
    ::testing::Values(
        BadList{"DuplicatePath", {{"M", "1", {F("a.bin", "1"), F("a.bin", "2")}, false}}},
        BadList{"DuplicateAfterSeparators",
                {{"M", "1", {F("d/a.bin", "1"), F("d\\a.bin", "2")}, false}}},
        BadList{"DuplicateAcrossModules",
                {{"M", "1", {F("a.bin", "1")}, false}, {"N", "1", {F("a.bin", "2")}, false}}},
        BadList{"DotEntry", {{"M", "1", {F("a.bin", "1"), F(".", "2")}, false}}},
        BadList{"DotPart", {{"M", "1", {F("a.bin", "1"), F("./b.bin", "2")}, false}}},
        BadList{"EmptyPart", {{"M", "1", {F("a.bin", "1"), F("d//b.bin", "2")}, false}}},
        BadList{"TrailingSeparator", {{"M", "1", {F("a.bin", "1"), F("d/", "2")}, false}}},
        BadList{"EmptyPath", {{"M", "1", {F("a.bin", "1"), F("", "2")}, false}}},
        BadList{"InTheBookkeepingFolder",
                {{"M", "1", {F("VersionFile/VersionNum.bin", "9")}, false}}}),
    [](const ::testing::TestParamInfo<BadList>& info) { return std::string(info.param.name); });

}  // namespace
