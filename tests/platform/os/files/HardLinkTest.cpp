/*
 * Checks CreateHardLinkA, which takes the new name first and the existing one second, and
 * CopyPermissionBits, against files in a temporary folder. Inode reads a name's inode with lstat,
 * so a symbolic link is measured as itself.
 */
#include "platform/os/files/HardLink.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

ino_t Inode(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st.st_ino;
}

TEST(HardLink, SecondNameSharesTheFileAndNeverReplacesOne) {
  TempDir dir;
  WriteFile(dir.file("a"), "bytes");
  // Both names share one inode, and removing "a" leaves the bytes reachable through "b".
  ASSERT_TRUE(CreateHardLinkA(dir.file("b").c_str(), dir.file("a").c_str(), nullptr));
  EXPECT_EQ(Inode(dir.file("a")), Inode(dir.file("b")));
  fs::remove(dir.file("a"));
  EXPECT_EQ(ReadFile(dir.file("b")), "bytes");

  WriteFile(dir.file("c"), "other");
  // An existing new name is not replaced: the call fails with EEXIST and "c" keeps its bytes.
  EXPECT_FALSE(CreateHardLinkA(dir.file("c").c_str(), dir.file("b").c_str(), nullptr));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(ReadFile(dir.file("c")), "other");
  // A missing source and an empty new name both fail.
  EXPECT_FALSE(CreateHardLinkA(dir.file("d").c_str(), dir.file("missing").c_str(), nullptr));
  EXPECT_FALSE(CreateHardLinkA("", dir.file("b").c_str(), nullptr));
}

TEST(HardLink, ALinkIsLinkedItselfNotItsTarget) {
  TempDir dir;
  WriteFile(dir.file("target"), "t");
  fs::create_symlink(dir.file("target"), dir.file("link"));
  // The second name links the symlink itself, so it is a symlink too.
  ASSERT_TRUE(CreateHardLinkA(dir.file("second").c_str(), dir.file("link").c_str(), nullptr));
  EXPECT_TRUE(fs::is_symlink(dir.file("second")));
}

TEST(CopyPermissionBits, GivesTheBitsOfOneRegularFileToAnother) {
  TempDir dir;
  WriteFile(dir.file("from"), "x");
  WriteFile(dir.file("to"), "y");
  fs::permissions(dir.file("from"), fs::perms(0750));
  fs::permissions(dir.file("to"), fs::perms(0600));
  ASSERT_TRUE(platform::fs::CopyPermissionBits(dir.file("from").c_str(), dir.file("to").c_str()));
  EXPECT_EQ(fs::status(dir.file("to")).permissions(), fs::perms(0750));

  // Nothing is changed through a link, and folders are refused.
  fs::create_symlink(dir.file("to"), dir.file("link"));
  // The first copy left "to" at 0750, so it is reset to 0600 to show that the call through the
  // link changes nothing.
  fs::permissions(dir.file("to"), fs::perms(0600));
  EXPECT_FALSE(
      platform::fs::CopyPermissionBits(dir.file("from").c_str(), dir.file("link").c_str()));
  EXPECT_EQ(fs::status(dir.file("to")).permissions(), fs::perms(0600));
  // A folder as source and a missing destination are both refused.
  EXPECT_FALSE(platform::fs::CopyPermissionBits(dir.path().c_str(), dir.file("to").c_str()));
  EXPECT_FALSE(
      platform::fs::CopyPermissionBits(dir.file("from").c_str(), dir.file("none").c_str()));
}

}  // namespace
