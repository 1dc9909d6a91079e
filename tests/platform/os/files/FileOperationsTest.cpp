/*
 * Exercises the Windows-style file calls (DeleteFileA, MoveFileA and MoveFileExA, CopyFileA,
 * Get/SetFileAttributesA, GetModuleFileNameA) and the platform::fs helpers against real files in a
 * temporary folder that most tests reach as drive T:. Each test sets files up with the support
 * helpers, drives one call through a drive-letter path, then checks the disk directly with POSIX
 * or std::filesystem. Errors are read through GetLastError and compared with errno codes cast to
 * DWORD. ScopedFileFault installs a predicate that forces chosen operations to fail while it
 * lives, so failure paths can be reached on demand.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/files/FileSystem.h"
#include "platform/os/process/Module.h"
#include "tests/support/DriveTable.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

using namespace testing_support;
namespace fs = platform::fs;
using platform::fs::FileFault;

// Names of the files in a folder, to see that no temporary file is left.
std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  // directory_iterator yields entries in no set order, so the names are sorted before being
  // compared with a sorted expected list.
  std::sort(names.begin(), names.end());
  return names;
}

// Fixture giving each test a fresh folder reachable as drive T:, so "T:\\run" and at("run") name
// the same file.
class FileOperations : public ::testing::Test {
 protected:
  // System path of a name inside the fixture folder, used to set up and inspect the files behind
  // the drive-letter calls.
  std::string at(const std::string& name) const { return dir_.file(name); }

  TempDrive dir_{'T'};
};

// Shell links live in the desktop, programs-menu and autostart folders; a game file named
// "readme.lnk" anywhere else is that file.
TEST_F(FileOperations, ShellLinkNamesMapToDesktopEntriesInTheShortcutFoldersOnly) {
  // HOME points at the temporary folder and both XDG variables are unset, so the shortcut folders
  // are looked for under it as Desktop, .config/autostart and .local/share/applications, as the
  // cases below expect.
  ScopedEnv home("HOME", dir_.path().c_str());
  ScopedEnv config("XDG_CONFIG_HOME", nullptr);
  ScopedEnv data("XDG_DATA_HOME", nullptr);
  const struct {
    const char* ansi;
    const char* system;
  } cases[] = {
      {"T:\\Desktop\\Morvane.lnk", "/Desktop/Morvane.desktop"},
      {"T:/.config/autostart/Morvane.LNK", "/.config/autostart/Morvane.desktop"},
      {"T:/.local/share/applications/Game/Morvane.lnk",
       "/.local/share/applications/Game/Morvane.desktop"},
      {"T:/Desktop/a.lnk/b.txt", "/Desktop/a.lnk/b.txt"},
      {"T:/Desktop/a.lnkx", "/Desktop/a.lnkx"},
      {"T:/Desktop/alnk", "/Desktop/alnk"},
      {"T:\\Game\\readme.lnk", "/Game/readme.lnk"},
      {"T:/Desktop.lnk", "/Desktop.lnk"},
      {"T:/Desktopx/a.lnk", "/Desktopx/a.lnk"},
  };
  // From the cases: only a last component ending in ".lnk", in any letter case, inside one of the
  // three folders becomes ".desktop"; "a.lnk/b.txt", "a.lnkx", "alnk", "Desktop.lnk" and
  // "Desktopx/a.lnk" keep their names.
  for (const auto& c : cases) {
    std::string sys;
    ASSERT_TRUE(fs::ToSystemPath(c.ansi, &sys));
    EXPECT_EQ(sys, dir_.path() + c.system) << c.ansi;
  }
  std::filesystem::create_directories(at("Desktop"));
  WriteFile(at("Desktop/Morvane.desktop"), "[Desktop Entry]\n");
  // The ".lnk" name reaches the ".desktop" file on disk, both for Exists and for DeleteFileA.
  EXPECT_TRUE(fs::Exists("T:\\Desktop\\Morvane.lnk"));
  EXPECT_TRUE(DeleteFileA("T:\\Desktop\\Morvane.lnk"));
  EXPECT_FALSE(PathPresent(at("Desktop/Morvane.desktop")));
  // Outside the shortcut folders the ".lnk" file itself is what gets deleted.
  WriteFile(at("readme.lnk"), "text");
  EXPECT_TRUE(DeleteFileA("T:\\readme.lnk"));
  EXPECT_FALSE(PathPresent(at("readme.lnk")));
}

// A folder of a ".lnk" name in a shortcut folder (an install folder on the desktop) is made and
// reached under that name, with all it holds; a shortcut's file still maps, beside it or in it.
TEST_F(FileOperations, AFolderOfAShellLinkNameKeepsItsName) {
  ScopedEnv home("HOME", dir_.path().c_str());
  ScopedEnv config("XDG_CONFIG_HOME", nullptr);
  ScopedEnv data("XDG_DATA_HOME", nullptr);
  std::filesystem::create_directories(at("Desktop"));
  // A folder made under a ".lnk" name in Desktop keeps that name on disk rather than becoming
  // ".desktop", and later lookups see it as a folder.
  ASSERT_TRUE(fs::MakeDirectory("T:\\Desktop\\Game.lnk"));
  EXPECT_TRUE(std::filesystem::is_directory(at("Desktop/Game.lnk")));
  EXPECT_TRUE(fs::IsDirectory("T:\\Desktop\\Game.lnk"));
  std::string sys;
  // Once a folder of that name exists, ToSystemPath maps to it instead of to a ".desktop" name.
  ASSERT_TRUE(fs::ToSystemPath("T:/Desktop/Game.lnk", &sys));
  EXPECT_EQ(sys, at("Desktop/Game.lnk"));
  ASSERT_TRUE(fs::WriteFileAtomically("T:\\Desktop\\Game.lnk\\Playgate.exe", "x", 0755));
  // Inside the "Game.lnk" folder a ".lnk" file still maps to ".desktop", as does one beside the
  // folder in Desktop; the two listings check both.
  ASSERT_TRUE(fs::WriteFileAtomically("T:\\Desktop\\Game.lnk\\Morvane.lnk", "x", 0644));
  ASSERT_TRUE(fs::WriteFileAtomically("T:\\Desktop\\Morvane.lnk", "x", 0644));
  EXPECT_EQ(Listing(at("Desktop")), (std::vector<std::string>{"Game.lnk", "Morvane.desktop"}));
  EXPECT_EQ(Listing(at("Desktop/Game.lnk")),
            (std::vector<std::string>{"Morvane.desktop", "Playgate.exe"}));
}

TEST_F(FileOperations, ReadOnlyIsTheOwnerWriteBitAndClearingKeepsExecuteBits) {
  WriteFile(at("run"), "x");
  ::chmod(at("run").c_str(), 0755);
  // A 0755 file reports FILE_ATTRIBUTE_NORMAL. Setting READONLY clears only the owner write bit,
  // 0755 & ~0200 = 0555, while HIDDEN leaves the mode alone yet comes back from
  // GetFileAttributesA.
  EXPECT_EQ(GetFileAttributesA("T:\\run"), FILE_ATTRIBUTE_NORMAL);
  ASSERT_TRUE(SetFileAttributesA("T:\\run", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(FileMode(at("run")), 0555u);
  EXPECT_EQ(GetFileAttributesA("T:\\run"), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  // Clearing READONLY gives the owner write bit back, 0555 | 0200 = 0755, so the execute bits set
  // before survive the round trip.
  ASSERT_TRUE(SetFileAttributesA("T:\\run", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(FileMode(at("run")), 0755u);
  EXPECT_EQ(GetFileAttributesA("T:\\run"), FILE_ATTRIBUTE_NORMAL);

  // The drive root is reported as a plain directory.
  EXPECT_EQ(GetFileAttributesA("T:\\"), FILE_ATTRIBUTE_DIRECTORY);
  // errno is cleared first so the ENOENT read back can only come from this call.
  errno = 0;
  EXPECT_EQ(GetFileAttributesA("T:\\none"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ENOENT));
  EXPECT_FALSE(SetFileAttributesA("T:\\none", FILE_ATTRIBUTE_NORMAL));
}

TEST_F(FileOperations, LinksAreNeverChmodded) {
  WriteFile(at("target"), "x");
  ::chmod(at("target").c_str(), 0644);
  ASSERT_EQ(::symlink(at("target").c_str(), at("link").c_str()), 0);
  // A symbolic link reports FILE_ATTRIBUTE_REPARSE_POINT; setting READONLY on it succeeds, yet its
  // target keeps 0644.
  EXPECT_TRUE(GetFileAttributesA("T:\\link") & FILE_ATTRIBUTE_REPARSE_POINT);
  EXPECT_TRUE(SetFileAttributesA("T:\\link", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(FileMode(at("target")), 0644u);
}

TEST_F(FileOperations, DeleteRemovesFilesAndLinksOnly) {
  WriteFile(at("f"), "x");
  WriteFile(at("target"), "x");
  ASSERT_EQ(::symlink(at("target").c_str(), at("link").c_str()), 0);
  std::filesystem::create_directory(at("dir"));
  // Mode 0444 makes this a read-only file, which DeleteFileA is expected to refuse below with
  // EACCES, as it does a folder.
  WriteFile(at("ro"), "x");
  ::chmod(at("ro").c_str(), 0444);

  EXPECT_TRUE(DeleteFileA("T:\\f"));
  EXPECT_FALSE(PathPresent(at("f")));
  // Deleting a link removes the link and leaves its target.
  EXPECT_TRUE(DeleteFileA("T:\\link"));
  EXPECT_FALSE(PathPresent(at("link")));
  EXPECT_TRUE(PathPresent(at("target")));

  const struct {
    const char* path;
    int error;
  } refused[] = {{"T:\\dir", EACCES},
                 {"T:\\ro", EACCES},
                 {"T:\\none", ENOENT},
                 {"Q:\\target", ENOENT},
                 {"", ENOENT}};
  // Folders and read-only files fail with EACCES; a missing name, the unmapped drive Q: and an
  // empty path fail with ENOENT; errno is cleared before each so the code read is the call's own.
  for (const auto& c : refused) {
    errno = 0;
    EXPECT_FALSE(DeleteFileA(c.path)) << c.path;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error)) << c.path;
  }
  EXPECT_TRUE(PathPresent(at("dir")));
  EXPECT_TRUE(PathPresent(at("ro")));

  // While the guard lives every Delete operation is forced to fail, so the call reports EACCES and
  // the target stays.
  ScopedFileFault fault([](FileFault f, const std::string&) { return f == FileFault::Delete; });
  EXPECT_FALSE(DeleteFileA("T:\\target"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(EACCES));
  EXPECT_TRUE(PathPresent(at("target")));
}

TEST_F(FileOperations, MoveRenamesAndRefusesAnExistingTargetUnlessAsked) {
  WriteFile(at("a"), "first");
  WriteFile(at("b"), "second");
  // MoveFileA does not overwrite: an existing target gives EEXIST, and MOVEFILE_REPLACE_EXISTING
  // is what lets "a" replace "b".
  EXPECT_FALSE(MoveFileA("T:\\a", "T:\\b"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(EEXIST));
  EXPECT_TRUE(MoveFileExA("T:\\a", "T:\\b", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(ReadFile(at("b")), "first");
  EXPECT_FALSE(PathPresent(at("a")));
  EXPECT_TRUE(MoveFileA("T:\\b", "T:\\c"));
  EXPECT_EQ(ReadFile(at("c")), "first");
  EXPECT_FALSE(MoveFileA("T:\\none", "T:\\d"));

  // A relative link is moved as a link, not followed to "c".
  ASSERT_EQ(::symlink("c", at("link").c_str()), 0);
  EXPECT_TRUE(MoveFileA("T:\\link", "T:\\moved"));
  EXPECT_TRUE(std::filesystem::is_symlink(at("moved")));

  // A forced Rename failure makes the move fail and leaves the source in place.
  ScopedFileFault fault([](FileFault f, const std::string&) { return f == FileFault::Rename; });
  EXPECT_FALSE(MoveFileA("T:\\c", "T:\\e"));
  EXPECT_TRUE(PathPresent(at("c")));
}

TEST_F(FileOperations, MoveAcrossFileSystemsCopiesAndDeletes) {
  // Needs a folder on a different device: /dev/shm is used when its st_dev differs from the
  // temporary folder's, and the test is skipped otherwise.
  std::string other = "/dev/shm/morvane-move-" + std::to_string(::getpid());
  struct stat here, there;
  if (::stat("/dev/shm", &there) != 0 || ::stat(dir_.path().c_str(), &here) != 0 ||
      here.st_dev == there.st_dev || ::mkdir(other.c_str(), 0700) != 0)
    GTEST_SKIP() << "no second file system";
  // Drive S: maps to the other file system so both ends of each move can be named by drive letter.
  ScopedDriveTable drives({{'T', dir_.path()}, {'S', other}});
  WriteFile(at("a"), "payload");
  ::chmod(at("a").c_str(), 0751);
  ASSERT_EQ(::symlink("a", at("link").c_str()), 0);
  // Between file systems the move carries the bytes and mode 0751, recreates the link as a link,
  // then removes both sources.
  EXPECT_TRUE(MoveFileA("T:\\a", "S:\\a"));
  EXPECT_TRUE(MoveFileA("T:\\link", "S:\\link"));
  EXPECT_EQ(ReadFile(other + "/a"), "payload");
  EXPECT_EQ(FileMode(other + "/a"), 0751u);
  EXPECT_TRUE(std::filesystem::is_symlink(other + "/link"));
  EXPECT_FALSE(PathPresent(at("a")));
  EXPECT_FALSE(PathPresent(at("link")));
  // With flags 0, so without MOVEFILE_COPY_ALLOWED, the move between file systems is refused.
  EXPECT_FALSE(MoveFileExA("S:\\a", "T:\\a", 0));  // no copy allowed
  std::filesystem::remove_all(other);
}

TEST_F(FileOperations, CopyKeepsBytesModeAndTimeThroughATemporaryFile) {
  // The source gets mode 0750 and a modification time of 1200000000 seconds; times[0] is the
  // access time and times[1] the modification time.
  WriteFile(at("src"), std::string(300000, 'z'));
  ::chmod(at("src").c_str(), 0750);
  const struct timespec times[2] = {{1000000000, 0}, {1200000000, 0}};
  ::utimensat(AT_FDCWD, at("src").c_str(), times, 0);
  WriteFile(at("dst"), "old");
  // Overwriting "dst" copies bytes, mode and modification time, and the listing shows only the two
  // names, so no temporary file remains.
  EXPECT_TRUE(CopyFileA("T:\\src", "T:\\dst", FALSE));
  EXPECT_EQ(ReadFile(at("dst")), std::string(300000, 'z'));
  EXPECT_EQ(FileMode(at("dst")), 0750u);
  struct stat st {};
  ::stat(at("dst").c_str(), &st);
  EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
  EXPECT_EQ(Listing(dir_.path()), (std::vector<std::string>{"dst", "src"}));
}

TEST_F(FileOperations, CopyRefusesItselfReadOnlyTargetsAndExistingOnesWhenAsked) {
  WriteFile(at("src"), "data");
  ASSERT_EQ(::link(at("src").c_str(), at("hard").c_str()), 0);
  WriteFile(at("ro"), "keep");
  ::chmod(at("ro").c_str(), 0444);
  std::filesystem::create_directory(at("dir"));
  const struct {
    const char* target;
    BOOL fail_if_exists;
    int error;
  } refused[] = {{"T:\\src", FALSE, EINVAL},    {"T:/src", FALSE, EINVAL},
                 {"T:\\hard", FALSE, EINVAL},   {"T:\\ro", FALSE, EACCES},
                 {"T:\\dir", FALSE, EACCES},    {"T:\\ro", TRUE, EEXIST},
                 {"T:\\none\\x", FALSE, ENOENT}};
  // Copying onto the source fails with EINVAL however the target is spelled, with "/" or through
  // "hard", which shares its inode; a read-only file or a folder target gives EACCES, the same
  // read-only target with fail_if_exists TRUE gives EEXIST instead, and a missing parent gives
  // ENOENT.
  for (const auto& c : refused) {
    errno = 0;
    EXPECT_FALSE(CopyFileA("T:\\src", c.target, c.fail_if_exists)) << c.target;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error)) << c.target;
  }
  EXPECT_EQ(ReadFile(at("src")), "data");
  EXPECT_EQ(ReadFile(at("ro")), "keep");
  // A missing source and a folder source both fail.
  EXPECT_FALSE(CopyFileA("T:\\none", "T:\\x", FALSE));
  EXPECT_FALSE(CopyFileA("T:\\dir", "T:\\x", FALSE));
}

TEST_F(FileOperations, CopyOverALinkReplacesTheLinkNotItsTarget) {
  WriteFile(at("src"), "new");
  WriteFile(at("victim"), "keep");
  ASSERT_EQ(::symlink(at("victim").c_str(), at("link").c_str()), 0);
  // A link at the target is replaced by a regular file; "victim", where it pointed, keeps its
  // bytes.
  EXPECT_TRUE(CopyFileA("T:\\src", "T:\\link", FALSE));
  EXPECT_FALSE(std::filesystem::is_symlink(at("link")));
  EXPECT_EQ(ReadFile(at("link")), "new");
  EXPECT_EQ(ReadFile(at("victim")), "keep");
}

TEST_F(FileOperations, AFailedWriteLeavesTheOldTargetAndNoTemporaryFile) {
  WriteFile(at("src"), "new bytes");
  WriteFile(at("dst"), "old");
  // Only writes to paths ending in "/dst" fail, so reads of "src" go on working.
  ScopedFileFault fault([](FileFault f, const std::string& p) {
    return f == FileFault::Write && p.ends_with("/dst");
  });
  EXPECT_FALSE(CopyFileA("T:\\src", "T:\\dst", FALSE));
  EXPECT_FALSE(fs::WriteFileAtomically("T:\\dst", "x", 0644));
  EXPECT_EQ(ReadFile(at("dst")), "old");
  // Both failed writes leave the old bytes and no stray file beside the two names.
  EXPECT_EQ(Listing(dir_.path()), (std::vector<std::string>{"dst", "src"}));

  // Both openers succeed and truncate "dst"; with writes failing, either fwrite falls short or
  // fclose reports the buffered write's failure, so the two never both succeed.
  for (std::FILE* f : {fs::OpenFile("T:\\dst", "wb"), fs::CreateFileForWriting("T:\\dst")}) {
    ASSERT_NE(f, nullptr);
    const bool written = std::fwrite("abc", 1, 3, f) == 3;
    EXPECT_FALSE(std::fclose(f) == 0 && written);
  }
  EXPECT_EQ(ReadFile(at("dst")), "");  // created, then every write fails
}

TEST_F(FileOperations, AtomicWriteReplacesTheWholeFileWithTheGivenMode) {
  WriteFile(at("entry"), "a much longer old content");
  // The 3 new bytes replace a 25-byte file with no old tail left, and mode 0640 is applied.
  ASSERT_TRUE(fs::WriteFileAtomically("T:\\entry", "new", 0640));
  EXPECT_EQ(ReadFile(at("entry")), "new");
  EXPECT_EQ(FileMode(at("entry")), 0640u);
  // A missing parent folder and an unmapped drive make the write fail.
  EXPECT_FALSE(fs::WriteFileAtomically("T:\\none\\entry", "new", 0640));
  EXPECT_FALSE(fs::WriteFileAtomically("Q:\\entry", "new", 0640));
}

TEST_F(FileOperations, AppendAddsToARegularFileAndNeverWritesThroughALinkOrIntoAFifo) {
  // The first call creates "log"; the second adds after it.
  ASSERT_TRUE(fs::AppendToFile("T:\\log", "one,"));
  ASSERT_TRUE(fs::AppendToFile("T:\\log", "two"));
  EXPECT_EQ(ReadFile(at("log")), "one,two");

  WriteFile(at("victim"), "keep");
  ASSERT_EQ(::symlink(at("victim").c_str(), at("link").c_str()), 0);
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
  // A link, a FIFO, a missing parent and an unmapped drive are all refused, and "victim" behind
  // the link keeps its bytes.
  for (const char* refused : {"T:\\link", "T:\\fifo", "T:\\none\\log", "Q:\\log"}) {
    EXPECT_FALSE(fs::AppendToFile(refused, "x")) << refused;
  }
  EXPECT_EQ(ReadFile(at("victim")), "keep");

  ScopedFileFault fault([](FileFault f, const std::string& p) {
    return f == FileFault::Write && p.ends_with("/log");
  });
  // With writes to "log" failing, the append fails and the existing bytes stay as they were.
  EXPECT_FALSE(fs::AppendToFile("T:\\log", "three"));
  EXPECT_EQ(ReadFile(at("log")), "one,two");
}

TEST_F(FileOperations, MakeSystemDirectoriesMakesEveryMissingFolder) {
  // Every missing level of x/y/z is made and the leaf gets 0700; a second call on the existing
  // path still succeeds.
  EXPECT_TRUE(fs::MakeSystemDirectories(at("x/y/z"), 0700));
  EXPECT_EQ(FileMode(at("x/y/z")), 0700u);
  EXPECT_TRUE(fs::MakeSystemDirectories(at("x/y/z"), 0700));
  WriteFile(at("file"), "");
  // A regular file standing where a parent folder should be makes the call fail.
  EXPECT_FALSE(fs::MakeSystemDirectories(at("file/sub"), 0700));
}

TEST(ModuleFilePath, TestsCanGiveTheProgramAnotherPath) {
  const std::string real = platform::ModuleFilePath();
  // Setting a path overrides what ModuleFilePath, ModuleFileName and GetModuleFileNameA return;
  // ModuleFileName is the part after the last slash.
  platform::SetModuleFilePath("/tmp/exe dir/Playgate");
  EXPECT_EQ(platform::ModuleFilePath(), "/tmp/exe dir/Playgate");
  EXPECT_EQ(platform::ModuleFileName(), "Playgate");
  char buffer[MAX_PATH];
  // The return is the string length without the terminator: "/tmp/" 5 + "exe dir/" 8 + "Playgate"
  // 8 = 21.
  EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, MAX_PATH), 21u);
  EXPECT_STREQ(buffer, "/tmp/exe dir/Playgate");
  // An empty path drops the override and the real path comes back.
  platform::SetModuleFilePath("");
  EXPECT_EQ(platform::ModuleFilePath(), real);
}

}  // namespace
