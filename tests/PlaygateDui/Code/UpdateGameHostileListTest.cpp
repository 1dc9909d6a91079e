// Lists and version texts a hostile or broken server may send: names that would leave the game
// folder once converted to the local form, names the ANSI code page cannot hold, duplicates.
// Each is refused before anything is written from it, and nothing outside the game folder
// changes (the folder around it is compared before and after).
#include <gtest/gtest.h>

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
    {"LoneSurrogates", "\xED\xA0\x80\xED\xB0\x80" "evil"},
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

std::string CaseName(const ::testing::TestParamInfo<HostileCase>& info) {
  const char* input = info.param.input == Input::Path         ? "Path"
                      : info.param.input == Input::ModuleName ? "ModuleName"
                                                              : "Version";
  return std::string(input) + info.param.name.name;
}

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

  ASSERT_NE(Find(5), nullptr);
  EXPECT_EQ(Find(5)->text, c.input == Input::Version ? "获取游戏版本号失败" : "解析游戏文件列表失败");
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

INSTANTIATE_TEST_SUITE_P(Cases, UpdateGameHostileName, ::testing::ValuesIn(AllCases()), CaseName);

TEST_F(UpdateGameTest, ARefusedNameIsNamedInTheErrorLog) {
  publisher.Publish("1.0", {{"M", "1", {F("ok.bin", "ok"), F("a\xE0\xB8\x81.bin", "x")}, false}});
  Run(Settings());
  ASSERT_NE(Find(5), nullptr);
  bool named = false;
  for (const std::string& line : logs.errors()) {
    named = named || line.find("a<U+0E01>.bin") != std::string::npos;
  }
  EXPECT_TRUE(named) << ::testing::PrintToString(logs.errors());
}

}  // namespace
