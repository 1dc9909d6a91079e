// The three built programs (the installer carries the other two) asked for "--help": each says
// what it is and which environment it reads, and ends with 0 before anything of it runs: no
// display is needed, and no file (a log, a setting, a temporary copy) is written anywhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// Every entry below the folder, links not followed.
std::set<std::string> Listing(const std::string& folder) {
  std::set<std::string> paths;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
    paths.insert(fs::relative(entry.path(), folder).string());
  return paths;
}

TEST(ProgramHelp, EachProgramPrintsItsUsageAndEndsWithoutWritingAnything) {
  const struct {
    const char* program;
    const char* file;  // as installed
    const char* usage;
  } programs[] = {
      {MORVANE_INSTALLER_PROGRAM, "Outfitter_7788.exe", "Usage: Outfitter [--help]\n"},
      {MORVANE_LAUNCHER_PROGRAM, "Playgate.exe", "Usage: Playgate [--help]\n"},
      {UNINSTALL_PROGRAM, "uninstall.exe", "Usage: UnInstall [--help | FOLDER]\n"},
  };
  for (const auto& p : programs) {
    SCOPED_TRACE(p.file);
    TempDir home;
    fs::create_directories(home.file("d/Morvane"));
    const std::string program = home.file("d/Morvane/") + p.file;
    fs::copy_file(p.program, program);
    const std::set<std::string> before = Listing(home.path());
    ScopedEnv homeEnv("HOME", home.path().c_str());
    ScopedEnv data("XDG_DATA_HOME", nullptr);
    ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    ScopedEnv cache("XDG_CACHE_HOME", nullptr);
    ScopedEnv runtime("XDG_RUNTIME_DIR", home.file("run").c_str());
    ScopedEnv tmp("TMPDIR", home.file("tmp").c_str());
    // Without a display a program that went on would say so and end with 1.
    ScopedEnv display("DISPLAY", nullptr);
    ScopedEnv headless("MORVANE_HEADLESS", nullptr);
    testing_support::ScopedWorkingDir working(home.file("d/Morvane"));

    std::string output;
    EXPECT_EQ(testing_support::RunProgram(program, {"--help"}, &output), 0);
    EXPECT_EQ(output.rfind(p.usage, 0), 0u) << output;
    for (const char* variable :
         {"MORVANE_HEADLESS=1", "MORVANE_UI_SCRIPT=FILE", "MORVANE_UI_SCRIPT_PAUSE_MS=N"})
      EXPECT_NE(output.find(variable), std::string::npos) << variable;
    EXPECT_EQ(Listing(home.path()), before);
  }
}

}  // namespace
