// Failures a real folder cannot be made to give: the file layer's fault hook refuses one
// write, rename or delete; dangling links and files stand where a folder must be made.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/os/files/FileSystem.h"
#include "tests/PlaygateDui/Code/UpdateGameFixture.h"
#include "tests/support/DriveTable.h"

namespace {

using namespace update_game_test;
using platform::fs::FileFault;

// One failure to provoke: the hook refuses only the call of kind fault whose path ends with
// suffix, arrange runs after publishing and before the run, and present and absent are checked
// once the run has ended.
struct FaultCase {
  const char* name;
  FileFault fault;
  const char* suffix;  // the kernel path the fault hits ends so; null: no fault
  std::function<void(UpdateGameTest&)> arrange;
  // Copied into settings.repair; it also decides the code every sent report must carry, 50 when
  // true and 49 when false.
  bool repair;
  const char* logged;                // the error line and the report's params start with it
  const char* detail;                // the error line also holds it; null: not checked
  const char* posted;                // the run's error text; null: the run goes on to success
  std::vector<std::string> present;  // relative to the game folder
  std::vector<std::string> absent;
};

// Lets gtest print a failing case by its name rather than by the raw bytes of the struct.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class UpdateGameFault : public UpdateGameTest, public ::testing::WithParamInterface<FaultCase> {
 public:
  // No case creates this path, so the test can check after the run that nothing was made through a
  // dangling link.
  std::string Outside() const { return dir.path() + "/nowhere"; }
  // A link to a place that does not exist, where the updater has to make a folder.
  void DanglingLink(const std::string& relative) {
    // The parents are made first so that only the last part is the link; create_symlink needs an
    // existing parent folder.
    fs::create_directories(fs::path(game + "/" + relative).parent_path());
    fs::create_symlink(Outside(), game + "/" + relative);
  }
};

// The committed lists a run that stops before its commit must not leave behind.
const std::vector<std::string> kNotCommitted = {"VersionFile/VersionNum.bin",
                                                "VersionFile/VersionList.pb"};

// Where suffix is null the hook predicate is always false, so the failure comes from arrange alone
// and the fault field plays no part.
const FaultCase kFaults[] = {
    {"V1GameFolderBehindAFile",
     FileFault::Write,
     nullptr,
     [](UpdateGameTest& t) {
       // A regular file stands where a folder is needed, so making the game folder beneath it has
       // to fail.
       WriteAll(t.dir.path() + "/Blocker", "x");
       // The game folder is moved under the file for this run only; the fixture's paths all follow
       // t.game.
       t.game = t.dir.path() + "/Blocker/Game";
     },
     false,
     "V1创建游戏目录失败: Path=",
     "ErrorCode=20, ",
     "创建游戏目录失败",
     {},
     {}},
    {"V4VersionFolderIsADanglingLink",
     FileFault::Write,
     nullptr,
     [](UpdateGameTest& t) { static_cast<UpdateGameFault&>(t).DanglingLink("VersionFile"); },
     false,
     "V4创建游戏文件列表目录失败: Path=",
     nullptr,
     "创建游戏文件列表目录失败",
     {},
     kNotCommitted},
    {"V5ModuleListCannotBeWritten",
     FileFault::Write,
     "/VersionFile/VersionListTemp.pb",
     nullptr,
     false,
     "V5保存失败: File=",
     "ErrorCode=28, ",
     "保存游戏文件列表失败",
     {},
     kNotCommitted},
    {"V8ModuleFolderIsADanglingLink",
     FileFault::Write,
     nullptr,
     [](UpdateGameTest& t) { static_cast<UpdateGameFault&>(t).DanglingLink("VersionFile/Maps"); },
     false,
     "V8创建游戏文件列表目录失败: Path=",
     nullptr,
     "创建游戏文件列表目录失败",
     {"VersionFile/Base/VersionTemp.pb"},
     kNotCommitted},
    {"V9FileListCannotBeWritten",
     FileFault::Write,
     "/VersionFile/Maps/VersionTemp.pb",
     nullptr,
     false,
     "V9保存失败: File=",
     "ErrorCode=28, ",
     "保存游戏文件列表失败",
     {},
     kNotCommitted},
    {"V11ExperienceListOnNoRootGoesOn",
     FileFault::Write,
     nullptr,
     [](UpdateGameTest& t) {
       // Only the experience list is missing, so the run is still expected to post success while
       // the list stays absent.
       t.server.Route("/res/ver/1.0/VersionList_Experience.pb", NotFound());
     },
     false,
     "V11_1下载失败: Ip=127.0.0.1",
     nullptr,
     nullptr,
     {"VersionFile/VersionNum.bin"},
     {"VersionFile/VersionListExperience.pb"}},
    {"V12GarbageExperienceListGoesOn",
     FileFault::Write,
     nullptr,
     [](UpdateGameTest& t) {
       // Served bytes that cannot be parsed as the list, so the run has to log a parse error and
       // go on.
       t.server.ServeBytes("/res/ver/1.0/VersionList_Experience.pb", "\xff\xff garbage");
     },
     false,
     "V12解析pb文件失败：Url=",
     nullptr,
     nullptr,
     {"VersionFile/VersionNum.bin"},
     {"VersionFile/VersionListExperience.pb"}},
    {"V13ExperienceListUnwrittenGoesOn",
     FileFault::Write,
     "/VersionFile/VersionListExperience.pb",
     nullptr,
     false,
     "V13保存失败: File=",
     "ErrorCode=28, ",
     nullptr,
     {"VersionFile/VersionNum.bin", "Data/a.bin", "Maps/m1.map"},
     {}},
    {"H2GameFileFolderIsADanglingLink",
     FileFault::Write,
     nullptr,
     [](UpdateGameTest& t) { static_cast<UpdateGameFault&>(t).DanglingLink("Maps"); },
     false,
     "H2创建游戏文件目录失败：Path=",
     nullptr,
     "创建游戏文件目录失败",
     {"Data/a.bin", "VersionFile/VersionNumExperience.bin"},
     kNotCommitted},
    {"H3DownloadedFileCannotBeRenamed",
     FileFault::Rename,
     "/Maps/m1.map",
     nullptr,
     false,
     "H3重命名失败: FileSrc=",
     "ErrorCode=13, ",
     "下载游戏文件保存失败",
     {"Data/a.bin"},
     {"Maps/m1.map", "VersionFile/VersionNum.bin", "VersionFile/VersionList.pb"}},
    {"H3WhileRepairingSendsReport50",
     FileFault::Rename,
     "/Maps/m1.map",
     nullptr,
     true,
     "H3重命名失败: FileSrc=",
     "ErrorCode=13, ",
     "下载游戏文件保存失败",
     {},
     kNotCommitted},
    {"V11CommittedFileListCannotBeWritten",
     FileFault::Write,
     "/VersionFile/Maps/Version.pb",
     nullptr,
     false,
     "V11复制失败: FileSrc=",
     "ErrorCode=28, ",
     "复制游戏文件列表失败",
     {"Maps/m1.map", "VersionFile/Maps/VersionTemp.pb"},
     kNotCommitted},
    {"V12CommittedModuleListCannotBeWritten",
     FileFault::Write,
     "/VersionFile/VersionList.pb",
     nullptr,
     false,
     "V12复制失败: FileSrc=",
     "ErrorCode=28, ",
     "复制游戏文件列表失败",
     {"VersionFile/VersionListTemp.pb", "VersionFile/Maps/Version.pb"},
     kNotCommitted},
    // The version is replaced whole or not at all: no empty "VersionNum.bin" is left.
    {"V13VersionCannotBeWritten",
     FileFault::Write,
     "/VersionFile/VersionNum.bin",
     nullptr,
     false,
     "V13保存文件失败: File=",
     "ErrorCode=28, ",
     "保存游戏版本失败",
     {"VersionFile/VersionList.pb"},
     {"VersionFile/VersionNum.bin"}},
};

TEST_P(UpdateGameFault, IsLoggedReportedPostedAndLeavesTheFolderAsSaid) {
  const FaultCase& c = GetParam();
  publisher.Publish("1.0", Modules());
  // Arrange runs after Publish, so a route it sets replaces the published one.
  if (c.arrange) c.arrange(*this);
  UpdateGameSettings settings = Settings();
  settings.repair = c.repair;
  {
    // The hook lives only for the run; leaving the block removes it before the checks read the
    // folder.
    testing_support::ScopedFileFault fault([&c](FileFault fault, const std::string& path) {
      return c.suffix != nullptr && fault == c.fault && path.ends_with(c.suffix);
    });
    Run(settings);
  }

  if (c.posted != nullptr) {
    ASSERT_NE(Find(kUpdateGameError), nullptr);
    EXPECT_EQ(Find(kUpdateGameError)->text, c.posted);
    EXPECT_EQ(Find(kUpdateGameSuccess), nullptr);
  } else {
    EXPECT_EQ(Find(kUpdateGameError), nullptr);
    ASSERT_NE(Find(kUpdateGameSuccess), nullptr);
  }
  std::string line;
  // Keeps the last error line that holds the logged text anywhere in it, whereas a report's params
  // must start with that text.
  for (const std::string& error : logs.errors()) {
    if (error.find(c.logged) != std::string::npos) line = error;
  }
  ASSERT_FALSE(line.empty()) << ::testing::PrintToString(logs.errors());
  if (c.detail != nullptr) {
    EXPECT_NE(line.find(c.detail), std::string::npos) << line;
  }

  // For example, a case with repair true expects 50 on each report, and one unexpected code fails
  // the case.
  const int code = c.repair ? 50 : 49;
  int matching = 0;
  for (const SentReport& report : Reports()) {
    EXPECT_EQ(report.code, code) << report.params;
    // rfind with position 0 only matches at the start, so this is a prefix test on the params.
    if (report.params.rfind(c.logged, 0) == 0) ++matching;
  }
  EXPECT_GE(matching, 1);

  for (const std::string& name : c.present) EXPECT_TRUE(fs::exists(game + "/" + name)) << name;
  for (const std::string& name : c.absent) EXPECT_FALSE(fs::exists(game + "/" + name)) << name;
  // Checked for every case, not only the dangling-link ones, so no case may create the outside
  // path.
  EXPECT_FALSE(fs::exists(Outside()));
}

// The case names become the test names, so each must be a valid gtest name and unique within
// kFaults.
INSTANTIATE_TEST_SUITE_P(Cases, UpdateGameFault, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
