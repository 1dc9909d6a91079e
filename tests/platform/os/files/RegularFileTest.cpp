// Every open of a file the programs keep their data in, met with a FIFO at the file's name:
// each answers at once with a failure, never waiting for someone at the FIFO's other end, and
// the FIFO stays as it was.
#include "platform/os/files/RegularFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/os/files/FileLock.h"
#include "platform/os/files/FileSystem.h"
#include "platform/os/files/FolderHandle.h"
#include "platform/os/files/WholeFile.h"
#include "platform/os/stores/Profile.h"
#include "platform/os/stores/Registry.h"
#include "tests/support/DriveTable.h"
#include "tests/support/FifoCall.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = platform::fs;

// lstat looks at the name itself, not at what a link there points to, so this is true only while
// the entry is still the FIFO that the case made.
bool IsFifo(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

TEST(RegularFile, EveryOpenOfTheProgramsFilesRefusesAFifoAtOnce) {
  testing_support::TempDrive drive{'T'};
  // Both names refer to the same entry: fifo is its kernel path, and kAnsi names it on drive T.
  const std::string fifo = drive.file("data");
  const char* const kAnsi = "T:\\data";
  // The folder handle is opened on the drive's own path, so CreateFileIn and CopyFileIn resolve
  // "data" and "copy" inside it.
  fs::FolderHandle folder;
  ASSERT_TRUE(folder.OpenSystemPath(drive.path()));
  // Pointing XDG_CONFIG_HOME into the drive puts the registry store inside the temporary tree; its
  // parent folders must exist before mkfifo can place a FIFO at the store's path.
  testing_support::ScopedEnv config("XDG_CONFIG_HOME", drive.file("config").c_str());
  const std::string store = platform::RegistryFilePath(HKEY_CURRENT_USER);
  std::filesystem::create_directories(std::filesystem::path(store).parent_path());

  const struct {
    const char* open;
    std::string at;
    std::function<bool()> refused;  // true when the call failed as it should
  } kCases[] = {
      {"ReadWholeFile", fifo,
       [&] {
         std::string bytes;
         // Besides failing, the call must set errno to EINVAL, the same errno that
         // FolderHandle::CreateFileIn gives below.
         return !platform::ReadWholeFile(fifo, &bytes) && errno == EINVAL;
       }},
      {"ReadStoreFile", fifo,
       [&] {
         std::string bytes;
         // existed starts as true, but this case checks only that the read fails, not what the
         // flag becomes.
         bool existed = true;
         return !platform::ReadStoreFile(fifo, &bytes, &existed);
       }},
      {"OpenFile rb", fifo, [&] { return fs::OpenFile(kAnsi, "rb") == nullptr; }},
      {"OpenFile r+b", fifo, [&] { return fs::OpenFile(kAnsi, "r+b") == nullptr; }},
      {"OpenFile wb", fifo, [&] { return fs::OpenFile(kAnsi, "wb") == nullptr; }},
      {"OpenFile at", fifo, [&] { return fs::OpenFile(kAnsi, "at") == nullptr; }},
      {"CreateFileForWriting", fifo, [&] { return fs::CreateFileForWriting(kAnsi) == nullptr; }},
      {"OpenInputStream", fifo,
       [&] {
         std::ifstream in;
         return !fs::OpenInputStream(kAnsi, in);
       }},
      {"AppendToFile", fifo, [&] { return !fs::AppendToFile(kAnsi, "x"); }},
      {"CopyFileA", fifo, [&] { return !CopyFileA(kAnsi, "T:\\copy", FALSE); }},
      {"FolderHandle::CreateFileIn", fifo,
       [&] { return folder.CreateFileIn("data") == nullptr && errno == EINVAL; }},
      {"FolderHandle::CopyFileIn", fifo, [&] { return !folder.CopyFileIn(kAnsi, "copy"); }},
      {"FileLock", fifo,
       [&] {
         fs::FileLock lock;
         return !lock.TryLock(kAnsi);
       }},
      {"GetPrivateProfileStringA", fifo,
       [&] {
         char value[16];
         // A refused read falls back to the default "none", so the call returns its 4 characters.
         return GetPrivateProfileStringA("S", "k", "none", value, sizeof(value), kAnsi) == 4;
       }},
      {"WritePrivateProfileStringA", fifo,
       [&] { return !WritePrivateProfileStringA("S", "k", "v", kAnsi); }},
      {"ProfileBatch", fifo,
       [&] {
         platform::ProfileBatch batch(kAnsi);
         // The batch is opened on the FIFO first; the write inside it and the batch's End must
         // both fail.
         return !WritePrivateProfileStringA("S", "k", "v", kAnsi) && !batch.End();
       }},
      {"the registry store", store,
       [&] {
         HKEY key = nullptr;
         // Creating a key under HKEY_CURRENT_USER goes through the store file at `store`, which
         // this case has turned into a FIFO.
         return RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Morvane", 0, nullptr, 0,
                                KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS;
       }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.open);
    // Every case but the last shares one path, so whatever the previous case left is removed
    // first; otherwise mkfifo would fail because the name is taken.
    std::filesystem::remove(c.at);
    ASSERT_EQ(::mkfifo(c.at.c_str(), 0600), 0);
    bool refused = false;
    // refused is captured by reference, so the call's answer is read after ReturnsAtOnce is done
    // with it.
    EXPECT_TRUE(testing_support::ReturnsAtOnce(c.at, [&] { refused = c.refused(); }))
        << "it waited on the FIFO";
    EXPECT_TRUE(refused);
    EXPECT_TRUE(IsFifo(c.at));
    // CopyFileA and CopyFileIn both target "copy", and no case may create it, not even empty.
    EXPECT_FALSE(std::filesystem::exists(drive.file("copy")));
  }
}

// A regular file comes back blocking, and emptied when asked; what else stands at the name is
// named by errno.
TEST(RegularFile, AFileComesBackBlockingAndAnythingElseIsNamedByErrno) {
  testing_support::TempDir dir;
  testing_support::WriteFile(dir.file("file"), "content");
  // Opening for writing with O_TRUNC must empty "content", as the read after close confirms.
  const int fd = fs::OpenRegularFile(AT_FDCWD, dir.file("file").c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  // The flags passed ask for neither, yet the descriptor must come back without O_NONBLOCK and
  // with FD_CLOEXEC set.
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  ::close(fd);
  EXPECT_EQ(testing_support::ReadFile(dir.file("file")), "");

  // Each refusal returns -1, and errno names what stood there: a folder gives EISDIR, the
  // character device gives EINVAL, and a missing name gives ENOENT.
  EXPECT_EQ(fs::OpenRegularFile(AT_FDCWD, dir.path().c_str(), O_RDONLY), -1);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(fs::OpenRegularFile(AT_FDCWD, "/dev/null", O_WRONLY | O_TRUNC), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(fs::OpenRegularFile(AT_FDCWD, dir.file("none").c_str(), O_RDONLY), -1);
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
