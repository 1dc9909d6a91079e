// The application object is tested through the probe program built on it (its main is
// the library's), started as a real process.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/process/Process.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/MountNamespace.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::PathPresent;
using testing_support::ReadFile;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// Runs the probe program, without windows, with the given extra environment; answers its
// exit code.
DWORD RunProbe(const TempDir& dir, const std::string& extra) {
  std::string env = "PROBE_OUT=" + dir.file("steps.txt") + '\0' + "MORVANE_HEADLESS=1" + '\0' +
                    extra + '\0' + '\0';
  PROCESS_INFORMATION pi{};
  EXPECT_TRUE(CreateProcessA(MORVANE_APP_PROBE, nullptr, nullptr, nullptr, FALSE, 0, env.data(),
                             nullptr, nullptr, &pi));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return code;
}

TEST(WinApp, AFailedInitInstanceEndsWithExitInstance) {
  TempDir dir;
  EXPECT_EQ(RunProbe(dir, "PROBE_INIT=0"), 7u);
  EXPECT_EQ(ReadFile(dir.file("steps.txt")), "init\nversion 2.3.4.5\nexit\n");
}

TEST(WinApp, ASuccessfulInitInstanceRunsThenExits) {
  TempDir dir;
  EXPECT_EQ(RunProbe(dir, "PROBE_INIT=1"), 7u);
  EXPECT_EQ(ReadFile(dir.file("steps.txt")), "init\nversion 2.3.4.5\nrun\nexit\n");
}

// Without an X display (a Wayland session without Xwayland, a remote shell) a program would
// run on without any window: it says why in one line and ends before its application starts,
// unless MORVANE_HEADLESS asks for a run without windows.
TEST(WinApp, WithoutADisplayTheProgramSaysSoAndEndsUnlessAskedToRunWithoutWindows) {
  constexpr const char* kAdvice =
      "; under Wayland the windows need Xwayland, and MORVANE_HEADLESS=1 runs the program "
      "without windows\n";
  const struct {
    const char* display;  // null: not set
    const char* headless;
    int code;
    std::string output;  // standard output and error
  } cases[] = {
      {nullptr, nullptr, 1, std::string("no X display: DISPLAY is not set") + kAdvice},
      {"", "0", 1, std::string("no X display: DISPLAY is not set") + kAdvice},
      {":64999", nullptr, 1,
       std::string("no X display: cannot open the display \":64999\"") + kAdvice},
      {nullptr, "1", 7, ""},
      {":64999", "1", 7, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.display ? c.display : "<unset>") + " " +
                 (c.headless ? c.headless : "<unset>"));
    TempDir dir;
    ScopedEnv display("DISPLAY", c.display);
    ScopedEnv headless("MORVANE_HEADLESS", c.headless);
    ScopedEnv out("PROBE_OUT", dir.file("steps.txt").c_str());
    ScopedEnv init("PROBE_INIT", "1");
    testing_support::ChildProcess probe;
    ASSERT_TRUE(probe.Start(MORVANE_APP_PROBE, {}, true));
    probe.CloseInput();
    EXPECT_EQ(probe.ReadToEnd(-1), c.output);
    EXPECT_EQ(probe.Wait(), c.code);
    if (c.code == 1) EXPECT_FALSE(PathPresent(dir.file("steps.txt")));
    else EXPECT_EQ(ReadFile(dir.file("steps.txt")), "init\nversion 2.3.4.5\nrun\nexit\n");
  }
}

// A program finds its files beside itself: below the home folder it is held in the drive form
// ("D:/...") whatever the home's own name, elsewhere as its path stands. Where the code page
// cannot carry that, it names the folder and ends before its application starts.
TEST(WinApp, AProgramRunsFromAFolderTheCodePageCarriesAndEndsNamingAnyOther) {
  TempDir dir;
  const std::string home = dir.file(reinterpret_cast<const char*>(u8"jörg/home"));
  ScopedEnv homeEnv("HOME", home.c_str());
  ScopedEnv headless("MORVANE_HEADLESS", "1");
  ScopedEnv init("PROBE_INIT", "1");
  const struct {
    std::string folder;
    bool runs;
  } cases[] = {
      {dir.file("ascii"), true},
      {dir.file(reinterpret_cast<const char*>(u8"游戏")), true},
      {home + "/Downloads", true},
      {dir.file(reinterpret_cast<const char*>(u8"jörg/app")), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    std::filesystem::create_directories(c.folder);
    const std::string program = c.folder + "/probe";
    std::filesystem::copy_file(MORVANE_APP_PROBE, program);
    ScopedEnv out("PROBE_OUT", (c.folder + "/steps.txt").c_str());
    testing_support::ChildProcess probe;
    ASSERT_TRUE(probe.Start(program, {}, true));
    probe.CloseInput();
    const std::string output = probe.ReadToEnd(-1);
    if (c.runs) {
      EXPECT_EQ(probe.Wait(), 7);
      // The version is read from the program's own file: found by its path.
      EXPECT_EQ(ReadFile(c.folder + "/steps.txt"), "init\nversion 2.3.4.5\nrun\nexit\n");
    } else {
      EXPECT_EQ(probe.Wait(), 1);
      EXPECT_NE(output.find("probe cannot use the folder " + c.folder + "/"), std::string::npos)
          << output;
      EXPECT_FALSE(PathPresent(c.folder + "/steps.txt"));
    }
  }
}

// Where /proc is missing a program cannot find its own file at all: it says that, and why,
// and ends before its application starts; no folder's name is blamed.
TEST(WinApp, AProgramThatCannotReadItsOwnPathSaysSoAndEnds) {
  TempDir dir;
  const std::string program = dir.file("probe");
  std::filesystem::copy_file(MORVANE_APP_PROBE, program);
  ScopedEnv headless("MORVANE_HEADLESS", "1");
  ScopedEnv init("PROBE_INIT", "1");
  ScopedEnv out("PROBE_OUT", dir.file("steps.txt").c_str());
  // The leak check walks /proc at the end.
  ScopedEnv leaks("ASAN_OPTIONS", "detect_leaks=0");
  const std::string skipped = testing_support::RunInPrivateMountNamespace([&] {
    ASSERT_EQ(::mount("none", "/proc", "tmpfs", 0, nullptr), 0);
    testing_support::ChildProcess probe;
    ASSERT_TRUE(probe.Start(program, {}, true));
    probe.CloseInput();
    const std::string output = probe.ReadToEnd(-1);
    EXPECT_EQ(probe.Wait(), 1);
    EXPECT_NE(output.find("probe cannot find its own file: /proc/self/exe cannot be read (No "
                          "such file or directory)"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("code page"), std::string::npos) << output;
    EXPECT_FALSE(PathPresent(dir.file("steps.txt")));
  });
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// "--help" as the first argument prints the usage and ends before anything of the program runs:
// no display is opened (none is needed), InitInstance never runs. Any other argument starts the
// program as ever.
TEST(WinApp, HelpPrintsTheUsageAndEndsBeforeTheProgramRunsOtherArgumentsStartIt) {
  constexpr const char* kUsage =
      "Usage: AppProbe [--help]\n"
      "A probe of the application object.\n"
      "\n"
      "Environment:\n"
      "  MORVANE_HEADLESS=1            run without windows (no X display needed)\n"
      "  MORVANE_UI_SCRIPT=FILE        answer the windows from the scripted input in FILE\n"
      "  MORVANE_UI_SCRIPT_PAUSE_MS=N  with a script: a click or a box answer only once its\n"
      "                                window has shown N milliseconds (at most 10000)\n";
  const struct {
    std::vector<std::string> arguments;
    const char* headless;
    int code;
    std::string output;
  } cases[] = {
      {{"--help"}, nullptr, 0, kUsage},
      {{"--help", "D:\\Morvane"}, "1", 0, kUsage},
      {{"D:\\Morvane", "--help"}, "1", 7, ""},
      {{"--helpful"}, "1", 7, ""},
      {{"-h"}, "1", 7, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    TempDir dir;
    ScopedEnv display("DISPLAY", nullptr);
    ScopedEnv headless("MORVANE_HEADLESS", c.headless);
    ScopedEnv out("PROBE_OUT", dir.file("steps.txt").c_str());
    ScopedEnv init("PROBE_INIT", "1");
    std::string output;
    EXPECT_EQ(testing_support::RunProgram(MORVANE_APP_PROBE, c.arguments, &output), c.code);
    EXPECT_EQ(output, c.output);
    EXPECT_EQ(PathPresent(dir.file("steps.txt")), c.code != 0);
  }
}

// A program started by one that waits for its first window (the installer for the launcher's)
// takes the notice out of its environment, so no program it starts sees it, and without a
// display, where no window will show, closes it at once: the starter waits no longer.
TEST(WinApp, AProgramWithoutADisplayReleasesItsStarterAtOnce) {
  TempDir dir;
  int notice[2];
  ASSERT_EQ(::pipe2(notice, O_CLOEXEC), 0);
  HANDLE process = nullptr;
  {
    ScopedEnv out("PROBE_OUT", dir.file("steps.txt").c_str());
    ScopedEnv headless("MORVANE_HEADLESS", "1");
    ScopedEnv sleep("PROBE_SLEEP", "60000");
    ScopedEnv asked("PROBE_ENV", "MORVANE_FIRST_WINDOW_FD");
    const platform::InheritedDescriptor handed{notice[1], "MORVANE_FIRST_WINDOW_FD"};
    ASSERT_TRUE(platform::StartProgram(MORVANE_APP_PROBE, {}, nullptr, &process, &handed));
  }
  ::close(notice[1]);
  pollfd end{notice[0], POLLIN, 0};
  EXPECT_EQ(::poll(&end, 1, 30000), 1);
  EXPECT_EQ(WaitForSingleObject(process, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "still runs";
  EXPECT_TRUE(testing_support::Eventually([&] {
    return ReadFile(dir.file("steps.txt")).find("MORVANE_FIRST_WINDOW_FD") != std::string::npos;
  }));
  EXPECT_EQ(ReadFile(dir.file("steps.txt")),
            "init\nversion 2.3.4.5\nenv MORVANE_FIRST_WINDOW_FD unset\n");
  ::kill(static_cast<pid_t>(GetProcessId(process)), SIGTERM);
  EXPECT_EQ(WaitForSingleObject(process, 30000), WAIT_OBJECT_0);
  CloseHandle(process);
  ::close(notice[0]);
}

}  // namespace
