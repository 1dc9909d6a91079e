/*
 * Checks two start-up helpers: OwnProgramPath splits the executable's path, forced through
 * platform::SetModuleFilePath, into folder and name, and OpenProgramTempFolder opens
 * Temp/~vesk.tmp under the data home through a folder handle. The path cases cover multibyte
 * encodings byte by byte; the folder cases place links or files in the way and check both the
 * answer and the single error line.
 */
#include "Common/startup/ProgramStartup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/process/Module.h"
#include "tests/support/CaptureLog.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

// what labels a failing case; folder comes back with '/' separators and no trailing one.
struct PathCase {
  const char* what;
  std::string path;
  std::string folder;
  std::string name;
};

// "嘰" is 87 5C in GBK: its trail byte is the backslash's. "游" in UTF-8 is E6 B8 B8, whose
// last byte a GBK reader would take for a lead byte.
const PathCase kPathCases[] = {
    {"ASCII", "D:\\Games\\Outfitter_7788.exe", "D:/Games", "Outfitter_7788.exe"},
    {"GBK with a 0x5C trail byte", "D:\\\x87\x5C\\Outfitter_\x87\x5C.exe", "D:/\x87\x5C",
     "Outfitter_\x87\x5C.exe"},
    {"UTF-8", "/home/u/\xE6\xB8\xB8/Outfitter.exe", "/home/u/\xE6\xB8\xB8", "Outfitter.exe"},
    {"no separator", "Outfitter.exe", "", ""},
};

// A 0x5C byte that trails a GBK lead byte is neither a split point nor turned into '/'; a path
// with no separator at all gives an empty folder and an empty name.
TEST(ProgramStartup, TheOwnPathSplitsAtItsLastSeparatorOnly) {
  for (const PathCase& c : kPathCases) {
    platform::SetModuleFilePath(c.path);
    const ProgramPath own = OwnProgramPath();
    EXPECT_EQ(own.folder.c_str(), c.folder) << c.what;
    EXPECT_EQ(own.name.c_str(), c.name) << c.what;
  }
  // Cleared so later tests see no forced path.
  platform::SetModuleFilePath("");
}

// The temporary folder is made where it is missing; the data home may be a link, the folders
// below it never: nothing is written through one.
TEST(ProgramStartup, TheTemporaryFolderIsMadeAndNeverReachedThroughALink) {
  namespace fs = std::filesystem;
  testing_support::TempDir home;
  testing_support::TempDir elsewhere;
  testing_support::ScopedEnv homeEnv("HOME", home.path().c_str());
  // Unset so the data home falls back to HOME/.local/share.
  testing_support::ScopedEnv dataEnv("XDG_DATA_HOME", nullptr);
  const std::string data = home.file(".local/share");
  const struct {
    const char* label;
    std::function<void()> arrange;
    bool opened;
    std::string logged;  // what the error line holds
  } kCases[] = {
      {"no data home yet", [] {}, true, ""},  // made the user's alone
      {"the data home is a link",
       [&] {
         fs::create_directories(home.file(".local"));
         fs::create_directory_symlink(elsewhere.path(), data);
       },
       true, ""},
      {"Temp is a link",
       [&] {
         fs::create_directories(data);
         fs::create_directory_symlink(elsewhere.path(), data + "/Temp");
       },
       false, "跳过链接: " + data + "/Temp"},
      {"~vesk.tmp is a link",
       [&] {
         fs::create_directories(data + "/Temp");
         fs::create_directory_symlink(elsewhere.path(), data + "/Temp/~vesk.tmp");
       },
       false, "跳过链接: " + data + "/Temp/~vesk.tmp"},
      {"~vesk.tmp is a file",
       [&] {
         fs::create_directories(data + "/Temp");
         testing_support::WriteFile(data + "/Temp/~vesk.tmp", "someone's");
       },
       false, "打开目录失败: " + data + "/Temp/~vesk.tmp"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    // Each case starts with no .local and an empty link target.
    fs::remove_all(home.file(".local"));
    for (const auto& entry : fs::directory_iterator(elsewhere.path())) fs::remove_all(entry);
    c.arrange();
    testing_support::CapturedLogs logs;
    platform::fs::FolderHandle folder;
    EXPECT_EQ(OpenProgramTempFolder(&folder), c.opened);
    if (c.opened) {
      // The handle writes inside the opened folder, and the file is then found under the real
      // path.
      EXPECT_TRUE(folder.WriteFileIn("probe", "x", 0644));
      EXPECT_EQ(testing_support::ReadFile(data + "/Temp/~vesk.tmp/probe"), "x");
      EXPECT_TRUE(logs.errors().empty());
      // A data home made by the call gets no group or other permission bits; one that is a link is
      // not checked.
      if (!fs::is_symlink(data)) {
        EXPECT_EQ(testing_support::FileMode(data) & 077, 0u);
      }
    } else {
      ASSERT_EQ(logs.errors().size(), 1u);
      EXPECT_NE(logs.errors()[0].find(c.logged), std::string::npos) << logs.errors()[0];
      // Nothing was written through a link into its target.
      EXPECT_TRUE(fs::is_empty(elsewhere.path()));
    }
  }
}

}  // namespace
