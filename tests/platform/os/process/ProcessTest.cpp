/*
 * Tests a layer that offers Windows-style process calls (CreateProcessA, WaitForSingleObject,
 * Toolhelp snapshots, OpenProcess, GetModuleFileNameExA) over Linux processes, together with
 * StartProgram, ProgramFileOf and IsProgramFileRunning. Each test starts a copy of the probe
 * program named by MORVANE_APP_PROBE. PROBE_SLEEP in the inherited environment keeps it running
 * until the test sends SIGTERM and waits on its handle. Handles returned by CreateProcessA are
 * closed by the test once the process has been waited on.
 */
#include "platform/os/process/Process.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/process/ProcessLookup.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DriveTable.h"
#include "tests/support/Eventually.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;

// A copy of the probe program under another name, as a game binary would be.
std::string CopyProbe(const TempDir& dir, const std::string& name) {
  // copy_file fails if the target already exists, so each name must be unique within its folder.
  const std::string path = dir.file(name);
  std::filesystem::copy_file(MORVANE_APP_PROBE, path);
  return path;
}

// Walks the whole snapshot. Every entry must have a non-empty file name, and the walk must end
// with ERROR_NO_MORE_FILES, not some other error. exeFile is written only when the pid is found.
bool InSnapshot(DWORD pid, std::string* exeFile) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  EXPECT_NE(snapshot, INVALID_HANDLE_VALUE);
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  bool found = false;
  // The snapshot reports the file name alone, for example "Game" for dir/Game.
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
    // The environment argument of CreateProcessA is null, so the child inherits PROBE_SLEEP. The
    // guard's scope ends right after the start, so later children do not inherit it.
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
  // After the file is removed, the process still reports its original full path, and the returned
  // length equals the length of that path.
  EXPECT_EQ(GetModuleFileNameExA(opened, nullptr, module, MAX_PATH), game.size());
  EXPECT_EQ(module, game);
  EXPECT_FALSE(GetExitCodeProcess(opened, &code));  // not ours to reap
  CloseHandle(opened);

  ASSERT_EQ(::kill(static_cast<pid_t>(pi.dwProcessId), SIGTERM), 0);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  // A process ended by a signal reports 128 plus the signal number, so SIGTERM (15) gives 143.
  EXPECT_EQ(code, 128u + SIGTERM);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  // Once the process has been reaped and its handles closed, its pid can no longer be opened.
  EXPECT_EQ(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pi.dwProcessId), nullptr);
}

TEST(Process, TheProgramGetsTheGivenFolderAndEnvironment) {
  TempDir dir;
  // The environment block is a list of NUL-separated entries ended by an extra NUL. The child
  // receives only these entries.
  std::string env = std::string("PROBE_OUT=out.txt") + '\0' + "PROBE_INIT=1" + '\0' +
                    "MORVANE_HEADLESS=1" + '\0' + '\0';
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessA(MORVANE_APP_PROBE, nullptr, nullptr, nullptr, FALSE, 0, env.data(),
                             dir.path().c_str(), nullptr, &pi));
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 7u);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  // out.txt is a relative name, so the file appears in dir, which confirms the given working
  // folder took effect. The exit code 7 checked above comes from the probe.
  EXPECT_EQ(ReadFile(dir.file("out.txt")), "init\nversion 2.3.4.5\nrun\nexit\n");
}

TEST(Process, StartedWithArgumentsEachReachesTheProgramAsItStands) {
  TempDir dir;
  const std::string program = CopyProbe(dir, "Probe");
  std::filesystem::create_directories(dir.file("work folder"));
  // A trailing backslash, embedded spaces, quotes with backslashes, and an empty string must each
  // arrive unchanged as a separate argument.
  const std::vector<std::string> arguments = {"D:\\My Games\\Morvane\\", "\"quoted\" \\\"", ""};
  HANDLE process = nullptr;
  {
    testing_support::ScopedEnv sleep("PROBE_SLEEP", "30000");
    ASSERT_TRUE(platform::StartProgram(program.c_str(), arguments, dir.file("work folder").c_str(),
                                       &process));
  }
  DWORD pid = 0;
  // The started program is the newest process of that file.
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  // Only this test's temporary copy has this exact path, so normally a single entry matches.
  for (BOOL ok = Process32First(snapshot, &entry); ok; ok = Process32Next(snapshot, &entry))
    if (platform::ProgramFileOf(static_cast<int>(entry.th32ProcessID)) == program)
      pid = entry.th32ProcessID;
  CloseHandle(snapshot);
  ASSERT_NE(pid, 0u);
  std::vector<std::string> expected = {program};
  expected.insert(expected.end(), arguments.begin(), arguments.end());
  // The kernel names the new program a moment before it gives the process its arguments.
  std::vector<std::string> seen;
  // Eventually retries until the command line can be read and is non-empty.
  testing_support::Eventually([&] {
    seen = testing_support::ProcessCommandLine(pid);
    return !seen.empty();
  });
  EXPECT_EQ(seen, expected);
  // The working folder passed to StartProgram becomes the process's cwd.
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/cwd"),
            dir.file("work folder"));
  ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGTERM), 0);
  EXPECT_EQ(WaitForSingleObject(process, 10000), WAIT_OBJECT_0);
  CloseHandle(process);

  EXPECT_FALSE(platform::StartProgram(dir.file("missing").c_str(), {}, nullptr, nullptr));
  // The working folder is mapped through the drive table, so a drive the table lacks makes the
  // start fail.
  EXPECT_FALSE(platform::StartProgram(program.c_str(), {}, "Q:\\unknown drive", nullptr));
}

// Paths are mapped through the drive table, and links and ".." are resolved, before an exact
// comparison with each running process's file. Case changes, prefixes, extensions, relative paths,
// unknown drives and the empty string never match.
TEST(Process, AProgramFileIsRunningOnlyByItsExactPathAfterMapping) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("Games"));
  const std::string game = CopyProbe(dir, "Games/Game");
  std::filesystem::create_directory_symlink(dir.file("Games"), dir.file("linked"));
  EXPECT_FALSE(platform::IsProgramFileRunning(game.c_str()));
  PROCESS_INFORMATION pi{};
  {
    testing_support::ScopedEnv sleep("PROBE_SLEEP", "30000");
    ASSERT_TRUE(CreateProcessA(game.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               nullptr, &pi));
  }
  testing_support::ScopedDriveTable drives({{'C', "/"}, {'X', dir.path()}});
  std::string upper = game;
  // Upper-cases only the last letter, turning ".../Game" into ".../GamE".
  upper.back() = 'E';
  const struct {
    std::string path;
    bool running;
  } cases[] = {
      {game, true},
      {"X:\\Games\\Game", true},
      {"x:/Games/Game", true},
      {dir.file("linked/Game"), true},  // the kernel names the resolved folder
      {dir.file("Games/../Games/Game"), true},
      {upper, false},                            // exact: no case folding
      {game.substr(0, game.size() - 1), false},  // no prefix or part matches
      {game + "2", false},
      {"Games\\Game", false},      // relative
      {"Q:\\Games\\Game", false},  // no such drive
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::IsProgramFileRunning(c.path.c_str()), c.running) << c.path;
  EXPECT_FALSE(platform::IsProgramFileRunning(nullptr));

  // A program whose file was replaced while it runs still counts.
  std::filesystem::remove(game);
  // The running process still matches by its original path even after a different file takes that
  // path. Once the process ends, the same path no longer counts as running.
  testing_support::WriteFile(game, "a newer program");
  EXPECT_TRUE(platform::IsProgramFileRunning(game.c_str()));
  ASSERT_EQ(::kill(static_cast<pid_t>(pi.dwProcessId), SIGTERM), 0);
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  EXPECT_FALSE(platform::IsProgramFileRunning(game.c_str()));
}

// A missing program sets the errno value ENOENT as the last error. A command line passed to
// CreateProcessA is refused with ERROR_NOT_SUPPORTED. A snapshot entry must give its full size, or
// the walk fails with ERROR_BAD_LENGTH. INVALID_HANDLE_VALUE can be neither closed nor waited on.
TEST(Process, FailuresAreReported) {
  TempDir dir;
  PROCESS_INFORMATION pi{};
  EXPECT_FALSE(CreateProcessA(dir.file("missing").c_str(), nullptr, nullptr, nullptr, FALSE, 0,
                              nullptr, nullptr, nullptr, &pi));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ENOENT));
  char line[] = "Game -x";
  EXPECT_FALSE(CreateProcessA(MORVANE_APP_PROBE, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              nullptr, &pi));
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

// The test binary's own process must appear in the snapshot under its file name.
TEST(Process, TheSnapshotHoldsThisProcess) {
  std::string exeFile;
  ASSERT_TRUE(InSnapshot(static_cast<DWORD>(::getpid()), &exeFile));
  EXPECT_EQ(exeFile, "platform_os_tests");
}

}  // namespace
