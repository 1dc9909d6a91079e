// The application object is tested through the probe program built on it (its main is
// the library's), started as a real process.
#include <gtest/gtest.h>

#include <string>

#include "platform/os/Process.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;

// Runs the probe program with the given extra environment; answers its exit code.
DWORD RunProbe(const TempDir& dir, const std::string& extra) {
  std::string env = "PROBE_OUT=" + dir.file("steps.txt") + '\0' + extra + '\0' + '\0';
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

}  // namespace
