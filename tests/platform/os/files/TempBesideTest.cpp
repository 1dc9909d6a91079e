// Files replaced whole through a temporary beside them: the temporaries a killed writer left go
// with the next write of the same file, and a writer still at work keeps its own.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/files/FileSystem.h"
#include "platform/os/files/WholeFile.h"
#include "platform/os/stores/Profile.h"
#include "platform/os/stores/Registry.h"
#include "tests/support/DriveTable.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::ReadFile;
using testing_support::WriteFile;

// The names in a folder that start with the prefix, sorted.
std::vector<std::string> Starting(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename();
    // rfind starting at position 0 can only match at the very start, so this is a starts-with
    // test.
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(TempBeside, TheNextWriteOfAFileRemovesTheTemporariesItsKilledWritersLeft) {
  testing_support::TempDir dir;
  testing_support::ScopedDriveTable drives({{'T', dir.path()}});
  testing_support::ScopedEnv config("XDG_CONFIG_HOME", dir.file("config").c_str());
  WriteFile(dir.file("source.bin"), "program bytes");
  const struct {
    const char* label;
    std::string file;  // kernel path
    const char* suffix;
    std::function<bool()> write;
  } kCases[] = {
      {"an atomic write", dir.file("OptSet.ini"), "._tmp_",
       [] { return platform::fs::WriteFileAtomically("T:\\OptSet.ini", "x", 0644); }},
      {"a copy", dir.file("Korvix_u.exe"), "._tmp_",
       [] { return CopyFileA("T:\\source.bin", "T:\\Korvix_u.exe", FALSE) != FALSE; }},
      {"a settings file", dir.file("optSetTemp.ini"), ".tmp-",
       [] {
         static int round = 0;  // an unchanged file is not written again
         // round survives between calls: the first write stores "1" and the second stores "2", so
         // the second call really rewrites the file.
         const std::string value = std::to_string(++round);
         return WritePrivateProfileStringA("S", "k", value.c_str(), "T:\\optSetTemp.ini") != FALSE;
       }},
      {"the registry store", dir.file("config/Morvane/registry/HKEY_CURRENT_USER.reg"), ".tmp-",
       [] {
         // The key is created and given a value so that the store file under XDG_CONFIG_HOME is
         // written through its own temporary.
         HKEY key = nullptr;
         if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\T", 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &key, nullptr) != ERROR_SUCCESS)
           return false;
         // The length 2 counts the NUL after "x".
         const bool set = RegSetValueExA(key, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"),
                                         2) == ERROR_SUCCESS;
         RegCloseKey(key);
         return set;
       }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(c.write());  // the folder exists from now on
    const std::string folder = std::filesystem::path(c.file).parent_path();
    const std::string name = std::filesystem::path(c.file).filename();
    // For example, "OptSet.ini" with "._tmp_" gives the prefix "OptSet.ini._tmp_".
    const std::string prefix = name + c.suffix;
    WriteFile(c.file + c.suffix + "Ab3dE9", std::string(4096, 'k'));  // killed mid-write
    // This name starts with the prefix too, but the expectation below keeps it, so a leading
    // prefix alone does not get a file removed.
    WriteFile(c.file + c.suffix + "zz9", "not a temporary of this writer");
    // This is a leftover from another file with the same suffix and tail; the write of c.file must
    // not touch it.
    WriteFile(folder + "/other.dat" + c.suffix + "Ab3dE9", "another file's");
    // A link named like a temporary must stay, and source.bin must still read "program bytes", so
    // the cleanup neither removes the link nor writes through it.
    std::filesystem::create_symlink(dir.file("source.bin"), c.file + c.suffix + "LnK123");
    ASSERT_TRUE(c.write());
    // Of the four planted names, only the killed writer's "Ab3dE9" is gone.
    EXPECT_EQ(Starting(folder, prefix),
              (std::vector<std::string>{prefix + "LnK123", prefix + "zz9"}));
    EXPECT_EQ(ReadFile(folder + "/other.dat" + c.suffix + "Ab3dE9"), "another file's");
    EXPECT_EQ(ReadFile(dir.file("source.bin")), "program bytes");
  }
}

// A writer held half-way (in a process of its own, by its fault hook) keeps its temporary while
// another writes the same file; each write lands whole.
TEST(TempBeside, AWriterStillAtWorkKeepsItsTemporary) {
  testing_support::TempDir dir;
  const std::string file = dir.file("OptSet.ini");
  // held carries one byte from the child when it reaches the write; release carries one byte back
  // to let it go on.
  int held[2], release[2];
  ASSERT_EQ(::pipe(held), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    // The hook is set only in the child. On the Write fault for this file it reports on held, then
    // blocks on release, exiting with 3 if either pipe call fails; it returns false in every case.
    platform::fs::SetFileFaultHook([&](platform::fs::FileFault fault, const std::string& path) {
      if (fault == platform::fs::FileFault::Write && path == file) {
        char c = 'h';
        if (::write(held[1], &c, 1) != 1 || ::read(release[0], &c, 1) != 1) ::_exit(3);
      }
      return false;
    });
    ::_exit(platform::fs::WriteFileAtomically(file.c_str(), "the held writer's", 0644) ? 0 : 1);
  }
  char c = 0;
  // Once this byte arrives, the child is held inside its write and its temporary already exists.
  ASSERT_EQ(::read(held[0], &c, 1), 1);
  const std::vector<std::string> temporary = Starting(dir.path(), "OptSet.ini._tmp_");
  ASSERT_EQ(temporary.size(), 1u);

  EXPECT_TRUE(platform::fs::WriteFileAtomically(file.c_str(), "another writer's", 0644));
  // The second writer's cleanup must leave the held writer's temporary exactly as it was.
  EXPECT_EQ(Starting(dir.path(), "OptSet.ini._tmp_"), temporary);
  EXPECT_EQ(ReadFile(file), "another writer's");

  ASSERT_EQ(::write(release[1], &c, 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The held writer finishes last, so its content replaces the other writer's.
  EXPECT_EQ(ReadFile(file), "the held writer's");
  EXPECT_EQ(Starting(dir.path(), "OptSet.ini._tmp_"), std::vector<std::string>{});
  for (int fd : {held[0], held[1], release[0], release[1]}) ::close(fd);
}

// Many writers of one file at once: none takes another's temporary for abandoned.
TEST(TempBeside, WritersOfOneFileAtOnceAllSucceed) {
  testing_support::TempDir dir;
  const std::string file = dir.file("settings.ini");
  std::vector<std::thread> writers;
  // Each thread increments only its own slot, so the counts need no lock.
  std::vector<int> failures(4, 0);
  for (int w = 0; w < 4; ++w)
    writers.emplace_back([&, w] {
      for (int i = 0; i < 100; ++i)
        if (!platform::fs::WriteFileAtomically(file.c_str(), "writer " + std::to_string(w), 0644))
          ++failures[w];
    });
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
  // After 400 writes in all, no temporary may remain.
  EXPECT_EQ(Starting(dir.path(), "settings.ini._tmp_"), std::vector<std::string>{});
}

}  // namespace
