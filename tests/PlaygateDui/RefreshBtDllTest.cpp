// Repair of the BitTorrent module beside the launcher from the copy it carries, and the one
// restart that follows a good repair.
#include <string>
#include <vector>

#include "tests/PlaygateDui/LauncherProcess.h"

namespace launcher_test {
namespace {

using testing_support::PathPresent;
using testing_support::ReadFile;
using testing_support::WriteFile;

TEST_F(LauncherTest, ModuleEqualToTheCarriedCopyIsLeftAlone) {
  const auto before = std::filesystem::last_write_time(module());
  Launcher launcher;
  ASSERT_TRUE(StartReady(launcher));
  EXPECT_EQ(Stop(launcher), 0);
  EXPECT_EQ(std::filesystem::last_write_time(module()), before);
  EXPECT_EQ(launcher.Count("Playgate ready"), 1);
}

// A different or missing module is rewritten and the launcher restarts exactly once: the
// new one finds the module equal and runs.
TEST_F(LauncherTest, DifferentOrMissingModuleIsRewrittenAndRestartsOnce) {
  for (const bool present : {true, false}) {
    SCOPED_TRACE(present ? "different" : "missing");
    if (present) WriteFile(module(), "an older module");
    else std::filesystem::remove(module());
    Launcher launcher;
    ASSERT_TRUE(launcher.Start(program()));
    KillOnExit restarted{launcher.WaitReady()};
    ASSERT_GT(restarted.pid, 0);
    EXPECT_NE(restarted.pid, launcher.pid());
    EXPECT_EQ(launcher.Wait(), 0);  // the first one ends at once
    ::kill(restarted.pid, SIGTERM);
    launcher.ReadToEnd();
    restarted.pid = -1;
    EXPECT_EQ(launcher.Count("Playgate ready"), 1);
    EXPECT_EQ(launcher.Count("Main window closing"), 1);
    EXPECT_EQ(ReadFile(module()), ReadFile(FAKE_DLBT_MODULE));
    EXPECT_FALSE(PathPresent(module() + "._bak_"));
  }
}

// A repair that cannot finish never restarts the launcher (it would meet the same state
// again, without end): the old module stays or comes back, and start-up goes on.
TEST_F(LauncherTest, RepairThatCannotFinishKeepsTheOldModuleAndGoesOn) {
  struct Case {
    const char* name;
    const char* faults;
  };
  const std::vector<Case> cases = {
      {"write refused", "Write:DLBT.dll"},
      {"cannot be moved aside", "Rename:DLBT.dll"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(module(), "an older module");
    SetEnv("MORVANE_TEST_FAULTS", c.faults);
    Launcher launcher;
    ASSERT_TRUE(StartReady(launcher));
    EXPECT_EQ(Stop(launcher), 0);
    EXPECT_EQ(launcher.Count("Playgate ready"), 1);
    EXPECT_EQ(ReadFile(module()), "an older module");
    EXPECT_FALSE(PathPresent(module() + "._bak_"));
  }
}

// A launcher that cannot start its successor goes on itself, with the repaired module.
TEST_F(LauncherTest, RepairWithoutASuccessorGoesOn) {
  WriteFile(module(), "an older module");
  SetEnv("MORVANE_TEST_SELF", file("NoSuchProgram"));
  Launcher launcher;
  ASSERT_TRUE(StartReady(launcher));
  EXPECT_EQ(Stop(launcher), 0);
  EXPECT_EQ(ReadFile(module()), ReadFile(FAKE_DLBT_MODULE));
  EXPECT_NE(calls().find("DLBT_Startup"), std::string::npos);
}

}  // namespace
}  // namespace launcher_test
