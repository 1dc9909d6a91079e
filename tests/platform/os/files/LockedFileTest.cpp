/*
 * Checks LockedFile, which opens a record file by name inside a folder held open as a FolderHandle
 * and keeps an exclusive lock while open; Held opens that folder for a test. A second TryOpen on
 * the same file fails with EWOULDBLOCK until the holder calls Close. Writes go in place through
 * WriteAt and Truncate, and ReadAll returns the whole file up to a size limit. Whatever stands at
 * the name other than a file of its own is replaced, and the folder is reached through the held
 * handle rather than its path.
 */
#include "platform/os/files/LockedFile.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/os/files/FolderHandle.h"
#include "tests/support/DriveTable.h"
#include "tests/support/MountNamespace.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

// The folder the file is held in.
platform::fs::FolderHandle Held(const testing_support::TempDir& dir) {
  platform::fs::FolderHandle folder;
  EXPECT_TRUE(folder.OpenSystemPath(dir.path()));
  return folder;
}

TEST(LockedFile, OneHolderAtATimeWritingInPlaceSoTheLockOutlastsEveryWrite) {
  testing_support::TempDir dir;
  const platform::fs::FolderHandle folder = Held(dir);
  const std::string path = dir.file("record.txt");
  platform::fs::LockedFile first;
  platform::fs::LockedFile second;
  // TryOpen creates the file empty when nothing is at the name.
  ASSERT_TRUE(first.TryOpen(folder, "record.txt"));
  EXPECT_EQ(ReadFile(path), "");
  ASSERT_TRUE(first.WriteAt(0, "one\n"));
  ASSERT_TRUE(first.WriteAt(4, "two\n"));
  // While "first" is open the second holder is refused with EWOULDBLOCK, even within the same
  // process.
  EXPECT_FALSE(second.TryOpen(folder, "record.txt"));
  EXPECT_EQ(errno, EWOULDBLOCK);
  // Truncating "one\ntwo\n", 8 bytes, to 6 leaves "one\ntw"; ReadAll with limit 100 returns all of
  // it.
  ASSERT_TRUE(first.Truncate(6));
  std::string read;
  ASSERT_TRUE(first.ReadAll(100, &read));
  EXPECT_EQ(read, "one\ntw");
  {
    testing_support::ScopedFileFault full([](platform::fs::FileFault fault, const std::string&) {
      return fault == platform::fs::FileFault::Write;
    });
    // With writes forced to fail, WriteAt reports ENOSPC and Truncate fails as well.
    EXPECT_FALSE(first.WriteAt(6, "o\n"));
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_FALSE(first.Truncate(0));
  }
  // The failed writes keep the lock: "second" is still refused until Close.
  EXPECT_FALSE(second.TryOpen(folder, "record.txt"));
  first.Close();
  ASSERT_TRUE(second.TryOpen(folder, "record.txt"));
  // A 6-byte file over a limit of 5 fails with EFBIG and empties the output; a limit of exactly 6
  // succeeds.
  EXPECT_FALSE(second.ReadAll(5, &read));
  EXPECT_EQ(errno, EFBIG);
  EXPECT_EQ(read, "");
  ASSERT_TRUE(second.ReadAll(6, &read));
  EXPECT_EQ(read, "one\ntw");
}

// What stands at the path in place of a file of ours is replaced, never written through.
TEST(LockedFile, ALinkOrAnythingButAFileOfItsOwnIsReplaced) {
  testing_support::TempDir dir;
  const platform::fs::FolderHandle folder = Held(dir);
  const std::string outside = dir.file("user.txt");
  const struct {
    const char* label;
    // Captureless lambdas convert to this plain function pointer, each making one kind of entry at
    // the name.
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
    // The previous case's entry is removed and "outside" rewritten so each case starts fresh.
    fs::remove(at);
    c.make(outside, at);
    platform::fs::LockedFile file;
    // Each kind is replaced by a new regular file: the outside file keeps its bytes and the
    // dangling link's target is never created.
    ASSERT_TRUE(file.TryOpen(folder, "record.txt"));
    ASSERT_TRUE(file.WriteAt(0, "ours"));
    EXPECT_EQ(ReadFile(outside), "the user's");
    EXPECT_FALSE(fs::exists(outside + ".none"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at)));
    EXPECT_EQ(ReadFile(at), "ours");
  }
  fs::remove(dir.file("record.txt"));
  // A folder at the name is refused with EISDIR and left as it is.
  fs::create_directory(dir.file("record.txt"));
  platform::fs::LockedFile file;
  EXPECT_FALSE(file.TryOpen(folder, "record.txt"));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_TRUE(fs::is_directory(dir.file("record.txt")));
}

// The file is opened in the folder held, whatever stands at that folder's path since: a link
// put in its place leads nothing elsewhere. A mount point at the file's name is refused and
// stays as it is.
TEST(LockedFile, TheFileIsOpenedInTheHeldFolderNeverThroughAMountPoint) {
  testing_support::TempDir dir;
  fs::create_directories(dir.file("held"));
  fs::create_directories(dir.file("outside"));
  platform::fs::FolderHandle folder;
  ASSERT_TRUE(folder.OpenSystemPath(dir.file("held")));
  // The held folder is renamed and a link to "outside" put at its old path; the write still lands
  // in "moved".
  fs::rename(dir.file("held"), dir.file("moved"));
  fs::create_directory_symlink(dir.file("outside"), dir.file("held"));
  platform::fs::LockedFile file;
  ASSERT_TRUE(file.TryOpen(folder, "record.txt"));
  ASSERT_TRUE(file.WriteAt(0, "ours"));
  EXPECT_EQ(ReadFile(dir.file("moved/record.txt")), "ours");
  EXPECT_TRUE(fs::is_empty(dir.file("outside")));
  file.Close();

  WriteFile(dir.file("outside/user.txt"), "the user's");
  // Runs the mount check in a private mount namespace; a non-empty return is the reason the
  // namespace could not be had, and the test is skipped with it.
  const std::string skip = testing_support::RunInPrivateMountNamespace([&] {
    // Bind-mounts the user's file over "record.txt", making that name a mount point.
    ASSERT_EQ(::mount(dir.file("outside/user.txt").c_str(), dir.file("moved/record.txt").c_str(),
                      nullptr, MS_BIND, nullptr),
              0)
        << std::strerror(errno);
    // Held inside the namespace: a folder held before sees none of its mounts.
    platform::fs::FolderHandle moved;
    ASSERT_TRUE(moved.OpenSystemPath(dir.file("moved")));
    platform::fs::LockedFile mounted;
    // A mount point at the name is refused with EXDEV and the file under it is left unchanged.
    EXPECT_FALSE(mounted.TryOpen(moved, "record.txt"));
    EXPECT_EQ(errno, EXDEV);
    EXPECT_EQ(ReadFile(dir.file("moved/record.txt")), "the user's");
    ASSERT_EQ(::umount(dir.file("moved/record.txt").c_str()), 0) << std::strerror(errno);
  });
  if (!skip.empty()) GTEST_SKIP() << skip;
  // Once the namespace is gone the user's file still holds its bytes.
  EXPECT_EQ(ReadFile(dir.file("outside/user.txt")), "the user's");
}

}  // namespace
