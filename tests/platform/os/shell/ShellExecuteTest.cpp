// The shell's execute starts a program with its arguments, each whole, in the given working
// folder; downloaded programs become runnable and ended ones leave no zombie.
#include "platform/os/shell/ShellExecute.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/files/FileSystem.h"
#include "platform/os/process/Process.h"
#include "platform/os/text/CodePage.h"
#include "tests/support/DriveTable.h"
#include "tests/support/Eventually.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestGameRecord.h"

namespace {

using testing_support::Eventually;
using testing_support::FileMode;
using testing_support::PathPresent;
using testing_support::ReadFile;
using testing_support::RecordedArguments;
using testing_support::TempDir;
using testing_support::WriteFile;

// A copy of the test game, as a download leaves it.
std::string DownloadedGame(const TempDir& dir, const std::string& name, unsigned mode) {
  const std::string path = dir.file(name);
  std::filesystem::copy_file(MORVANE_TEST_GAME, path);
  std::filesystem::permissions(path, static_cast<std::filesystem::perms>(mode));
  return path;
}

// The code a started process ended with, once it has.
DWORD EndedCode(HANDLE process) {
  DWORD code = STILL_ACTIVE;
  Eventually([&] { return GetExitCodeProcess(process, &code) && code != STILL_ACTIVE; });
  return code;
}

// A descriptor handed over stays open in the program under its own number, which the variable
// names there (in place of an entry of that name in ours); another of ours, closed on exec,
// never reaches it. The program holds the pipe open until it ends.
TEST(ShellExecute, AnInheritedDescriptorReachesTheProgramNamedByTheVariable) {
  TempDir dir;
  testing_support::ScopedDriveTable drives({{'C', "/"}, {'E', dir.path()}});
  DownloadedGame(dir, "game", 0755);
  testing_support::ScopedEnv record("TEST_GAME_RECORD", dir.path().c_str());
  testing_support::ScopedEnv life("TEST_GAME_LIFE_MS", "60000");
  testing_support::ScopedEnv stale("HANDED_FD", "999");
  int handed[2];
  int kept[2];
  ASSERT_EQ(::pipe2(handed, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(kept, O_CLOEXEC), 0);
  SHELLEXECUTEINFOA info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = "E:\\game";
  const platform::InheritedDescriptor inherited{handed[1], "HANDED_FD"};
  ASSERT_TRUE(platform::ShellExecuteInheriting(&info, &inherited));
  ::close(handed[1]);
  ASSERT_TRUE(Eventually([&] { return PathPresent(dir.file("ready")); }));
  const std::string proc = "/proc/" + ReadFile(dir.file("pid"));
  EXPECT_TRUE(PathPresent(proc + "/fd/" + std::to_string(handed[1])));
  EXPECT_FALSE(PathPresent(proc + "/fd/" + std::to_string(kept[1])));
  const std::string environment = ReadFile(proc + "/environ");
  std::vector<std::string> named;
  for (size_t at = 0; at < environment.size(); at = environment.find('\0', at) + 1)
    if (environment.compare(at, 10, "HANDED_FD=") == 0)
      named.push_back(environment.substr(at, environment.find('\0', at) - at));
  EXPECT_EQ(named, std::vector<std::string>{"HANDED_FD=" + std::to_string(handed[1])});

  pollfd end{handed[0], POLLIN, 0};
  EXPECT_EQ(::poll(&end, 1, 0), 0) << "closed while the program runs";
  ::kill(static_cast<pid_t>(std::stoi(ReadFile(dir.file("pid")))), SIGTERM);
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 30000), WAIT_OBJECT_0);
  EXPECT_EQ(::poll(&end, 1, 30000), 1);
  CloseHandle(info.hProcess);
  for (int fd : {handed[0], kept[0], kept[1]}) ::close(fd);
}

TEST(ShellExecute, StartsTheProgramWithoutArgumentsInTheWorkingFolder) {
  TempDir dir;
  testing_support::ScopedDriveTable drives({{'C', "/"}, {'E', dir.path()}});
  // The kernel holds the folder's name in UTF-8, the installer in ANSI.
  const std::string folder = dir.file(platform::AnsiToUtf8("Morvane 游戏"));
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(MORVANE_ARGUMENT_RECORDER, folder + "/Playgate.exe");
  testing_support::ScopedEnv out("RECORDER_OUT", dir.file("note").c_str());

  SHELLEXECUTEINFOA info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = "E:\\Morvane 游戏/Playgate.exe";  // ANSI, as the installer holds it
  info.lpDirectory = "E:\\Morvane 游戏";
  info.nShow = SW_SHOWMAXIMIZED;
  ASSERT_TRUE(ShellExecuteExA(&info));
  EXPECT_GT(reinterpret_cast<std::uintptr_t>(info.hInstApp), 32u);
  ASSERT_NE(info.hProcess, nullptr);
  ASSERT_EQ(WaitForSingleObject(info.hProcess, 30000), WAIT_OBJECT_0);
  CloseHandle(info.hProcess);
  EXPECT_EQ(ReadFile(dir.file("note")), "args 0\ncwd " + folder + "\n");
}

TEST(ShellExecute, EachArgumentArrivesWholeAndADownloadBecomesRunnable) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("Game"));
  std::filesystem::create_directories(dir.file("record"));
  const std::string game = DownloadedGame(dir, "Game/Morvane.exe", 0640);
  testing_support::ScopedEnv record("TEST_GAME_RECORD", dir.file("record").c_str());
  const char* arguments[] = {"-popupwindow", "a b \"c\" 'd'", "", "--x=\xd6\xd0", nullptr};
  SHELLEXECUTEINFOA info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = game.c_str();
  info.lpArguments = arguments;
  const std::string folder = dir.file("Game");
  info.lpDirectory = folder.c_str();
  ASSERT_TRUE(ShellExecuteExA(&info));
  ASSERT_NE(info.hProcess, nullptr);
  EXPECT_GT(GetProcessId(info.hProcess), 0u);
  ASSERT_TRUE(Eventually([&] { return PathPresent(dir.file("record/ready")); }));
  EXPECT_EQ(RecordedArguments(dir.file("record")),
            (std::vector<std::string>{"-popupwindow", "a b \"c\" 'd'", "", "--x=\xe4\xb8\xad"}));
  EXPECT_EQ(ReadFile(dir.file("record/cwd")), std::filesystem::canonical(folder));
  // Execute bits where there were read bits: owner and group, not others.
  EXPECT_EQ(FileMode(game), 0750u);
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 30000), WAIT_OBJECT_0);
  EXPECT_EQ(EndedCode(info.hProcess), 0u);
  CloseHandle(info.hProcess);
}

// The handle is still held, yet the ended program is gone from the process table.
TEST(ShellExecute, AnEndedProgramIsReapedWhileItsHandleIsHeld) {
  TempDir dir;
  const std::string game = DownloadedGame(dir, "Game.exe", 0755);
  testing_support::ScopedEnv life("TEST_GAME_LIFE_MS", "60000");
  SHELLEXECUTEINFOA info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = game.c_str();
  ASSERT_TRUE(ShellExecuteExA(&info));
  const pid_t pid = static_cast<pid_t>(GetProcessId(info.hProcess));
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  ASSERT_EQ(WaitForSingleObject(info.hProcess, 30000), WAIT_OBJECT_0);
  EXPECT_EQ(EndedCode(info.hProcess), 128u + SIGTERM);
  siginfo_t status{};
  EXPECT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &status, WEXITED | WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  CloseHandle(info.hProcess);
}

TEST(ShellExecute, WhatCannotBeStartedIsRefused) {
  TempDir dir;
  WriteFile(dir.file("plain.txt"), "not a program");
  const std::string recorder = MORVANE_ARGUMENT_RECORDER;
  // Nobody may read it, so nobody gets to run it; a link is never given bits through.
  const std::string locked = DownloadedGame(dir, "locked.exe", 0200);
  const std::string linkTarget = DownloadedGame(dir, "real.exe", 0644);
  std::filesystem::create_symlink(linkTarget, dir.file("link.exe"));
  const struct {
    const char* name;
    std::string file, folder;
    const char* verb;
    const char* parameters;
  } cases[] = {
      {"missing program", dir.file("none.exe"), dir.path(), nullptr, nullptr},
      {"not executable", dir.file("plain.txt"), dir.path(), nullptr, nullptr},
      {"unreadable", locked, dir.path(), nullptr, nullptr},
      {"linked", dir.file("link.exe"), dir.path(), nullptr, nullptr},
      {"missing folder", recorder, dir.file("gone"), nullptr, nullptr},
      {"another verb", recorder, dir.path(), "runas", nullptr},
      {"parameters", recorder, dir.path(), nullptr, "-x"},
  };
  for (const auto& c : cases) {
    SHELLEXECUTEINFOA info;
    info.lpFile = c.file.c_str();
    info.lpDirectory = c.folder.c_str();
    info.lpVerb = c.verb;
    info.lpParameters = c.parameters;
    EXPECT_FALSE(ShellExecuteExA(&info)) << c.name;
    EXPECT_LE(reinterpret_cast<std::uintptr_t>(info.hInstApp), 32u) << c.name;
    EXPECT_NE(GetLastError(), 0u) << c.name;
    EXPECT_EQ(info.hProcess, nullptr);
  }
  EXPECT_EQ(FileMode(locked), 0200u);
  EXPECT_EQ(FileMode(linkTarget), 0644u);
}

}  // namespace
