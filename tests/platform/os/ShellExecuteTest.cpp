// The shell's execute starts a program without arguments in the given working folder.
#include "platform/os/ShellExecute.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/os/CodePage.h"
#include "platform/os/FileSystem.h"
#include "tests/support/DriveTable.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;

// Runs a real copy of the recorder from a folder whose name is not ASCII.
TEST(ShellExecute, StartsTheProgramWithoutArgumentsInTheWorkingFolder) {
  TempDir dir;
  // E: maps to the temporary folder, so the drive-letter paths below resolve inside it.
  testing_support::ScopedDriveTable drives({{'C', "/"}, {'E', dir.path()}});
  // The kernel holds the folder's name in UTF-8, the installer in ANSI.
  const std::string folder = dir.file(platform::AnsiToUtf8("Morvane 游戏"));
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(MORVANE_ARGUMENT_RECORDER, folder + "/Playgate.exe");
  // The recorder writes its argument count and working folder to this file, which it finds through
  // the environment it inherits.
  testing_support::ScopedEnv out("RECORDER_OUT", dir.file("note").c_str());

  SHELLEXECUTEINFOA info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = "E:\\Morvane 游戏/Playgate.exe";  // ANSI, as the installer holds it
  info.lpDirectory = "E:\\Morvane 游戏";
  info.nShow = SW_SHOWMAXIMIZED;
  ASSERT_TRUE(ShellExecuteExA(&info));
  // A hInstApp above 32 is the shell's success convention.
  EXPECT_GT(reinterpret_cast<std::uintptr_t>(info.hInstApp), 32u);
  ASSERT_NE(info.hProcess, nullptr);
  ASSERT_EQ(WaitForSingleObject(info.hProcess, 30000), WAIT_OBJECT_0);
  CloseHandle(info.hProcess);
  // The backslashed ANSI directory comes back as the UTF-8 folder created above, and no argument
  // was passed.
  EXPECT_EQ(ReadFile(dir.file("note")), "args 0\ncwd " + folder + "\n");
}

TEST(ShellExecute, WhatCannotBeStartedIsRefused) {
  TempDir dir;
  testing_support::WriteFile(dir.file("plain.txt"), "not a program");
  const std::string recorder = MORVANE_ARGUMENT_RECORDER;
  const struct {
    const char* name;
    std::string file, folder;
    const char* verb;
    const char* parameters;
  } cases[] = {
      {"missing program", dir.file("none.exe"), dir.path(), nullptr, nullptr},
      {"not executable", dir.file("plain.txt"), dir.path(), nullptr, nullptr},
      {"missing folder", recorder, dir.file("gone"), nullptr, nullptr},
      {"another verb", recorder, dir.path(), "runas", nullptr},
      {"parameters", recorder, dir.path(), nullptr, "-x"},
  };
  // Each case must fail the same way: FALSE, hInstApp at most 32, a last error set and no process
  // handle; another verb and any parameters are refused, just like missing or non-executable
  // files.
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
}

}  // namespace
