// Links inside the game folder: where a list needs a folder or a file, a symbolic link is in
// the way. The update fails naming it, commits nothing, and nothing is written, replaced or
// deleted through it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/PlaygateDui/Code/UpdateGameFixture.h"

namespace {

using namespace update_game_test;

struct LinkCase {
  const char* name;
  const char* link;    // relative to the game folder
  bool toFile;         // the link points at a file instead of a folder
  const char* logged;  // the error line starts with it and names the link
  const char* posted;
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

const LinkCase kLinks[] = {
    {"GameFolderOfTheFiles", "Maps", false,
     "H2创建游戏文件目录失败：Path=", "创建游戏文件目录失败"},
    {"DeeperGameFolder", "Maps/Sub", false,
     "H2创建游戏文件目录失败：Path=", "创建游戏文件目录失败"},
    {"ListedFile", "Maps/m1.map", true, "H3重命名失败: FileSrc=", "下载游戏文件保存失败"},
    {"BookkeepingFolder", "VersionFile", false,
     "V4创建游戏文件列表目录失败: Path=", "创建游戏文件列表目录失败"},
    {"ModuleListFolder", "VersionFile/Maps", false,
     "V8创建游戏文件列表目录失败: Path=", "创建游戏文件列表目录失败"},
};

class UpdateGameLink : public UpdateGameTest, public ::testing::WithParamInterface<LinkCase> {
 public:
  std::string outside = dir.path() + "/outside";
};

TEST_P(UpdateGameLink, IsAnObstacleNamedInTheErrorLine) {
  const LinkCase& c = GetParam();
  // What the link leads to holds the published bytes, so that nothing but the link itself
  // tells the file apart from a valid one.
  WriteAll(outside + "/m1.map", m1);
  WriteAll(outside + "/Sub/m2.map", "m2");
  WriteAll(outside + "/keep.txt", "mine");
  const std::string link = game + "/" + c.link;
  fs::create_directories(fs::path(link).parent_path());
  if (c.toFile) fs::create_symlink(outside + "/m1.map", link);
  else fs::create_directory_symlink(outside, link);
  publisher.Publish("1.0", Modules());
  const std::vector<std::string> before = Snapshot(outside, "");

  Run(Settings());

  ASSERT_NE(Find(kUpdateGameError), nullptr) << ::testing::PrintToString(Kinds());
  EXPECT_EQ(Find(kUpdateGameError)->text, c.posted);
  bool named = false;
  for (const std::string& line : logs.errors()) {
    named = named || (line.find(c.logged) != std::string::npos &&
                      line.find(link + ",") != std::string::npos &&
                      line.find("ErrorCode=40,") != std::string::npos);
  }
  EXPECT_TRUE(named) << ::testing::PrintToString(logs.errors());
  EXPECT_EQ(Snapshot(outside, ""), before);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_FALSE(fs::exists(fs::symlink_status(game + "/VersionFile/VersionNum.bin")) &&
               !fs::is_symlink(game + "/VersionFile"));
}

INSTANTIATE_TEST_SUITE_P(Cases, UpdateGameLink, ::testing::ValuesIn(kLinks),
                         [](const auto& info) { return std::string(info.param.name); });

// A valid file reached through a linked folder is no file of the game folder: a repair fetches
// it again, and the link then stops the repair before anything is committed or cleaned up.
TEST_F(UpdateGameTest, AFileBehindALinkedFolderIsNeverCountedAsInstalled) {
  publisher.Publish("1.0", Modules());
  Run(Settings());
  ASSERT_NE(Find(kUpdateGameSuccess), nullptr);
  const std::string outside = dir.path() + "/outside";
  fs::rename(game + "/Maps", outside);
  fs::create_directory_symlink(outside, game + "/Maps");

  UpdateGameSettings repair = Settings();
  repair.repair = true;
  Run(repair);
  ASSERT_NE(Find(kUpdateGameError), nullptr);
  EXPECT_EQ(Find(kUpdateGameError)->text, "创建游戏文件目录失败");
  EXPECT_TRUE(fs::is_symlink(game + "/Maps"));
  EXPECT_EQ(ReadAll(outside + "/m1.map"), m1);
}

}  // namespace
