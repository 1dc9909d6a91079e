/*
 * Checks that EasyLog writes each line into the Log folder of the working directory, with a
 * blank-padded time prefix from the fixed clock and a line feed at the end, and that it cuts long
 * messages. The fixture switches into a temporary folder and creates Log first, because opening
 * fails when the folder is missing.
 */
#include "Tabrix/core/EasyLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/FixedClock.h"
#include "tests/support/TempDir.h"

namespace {

using namespace testing_support;

class EasyLogFile : public ::testing::Test {
 protected:
  // dir_ is declared before cwd_, so the folder exists when cwd_ is built from its path.
  EasyLogFile() : cwd_(dir_.path()) { std::filesystem::create_directory(dir_.file("Log")); }
  TempDir dir_;
  ScopedWorkingDir cwd_;
  FixedClock clock_{2021, 7, 5, 9, 5, 7};
  EasyLog log_;
};

TEST_F(EasyLogFile, LineHasBlankPaddedTimeAndEndsWithLineFeed) {
  ASSERT_TRUE(log_.open("easy.log", "w"));
  EXPECT_TRUE(log_.write("value %d, %s", 42, "text"));
  log_.close();
  EXPECT_EQ(ReadFile(dir_.file("Log/easy.log")), "[ 9: 5: 7] value 42, text\n");
}

TEST_F(EasyLogFile, LongMessageIsCutToFitTheLine) {
  ASSERT_TRUE(log_.open("easy.log", "w"));
  std::string big(3000, 'x');
  log_.write("%s", big.c_str());
  log_.close();
  std::string line = ReadFile(dir_.file("Log/easy.log"));
  ASSERT_EQ(line.size(), 1023u);  // 11-byte prefix, 1011 characters, LF
  EXPECT_EQ(line.substr(0, 11), "[ 9: 5: 7] ");
  EXPECT_EQ(line.back(), '\n');
}

// Prefix (11), message and LF must leave the terminator room in 1024 bytes: 1011 fit.
TEST_F(EasyLogFile, MessagesAroundTheLineLimit) {
  struct Case {
    std::size_t length;
    std::size_t kept;
  };
  const Case cases[] = {{1010, 1010}, {1011, 1011}, {1012, 1011}};
  ASSERT_TRUE(log_.open("easy.log", "w"));
  std::string expected;
  for (const Case& c : cases) {
    // Each length gets its own letter, so a line cut from the wrong message would not match.
    const std::string message(c.length, static_cast<char>('a' + c.length % 26));
    EXPECT_TRUE(log_.write("%s", message.c_str()));
    expected += "[ 9: 5: 7] " + message.substr(0, c.kept) + "\n";
  }
  EXPECT_TRUE(log_.close());
  EXPECT_EQ(ReadFile(dir_.file("Log/easy.log")), expected);
}

TEST_F(EasyLogFile, AppendModeKeepsEarlierLines) {
  WriteFile(dir_.file("Log/easy.log"), "old\n");
  ASSERT_TRUE(log_.open("easy.log", "a"));
  log_.write("new");
  log_.close();
  EXPECT_EQ(ReadFile(dir_.file("Log/easy.log")), "old\n[ 9: 5: 7] new\n");
}

TEST_F(EasyLogFile, WithoutAFileNothingIsWritten) {
  EXPECT_FALSE(log_.write("nowhere"));
  EXPECT_FALSE(log_.open("missing/folder.log", "w"));
}

}  // namespace
