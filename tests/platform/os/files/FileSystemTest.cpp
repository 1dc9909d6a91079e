/*
 * Checks the path layer of platform::fs: ANSI drive paths are turned into system paths through a
 * drive table, and folders, FILE streams, 64-bit positions and input streams are then opened
 * through them. DriveTableScope installs a table for one test and resets it on exit, so each test
 * that names drives sets its own letters. Calls that take system paths directly, such as
 * CreateFileForWriting and MakePrivateSystemDirectory, are tested without a table.
 */
#include "platform/os/files/FileSystem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/os/paths/DriveTable.h"
#include "tests/support/TempDir.h"

namespace {

using namespace testing_support;
namespace fs = platform::fs;

// Holds a drive table for one scope; ResetDriveTable in the destructor keeps one test's letters
// out of the next.
class DriveTableScope {
 public:
  explicit DriveTableScope(std::vector<fs::Drive> drives) { fs::SetDriveTable(std::move(drives)); }
  ~DriveTableScope() { fs::ResetDriveTable(); }
};

struct PathCase {
  const char* ansi;
  const char* system;
};

TEST(FileSystem, PathsMapSeparatorsDrivesAndTheCodePage) {
  // C: maps to the root and E: to a folder, so "C:\\Program Files\\..." becomes "/Program
  // Files/..." with no doubled slash and "E:\\Data\\" becomes "/tmp/e-drive/Data/", keeping its
  // trailing separator.
  DriveTableScope drives({{'C', "/"}, {'E', "/tmp/e-drive"}});
  const PathCase cases[] = {
      {"C:\\Program Files\\Game\\a.txt", "/Program Files/Game/a.txt"},
      {"c:/x", "/x"},
      {"E:\\Data\\", "/tmp/e-drive/Data/"},
      {"./Log/file.log", "./Log/file.log"},
      {"Log\\a.log", "Log/a.log"},
      {"/abs/path", "/abs/path"},
      {"\xD6\xD0\xCE\xC4\\x", "\xE4\xB8\xAD\xE6\x96\x87/x"},
  };
  // Drive letters match in either case, backslashes become slashes, paths without a drive stay
  // relative or absolute as given, and non-ASCII bytes are converted out of the code page.
  for (const auto& c : cases) {
    std::string sys;
    ASSERT_TRUE(fs::ToSystemPath(c.ansi, &sys)) << c.ansi;
    EXPECT_EQ(sys, c.system) << c.ansi;
  }
  std::string sys;
  // A letter not in the table makes the mapping fail.
  EXPECT_FALSE(fs::ToSystemPath("Q:\\nowhere", &sys));
}

TEST(FileSystem, MakesFoldersAndOpensFilesUnderAnsiNames) {
  TempDir dir;
  DriveTableScope drives({{'T', dir.path()}});
  EXPECT_FALSE(fs::Exists("T:\\\xD6\xD0"));
  EXPECT_TRUE(fs::MakeDirectory("T:\\\xD6\xD0"));
  // MakeDirectory makes one level only: an existing folder and a missing parent both fail.
  EXPECT_FALSE(fs::MakeDirectory("T:\\\xD6\xD0"));  // exists already
  EXPECT_TRUE(fs::IsDirectory("T:/\xD6\xD0"));
  EXPECT_FALSE(fs::MakeDirectory("T:\\missing\\child"));

  std::FILE* f = fs::OpenFile("T:\\\xD6\xD0\\a.txt", "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("hi", f);
  std::fclose(f);
  // The file lands under the converted name, checked with std::filesystem in the system encoding.
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/\xE4\xB8\xAD/a.txt"));
  EXPECT_TRUE(fs::Exists("T:\\\xD6\xD0\\a.txt"));
  EXPECT_FALSE(fs::IsDirectory("T:\\\xD6\xD0\\a.txt"));
  EXPECT_EQ(fs::OpenFile("T:\\none\\b.txt", "rb"), nullptr);
}

TEST(FileSystem, CreateFileForWritingTruncatesButNeverWritesThroughALink) {
  TempDir dir;
  WriteFile(dir.file("old.bin"), "old contents");
  // Takes a system path; an existing file is truncated, so only "new" remains.
  std::FILE* f = fs::CreateFileForWriting(dir.file("old.bin").c_str());
  ASSERT_NE(f, nullptr);
  std::fputs("new", f);
  EXPECT_EQ(std::fclose(f), 0);
  EXPECT_EQ(ReadFile(dir.file("old.bin")), "new");

  WriteFile(dir.file("precious"), "keep");
  std::filesystem::create_symlink(dir.file("precious"), dir.file("link"));
  // A link at the name gives nullptr and its target keeps its bytes.
  EXPECT_EQ(fs::CreateFileForWriting(dir.file("link").c_str()), nullptr);
  EXPECT_EQ(ReadFile(dir.file("precious")), "keep");
  EXPECT_EQ(fs::CreateFileForWriting(dir.file("missing/f").c_str()), nullptr);
}

// Made 0700 with its parents, or taken from others when it is there; a link or a file in its
// place is refused and left as it is.
TEST(FileSystem, APrivateFolderIsTheUsersAloneAndNeverReachedThroughALink) {
  namespace stdfs = std::filesystem;
  TempDir dir;
  const auto mode = [](const std::string& path) {
    return stdfs::symlink_status(path).permissions() & stdfs::perms::mask;
  };
  // Both the missing parent and the folder are made owner-only, 0700.
  EXPECT_TRUE(fs::MakePrivateSystemDirectory(dir.file("new/inner")));
  EXPECT_EQ(mode(dir.file("new")), stdfs::perms::owner_all);
  EXPECT_EQ(mode(dir.file("new/inner")), stdfs::perms::owner_all);

  stdfs::create_directory(dir.file("open"));
  stdfs::permissions(dir.file("open"), stdfs::perms::owner_all | stdfs::perms::group_read |
                                           stdfs::perms::group_exec | stdfs::perms::others_all);
  // An existing folder open to group and others is narrowed to 0700.
  EXPECT_TRUE(fs::MakePrivateSystemDirectory(dir.file("open")));
  EXPECT_EQ(mode(dir.file("open")), stdfs::perms::owner_all);

  stdfs::create_directory(dir.file("target"));
  stdfs::permissions(dir.file("target"), stdfs::perms::owner_all | stdfs::perms::others_read);
  stdfs::create_directory_symlink(dir.file("target"), dir.file("link"));
  WriteFile(dir.file("file"), "x");
  // A link to a folder is refused and the folder it leads to keeps its mode; a regular file is
  // refused too.
  EXPECT_FALSE(fs::MakePrivateSystemDirectory(dir.file("link")));
  EXPECT_EQ(mode(dir.file("target")), stdfs::perms::owner_all | stdfs::perms::others_read);
  EXPECT_FALSE(fs::MakePrivateSystemDirectory(dir.file("file")));
}

TEST(FileSystem, OpenFilesTellSeekAndMeasurePast2GiB) {
  TempDir dir;
  DriveTableScope drives({{'T', dir.path()}});
  // 3 << 30 = 3221225472 bytes, past what a 32-bit signed offset holds, so positions must be
  // carried as 64-bit values.
  constexpr long long kFar = 3LL << 30;  // sparse: nothing is written before it
  std::FILE* f = fs::OpenFile("T:\\big.bin", "wb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(fs::FileLength(f), 0);
  ASSERT_TRUE(fs::FileSeek(f, kFar));
  EXPECT_EQ(fs::FileTell(f), kFar);
  ASSERT_EQ(std::fputc('x', f), 'x');
  EXPECT_EQ(fs::FileTell(f), kFar + 1);
  // FileLength measures the file on disk, so it stays 0 until fflush writes the byte and then
  // reads kFar + 1.
  EXPECT_EQ(fs::FileLength(f), 0) << "the byte is still in the buffer";
  ASSERT_EQ(std::fflush(f), 0);
  EXPECT_EQ(fs::FileLength(f), kFar + 1);
  EXPECT_EQ(fs::FileTell(f), kFar + 1) << "measuring does not move";
  // A negative position is refused; a null stream gives -1 or false.
  EXPECT_FALSE(fs::FileSeek(f, -1));
  EXPECT_EQ(std::fclose(f), 0);
  EXPECT_EQ(fs::FileTell(nullptr), -1);
  EXPECT_EQ(fs::FileLength(nullptr), -1);
  EXPECT_FALSE(fs::FileSeek(nullptr, 0));
}

TEST(FileSystem, InputStreamsOpenThroughTheDriveTable) {
  TempDir dir;
  DriveTableScope drives({{'T', dir.path()}});
  // The file on disk has the converted name and a CR LF pair; opening through the ANSI name must
  // read all 4 bytes unchanged.
  WriteFile(dir.file("\xE4\xB8\xAD.bin"), std::string("a\r\nb", 4));
  std::ifstream in;
  ASSERT_TRUE(fs::OpenInputStream("T:\\\xD6\xD0.bin", in));
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, std::string("a\r\nb", 4)) << "raw bytes";
  // A missing file or an unmapped drive returns false and leaves the stream in a failed state.
  EXPECT_FALSE(fs::OpenInputStream("T:\\missing.bin", in));
  EXPECT_TRUE(in.fail());
  EXPECT_FALSE(fs::OpenInputStream("Q:\\x.bin", in));
  EXPECT_TRUE(in.fail());
}

TEST(FileSystem, SystemPathsComeBackAsAnsi) {
  // FromSystemPath converts back into the code page, the reverse of ToSystemPath.
  EXPECT_EQ(fs::FromSystemPath("/home/\xE4\xB8\xAD\xE6\x96\x87"), "/home/\xD6\xD0\xCE\xC4");
}

}  // namespace
