#include "platform/os/files/LockedFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "tests/support/DriveTable.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

TEST(LockedFile, OneHolderAtATimeWritingInPlaceSoTheLockOutlastsEveryWrite) {
  testing_support::TempDir dir;
  const std::string path = dir.file("record.txt");
  platform::fs::LockedFile first;
  platform::fs::LockedFile second;
  ASSERT_TRUE(first.TryOpen(path.c_str()));
  EXPECT_EQ(ReadFile(path), "");
  ASSERT_TRUE(first.WriteAt(0, "one\n"));
  ASSERT_TRUE(first.WriteAt(4, "two\n"));
  EXPECT_FALSE(second.TryOpen(path.c_str()));
  EXPECT_EQ(errno, EWOULDBLOCK);
  ASSERT_TRUE(first.Truncate(6));
  std::string read;
  ASSERT_TRUE(first.ReadAll(100, &read));
  EXPECT_EQ(read, "one\ntw");
  {
    testing_support::ScopedFileFault full([](platform::fs::FileFault fault, const std::string&) {
      return fault == platform::fs::FileFault::Write;
    });
    EXPECT_FALSE(first.WriteAt(6, "o\n"));
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_FALSE(first.Truncate(0));
  }
  EXPECT_FALSE(second.TryOpen(path.c_str()));
  first.Close();
  ASSERT_TRUE(second.TryOpen(path.c_str()));
  EXPECT_FALSE(second.ReadAll(5, &read));
  EXPECT_EQ(errno, EFBIG);
  EXPECT_EQ(read, "");
  ASSERT_TRUE(second.ReadAll(6, &read));
  EXPECT_EQ(read, "one\ntw");
}

// What stands at the path in place of a file of ours is replaced, never written through.
TEST(LockedFile, ALinkOrAnythingButAFileOfItsOwnIsReplaced) {
  testing_support::TempDir dir;
  const std::string outside = dir.file("user.txt");
  const struct {
    const char* label;
    void (*make)(const std::string& outside, const std::string& at);
  } kCases[] = {
      {"a link to a file",
       [](const std::string& o, const std::string& at) {
         ASSERT_EQ(::symlink(o.c_str(), at.c_str()), 0);
       }},
      {"a dangling link",
       [](const std::string& o, const std::string& at) {
         ASSERT_EQ(::symlink((o + ".none").c_str(), at.c_str()), 0);
       }},
      {"another name of a file",
       [](const std::string& o, const std::string& at) {
         ASSERT_EQ(::link(o.c_str(), at.c_str()), 0);
       }},
      {"a FIFO",
       [](const std::string&, const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    WriteFile(outside, "the user's");
    const std::string at = dir.file("record.txt");
    fs::remove(at);
    c.make(outside, at);
    platform::fs::LockedFile file;
    ASSERT_TRUE(file.TryOpen(at.c_str()));
    ASSERT_TRUE(file.WriteAt(0, "ours"));
    EXPECT_EQ(ReadFile(outside), "the user's");
    EXPECT_FALSE(fs::exists(outside + ".none"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at)));
    EXPECT_EQ(ReadFile(at), "ours");
  }
  fs::remove(dir.file("record.txt"));
  fs::create_directory(dir.file("record.txt"));
  platform::fs::LockedFile file;
  EXPECT_FALSE(file.TryOpen(dir.file("record.txt").c_str()));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_TRUE(fs::is_directory(dir.file("record.txt")));
}

}  // namespace
