/*
 * FileLock takes an exclusive lock on a file without waiting. A second holder, even in this
 * process, is refused with EWOULDBLOCK until the first unlocks or is destroyed. Unlocking leaves
 * the file in place, and a link at the path is refused with ELOOP without creating its target.
 */
#include "platform/os/files/FileLock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

TEST(FileLock, OneHolderAtATimeAndTheFileStays) {
  testing_support::TempDir dir;
  const std::string path = dir.path() + "/x.lock";
  platform::fs::FileLock first;
  platform::fs::FileLock second;
  ASSERT_TRUE(first.TryLock(path.c_str()));
  EXPECT_FALSE(second.TryLock(path.c_str()));
  EXPECT_EQ(errno, EWOULDBLOCK);
  EXPECT_FALSE(second.Held());
  first.Unlock();
  EXPECT_TRUE(fs::exists(path));
  EXPECT_TRUE(second.TryLock(path.c_str()));
  {
    platform::fs::FileLock scoped;
    EXPECT_FALSE(scoped.TryLock(path.c_str()));
  }
  second.Unlock();
  {
    platform::fs::FileLock scoped;
    EXPECT_TRUE(scoped.TryLock(path.c_str()));
  }
  // The scoped lock's destructor released the lock, so first can take it again.
  EXPECT_TRUE(first.TryLock(path.c_str()));
}

TEST(FileLock, ALinkAtThePathIsRefused) {
  testing_support::TempDir dir;
  fs::create_symlink(dir.path() + "/elsewhere", dir.path() + "/x.lock");
  platform::fs::FileLock lock;
  EXPECT_FALSE(lock.TryLock((dir.path() + "/x.lock").c_str()));
  EXPECT_EQ(errno, ELOOP);
  EXPECT_FALSE(fs::exists(dir.path() + "/elsewhere"));
}

}  // namespace
