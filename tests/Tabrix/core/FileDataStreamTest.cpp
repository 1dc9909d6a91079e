/*
 * Tests FileDataStream, a DataStream over a file, and CreateMultiDirectory. The stream grows its
 * size as writes pass the end without moving the position, and it reads lines. It reports on close
 * any bytes that fail to flush, and it answers false or neutral values without an open file.
 * Memory-only calls give null or false, and callers that take a DataStream refuse a file rather
 * than reading through its missing address. CreateMultiDirectory makes every missing folder of a
 * path with either separator, maps drive letters through the platform drive table, and refuses
 * paths it cannot make.
 */
#include "Tabrix/core/FileDataStream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "Tabrix/core/DataBuffer.h"
#include "platform/os/files/FileSystem.h"
#include "platform/os/paths/DriveTable.h"
#include "tests/support/CaptureLog.h"
#include "tests/support/DriveTable.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

class FileStream : public ::testing::Test {
 protected:
  std::string path(const char* name) const { return dir_.file(name); }
  TempDir dir_;
};

TEST_F(FileStream, WritesAndReadsTheStreamEncodings) {
  {
    // Mode 2 starts an empty file. writeString puts a two-byte length before the text, and
    // write(int) stores the lowest byte first, so 2 + 3 + 4 gives 9 bytes; a zero-length write
    // succeeds and adds nothing.
    FileDataStream file(path("f.bin").c_str(), 2);
    ASSERT_TRUE(file.isOpen());
    EXPECT_TRUE(file.writeString("abc"));
    EXPECT_TRUE(file.write(0x04030201));
    EXPECT_TRUE(file._write("", 0));
  }
  EXPECT_EQ(ReadFile(path("f.bin")), std::string("\x03\x00"
                                                 "abc\x01\x02\x03\x04",
                                                 9));

  // Mode 0 opens for reading only, as the open-mode test shows.
  FileDataStream file(path("f.bin").c_str(), 0);
  EXPECT_EQ(file.size(), 9);
  EXPECT_EQ(file.dataSize(), 9);
  EXPECT_EQ(file.size64(), 9u);
  EXPECT_STREQ(file.readString().c_str(), "abc");
  EXPECT_EQ(file.tell(), 5);  // size64 keeps the position
  EXPECT_EQ(file.size(), 9);
  EXPECT_EQ(file.tell(), 5);
  int value = 0;
  EXPECT_TRUE(file.read(value));
  EXPECT_EQ(value, 0x04030201);
  // The five and four bytes already read used up all nine, so a second int finds nothing.
  EXPECT_FALSE(file.read(value));  // not all bytes arrived
  EXPECT_TRUE(file.seek(0));
  EXPECT_FALSE(file.empty());
}

TEST_F(FileStream, SizeFollowsWritesWithoutMovingThePosition) {
  FileDataStream file(path("grow.bin").c_str(), 2);
  ASSERT_TRUE(file.isOpen());
  EXPECT_TRUE(file.empty());
  struct Step {
    int seek;  // -1: write where the position is
    int bytes;
    int size_after;
  };
  // Size becomes the larger of the old size and the position plus the bytes written: writes inside
  // the file keep it at 5 and 15, 10 bytes at 5 give 15, and 3 bytes at 14 give 17.
  const Step steps[] = {{-1, 5, 5}, {2, 1, 5}, {5, 10, 15}, {0, 15, 15}, {14, 3, 17}};
  const std::string bytes(20, 'w');
  for (const Step& s : steps) {
    if (s.seek >= 0) {
      ASSERT_TRUE(file.seek(s.seek));
    }
    const int from = file.tell();
    ASSERT_TRUE(file._write(bytes.data(), s.bytes));
    EXPECT_EQ(file.size(), s.size_after) << from;
    EXPECT_EQ(file.tell(), from + s.bytes) << "asking the size keeps the position";
  }
  EXPECT_TRUE(file.close());
  EXPECT_EQ(ReadFile(path("grow.bin")).size(), 17u);

  // Mode 1 reopens without truncating, so the size is still 17, and 3 bytes at 16 give 19.
  ASSERT_TRUE(file.open(path("grow.bin").c_str(), 1));
  EXPECT_EQ(file.size64(), 17u);
  EXPECT_TRUE(file.seek(16));
  EXPECT_TRUE(file._write("abc", 3));
  EXPECT_EQ(file.size64(), 19u);
}

TEST_F(FileStream, ReadingLinesAndAskingWhatIsLeftGivesEveryLine) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "row " + std::to_string(i) + "\r\n";
  WriteFile(path("rows.txt"), text);
  FileDataStream file(path("rows.txt").c_str(), 0);
  int rows = 0;
  AString line;
  // lastDataSize falls to zero after the last row, so the loop ends once readLine has given all
  // 3000 rows; reading leaves the size equal to the text length.
  while (file.lastDataSize() > 0 && file.readLine(line)) {
    ASSERT_EQ(std::string(line.c_str()), "row " + std::to_string(rows)) << rows;
    ++rows;
  }
  EXPECT_EQ(rows, 3000);
  EXPECT_EQ(file.size(), static_cast<int>(text.size()));
}

// On a full disk the buffered bytes fail only when they are flushed: the close must say so.
TEST_F(FileStream, CloseReportsBytesThatNeverReachedTheDisk) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "/dev/full is missing";
  testing_support::CapturedLogs logs;
  FileDataStream good(path("good.bin").c_str(), 2);
  EXPECT_TRUE(good._write("abc", 3));
  EXPECT_TRUE(good.close());
  EXPECT_TRUE(good.close()) << "closing a closed stream";

  const std::string onFullDisk = path("full.bin");
  // The hook fails only write faults on full.bin, so the open still succeeds and good.bin above is
  // unaffected.
  testing_support::ScopedFileFault full_disk(
      [&](platform::fs::FileFault fault, const std::string& at) {
        return fault == platform::fs::FileFault::Write && at == onFullDisk;
      });
  FileDataStream full(onFullDisk.c_str(), 2);
  ASSERT_TRUE(full.isOpen());
  EXPECT_TRUE(full._write("abc", 3)) << "still in the buffer";
  // close answers false yet leaves the stream closed, with exactly one error logged.
  EXPECT_FALSE(full.close());
  EXPECT_FALSE(full.isOpen());
  ASSERT_EQ(logs.errors().size(), 1u);
  EXPECT_NE(logs.errors()[0].find("[FileDataStream::close]\r\n   X: File write or close fail."),
            std::string::npos);

  {
    FileDataStream dropped(onFullDisk.c_str(), 2);
    dropped._write("abc", 3);
  }
  EXPECT_EQ(logs.errors().size(), 2u) << "a stream closed by its destructor reports too";
}

TEST_F(FileStream, OpenModes) {
  WriteFile(path("m.txt"), "0123456789");
  struct Case {
    int mode;
    bool writes;
    std::string after;  // the file after writing "ab" at the start
  };
  // Every mode starts at position 0: modes 1 and 3 write over the start in place, 2 drops the rest
  // of the file, and 0 and 7 open but refuse the write.
  const Case cases[] = {{0, false, "0123456789"},
                        {1, true, "ab23456789"},
                        {3, true, "ab23456789"},
                        {2, true, "ab"},
                        {7, false, "0123456789"}};
  for (const Case& c : cases) {
    // The file is rewritten for each case because modes 1, 2 and 3 change it.
    WriteFile(path("m.txt"), "0123456789");
    {
      FileDataStream file(path("m.txt").c_str(), c.mode);
      ASSERT_TRUE(file.isOpen()) << c.mode;
      EXPECT_EQ(file.tell(), 0);
      EXPECT_EQ(file._write("ab", 2), c.writes) << c.mode;
    }
    EXPECT_EQ(ReadFile(path("m.txt")), c.after) << c.mode;
  }
}

TEST_F(FileStream, WithoutAFileEverythingFails) {
  // The missing folder makes the open fail; after that every query answers a neutral value and
  // every transfer answers false.
  FileDataStream file(path("missing/f.bin").c_str(), 0);
  EXPECT_FALSE(file.isOpen());
  EXPECT_FALSE(file.open(nullptr, 0));
  EXPECT_EQ(file.tell(), 0);
  EXPECT_FALSE(file.seek(0));
  EXPECT_EQ(file.size64(), 0u);
  EXPECT_TRUE(file.empty());
  EXPECT_FALSE(file._write("a", 1));
  char byte;
  EXPECT_FALSE(file._read(&byte, 1));
  AString line;
  EXPECT_FALSE(file.readLine(line));
}

TEST_F(FileStream, HasNoAddressAndNoMemoryOperations) {
  FileDataStream file(path("f.bin").c_str(), 2);
  EXPECT_EQ(file.data(), nullptr);
  EXPECT_EQ(file.nowData(), nullptr);
  EXPECT_FALSE(file.resize(10));
  EXPECT_FALSE(file.setDataSize(0));
  EXPECT_EQ(file.spareSize(), 104857600);
  EXPECT_FALSE(file.writeWString(u"x"));
  EXPECT_EQ(file.readWString(), nullptr);
  // clear(false) closes the file.
  file.clear(false);
  EXPECT_FALSE(file.isOpen());
}

// Callers that take data() for dataSize() bytes must not read through the missing address.
TEST_F(FileStream, MemoryCallersRefuseAFileInsteadOfReadingThroughNull) {
  WriteFile(path("f.bin"), std::string(200, 'q'));
  // The raw pointer is kept so the test can check afterwards that the refused calls left the file
  // open.
  auto* raw = new FileDataStream(path("f.bin").c_str(), 1);
  Auto<DataStream> file(raw);
  // dataSize reports 200 bytes while data() is null, so each caller below must refuse the file.
  ASSERT_EQ(file->dataSize(), 200);

  Auto<DataStream> target;
  // As a source, zip answers 0 and leaves the target unset; as the target below, it answers 0 as
  // well.
  EXPECT_EQ(file->zip(target, 0, 0, 0, false), 0);
  EXPECT_FALSE(target.valid());

  Auto<DataStream> buffer(new DataBuffer(300));
  EXPECT_EQ(buffer->zip(file, 0, 0, 100, false), 0);  // a file as the target

  DataBuffer block;
  EXPECT_FALSE(block.writeData(file.operator->(), 100));
  EXPECT_EQ(block.dataSize(), 0);

  DataBuffer source;
  // source holds the int 3 followed by three bytes, for readData to take.
  source.write(3);
  source._write("abc", 3);
  source.seek(0);
  EXPECT_FALSE(source.readData(file.operator->()));
  EXPECT_TRUE(raw->isOpen());  // refused before anything, not cleared (closed)
  EXPECT_EQ(ReadFile(path("f.bin")), std::string(200, 'q'));
}

TEST_F(FileStream, ReadLineCutsItsEndAndLongLinesComeInPieces) {
  const std::string long_line(5000, 'L');
  WriteFile(path("lines.txt"), "a\r\nb\nc\rd\n\n" + long_line + "\nlast");
  FileDataStream file(path("lines.txt").c_str(), 0);
  std::vector<std::string> lines;
  // Starting from "replaced" shows that each call overwrites the line rather than appending to it.
  AString line("replaced");
  while (file.readLine(line)) lines.push_back(line.c_str());
  // A lone carriage return stays inside its line, both CR LF and LF end a line, an empty line
  // comes back empty, the 5000-byte line arrives as 4095 bytes and then 905, and the last line
  // needs no terminator.
  const std::vector<std::string> expected = {
      "a", "b", "c\rd", "", long_line.substr(0, 4095), long_line.substr(4095), "last"};
  EXPECT_EQ(lines, expected);
}

class MultiDirectory : public ::testing::Test {
 protected:
  // The drive table belongs to the whole process, so each test resets it to keep its mapping from
  // reaching the next test.
  void TearDown() override { platform::fs::ResetDriveTable(); }
  TempDir dir_;
};

TEST_F(MultiDirectory, MakesEveryMissingFolder) {
  testing_support::ScopedWorkingDir cwd(dir_.path());
  platform::fs::SetDriveTable({{'D', dir_.path()}});
  struct Case {
    std::string path;
    std::vector<std::string> made;  // under the temporary folder
  };
  // D: maps to the temporary folder, so the d1 made by the third case is reused by the fourth; the
  // last case names an existing folder and succeeds without making anything.
  const Case cases[] = {
      {"./Log", {"Log"}},
      {"rel\\a\\b\\", {"rel/a", "rel/a/b"}},
      {"D:\\d1\\d2", {"d1", "d1/d2"}},
      {"D:/d1/d3/", {"d1/d3"}},
      {dir_.path() + "/abs/x/y", {"abs", "abs/x", "abs/x/y"}},
      {dir_.path() + "\\back\\z", {"back", "back/z"}},
      {dir_.path(), {}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(CreateMultiDirectory(c.path.c_str())) << c.path;
    for (const std::string& folder : c.made)
      EXPECT_TRUE(std::filesystem::is_directory(dir_.file(folder))) << c.path << ": " << folder;
  }
}

// "乗" is 81 5C in GBK: its second byte is the backslash's, yet it is no separator.
TEST_F(MultiDirectory, ADoubleByteCharacterEndingInABackslashIsNotSplit) {
  // The folder is found under the UTF-8 form of the character and is the only entry at the top, so
  // no folder was cut at the 5C byte.
  const std::string utf8 = reinterpret_cast<const char*>(u8"乗");
  EXPECT_TRUE(CreateMultiDirectory((dir_.path() + "\\\x81\x5C\\sub").c_str()));
  EXPECT_TRUE(std::filesystem::is_directory(dir_.file(utf8 + "/sub")));
  std::vector<std::string> top;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    top.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(top, std::vector<std::string>{utf8});
}

TEST_F(MultiDirectory, RefusesWhatItCannotMake) {
  testing_support::ScopedWorkingDir cwd(dir_.path());
  WriteFile(dir_.file("file"), "x");
  struct Case {
    const char* name;
    std::string path;
  };
  const Case cases[] = {
      {"null", ""},
      {"256 bytes", std::string(256, 'a')},
      {"under a file", "file/sub"},
      {"a file", "file"},
      {"a file with a separator", "file\\"},
      {"a file under a drive", "D:\\file"},
  };
  platform::fs::SetDriveTable({{'D', dir_.path()}});
  for (const Case& c : cases) {
    // An empty case path is passed as a null pointer; each case fails, whether the path is too
    // long, passes through a file or names one.
    EXPECT_FALSE(CreateMultiDirectory(c.path.empty() ? nullptr : c.path.c_str())) << c.name;
  }
  EXPECT_FALSE(CreateMultiDirectory(""));
  // The file is left as it was, and the caller reads why.
  EXPECT_FALSE(CreateMultiDirectory("file/a/b"));
  // GetLastError gives ENOTDIR because one part of the path is a file.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ENOTDIR));
  EXPECT_EQ(ReadFile(dir_.file("file")), "x");
  EXPECT_FALSE(std::filesystem::exists(dir_.file("file/a")));
}

}  // namespace
