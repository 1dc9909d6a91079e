/*
 * Checks the Win32 process calls on a POSIX host, using a probe program. CreateProcessA starts the
 * probe, or a copy of it under another name, with a given environment block and working folder. A
 * toolhelp snapshot then lists the process by bare file name, and OpenProcess with
 * GetModuleFileNameExA gives its full path. The process is ended with kill, and its exit code
 * reads 128 plus the signal. Refusals come back through GetLastError, ENOENT among them as a plain
 * errno value.
 */
#include "platform/os/Process.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;

// A copy of the probe program under another name, as a game binary would be.
std::string CopyProbe(const TempDir& dir, const std::string& name) {
  const std::string path = dir.file(name);
  std::filesystem::copy_file(MORVANE_APP_PROBE, path);
  return path;
}

// Walks a whole snapshot, requiring every entry to have a name and the walk to end with
// ERROR_NO_MORE_FILES; returns whether pid was seen and stores that entry's file name.
bool InSnapshot(DWORD pid, std::string* exeFile) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  EXPECT_NE(snapshot, INVALID_HANDLE_VALUE);
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  bool found = false;
  for (BOOL ok = Process32First(snapshot, &entry); ok; ok = Process32Next(snapshot, &entry)) {
    EXPECT_NE(entry.szExeFile[0], '\0');
    if (entry.th32ProcessID == pid) {
      found = true;
      *exeFile = entry.szExeFile;
    }
  }
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  CloseHandle(snapshot);
  return found;
}

TEST(Process, AStartedProgramIsSeenByItsFileUntilItEnds) {
  TempDir dir;
  const std::string game = CopyProbe(dir, "Game");
  PROCESS_INFORMATION pi{};
  {
    // Set only while CreateProcessA runs; the child inherits it because the environment argument
    // is null.
    testing_support::ScopedEnv sleep("PROBE_SLEEP", "30000");  // the caller's environment
    STARTUPINFOA si;
    ASSERT_TRUE(CreateProcessA(game.c_str(), nullptr, nullptr, nullptr, FALSE,
                               NORMAL_PRIORITY_CLASS, nullptr, nullptr, &si, &pi));
  }
  EXPECT_EQ(pi.hThread, pi.hProcess);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);

  std::string exeFile;
  EXPECT_TRUE(InSnapshot(pi.dwProcessId, &exeFile));
  EXPECT_EQ(exeFile, "Game");
  // A program file replaced while it runs still names the running process.
  std::filesystem::remove(game);
  HANDLE opened = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pi.dwProcessId);
  ASSERT_NE(opened, nullptr);
  char module[MAX_PATH];
  // The path is the one the program was started from, even after that file is removed, and the
  // call returns its length.
  EXPECT_EQ(GetModuleFileNameExA(opened, nullptr, module, MAX_PATH), game.size());
  EXPECT_EQ(module, game);
  EXPECT_FALSE(GetExitCodeProcess(opened, &code));  // not ours to reap
  CloseHandle(opened);

  ASSERT_EQ(::kill(static_cast<pid_t>(pi.dwProcessId), SIGTERM), 0);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  // A process ended by a signal reports 128 plus the signal number, as a shell does.
  EXPECT_EQ(code, 128u + SIGTERM);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  // Once the process has been waited for and its handles closed, its id no longer opens.
  EXPECT_EQ(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pi.dwProcessId), nullptr);
}

TEST(Process, TheProgramGetsTheGivenFolderAndEnvironment) {
  TempDir dir;
  // An environment block is NUL-separated entries ending in an empty one, hence the extra NUL at
  // the end.
  std::string env = std::string("PROBE_OUT=out.txt") + '\0' + "PROBE_INIT=1" + '\0' + '\0';
  PROCESS_INFORMATION pi{};
  // out.txt is a relative name, so it lands in dir only if the given working folder is applied.
  ASSERT_TRUE(CreateProcessA(MORVANE_APP_PROBE, nullptr, nullptr, nullptr, FALSE, 0, env.data(),
                             dir.path().c_str(), nullptr, &pi));
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 7u);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  EXPECT_EQ(ReadFile(dir.file("out.txt")), "init\nversion 2.3.4.5\nrun\nexit\n");
}

TEST(Process, FailuresAreReported) {
  TempDir dir;
  PROCESS_INFORMATION pi{};
  EXPECT_FALSE(CreateProcessA(dir.file("missing").c_str(), nullptr, nullptr, nullptr, FALSE, 0,
                              nullptr, nullptr, nullptr, &pi));
  // A missing program reports the errno value ENOENT as its last error.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ENOENT));
  // A command line with arguments is refused with ERROR_NOT_SUPPORTED.
  char line[] = "Game -x";
  EXPECT_FALSE(CreateProcessA(MORVANE_APP_PROBE, line, nullptr, nullptr, FALSE, 0, nullptr,
                              nullptr, nullptr, &pi));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);

  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32 entry{};
  entry.dwSize = 8;  // the caller must give the size
  EXPECT_FALSE(Process32First(snapshot, &entry));
  EXPECT_EQ(GetLastError(), ERROR_BAD_LENGTH);
  CloseHandle(snapshot);
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
  EXPECT_EQ(WaitForSingleObject(INVALID_HANDLE_VALUE, 0), WAIT_FAILED);
}

TEST(Process, TheSnapshotHoldsThisProcess) {
  std::string exeFile;
  ASSERT_TRUE(InSnapshot(static_cast<DWORD>(::getpid()), &exeFile));
  EXPECT_EQ(exeFile, "platform_os_tests");
}

}  // namespace
