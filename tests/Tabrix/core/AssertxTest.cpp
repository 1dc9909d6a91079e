/*
 * Checks the text an assertion builds and what a fatal stop leaves behind: the bracketed message,
 * its cut at 1022 characters, the line appended to the day's assert log, and the crash dump
 * written when a Dump folder exists. The death tests run in a fresh working folder under a fixed
 * clock, so the log and dump names are known in advance.
 */
#include "Tabrix/core/Assertx.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Tabrix/core/CrashDump.h"
#include "platform/os/process/Module.h"
#include "platform/os/threads/Thread.h"
#include "tests/support/FixedClock.h"
#include "tests/support/TempDir.h"

namespace {

using namespace testing_support;

// Builds the text the way an assertion does, then checks that the buffer's last two bytes are
// zero, so even a long message never runs to the end of the buffer.
std::string Format(const char* source, int line, const char* function, const char* condition,
                   const char* message, ...) {
  char text[kAssertTextSize];
  va_list args;
  va_start(args, message);
  FormatAssertText(text, source, line, function, condition, message, args);
  va_end(args);
  EXPECT_EQ(text[kAssertTextSize - 1], '\0');
  EXPECT_EQ(text[kAssertTextSize - 2], '\0');
  return text;
}

TEST(AssertText, HasSourceLineFunctionConditionThenMessage) {
  EXPECT_EQ(Format("Tabrix/Auto", 66, "Auto<class tNiceData>::operator ->", "m_pBase!=NULL",
                   "[%s] class's hand is null", "class tNiceData"),
            "[Tabrix/Auto][66][Auto<class tNiceData>::operator ->][m_pBase!=NULL]>"
            "[class tNiceData] class's hand is null");
}

TEST(AssertText, IsCutTo1022Characters) {
  std::string big(5000, 'y');
  // A 5000-character message still gives 1022 characters, with the source, line and function
  // leading.
  std::string text = Format("Tabrix/X", 1, "F", "c", "%s", big.c_str());
  EXPECT_EQ(text.size(), 1022u);
  EXPECT_EQ(text.substr(0, 16), "[Tabrix/X][1][F]");
}

// Each death test runs in a fresh working folder with the clock fixed on 2021-07-05 09:05:07.
class FatalStop : public ::testing::Test {
 protected:
  FatalStop() : cwd_(dir_.path()) {}
  void makeFolder(const char* name) { std::filesystem::create_directory(dir_.file(name)); }
  std::string dumpName() const {
    // Each date and time field of the dump name is padded with a space rather than a zero,
    // matching the time in the log line.
    return "Dump/" + platform::ModuleFileName() + "_dump_2021- 7- 5  9- 5- 7.dmp";
  }

  TempDir dir_;
  ScopedWorkingDir cwd_;
  FixedClock clock_{2021, 7, 5, 9, 5, 7};
};

using FatalStopDeathTest = FatalStop;

TEST_F(FatalStopDeathTest, AssertionAppendsToTheDaysFileAndEndsTheProcess) {
  makeFolder("Log");
  WriteFile(dir_.file("Log/assert_2021_07_05.log"), "old\n");
  // The old log text stays, and the new line follows it, with the bracketed time before the
  // assertion text.
  EXPECT_DEATH(AssertRaise("Tabrix/Test", 12, "Test::run", "x!=0", "value %d", 5), "");
  EXPECT_EQ(ReadFile(dir_.file("Log/assert_2021_07_05.log")),
            "old\n[ 9: 5: 7] [Tabrix/Test][12][Test::run][x!=0]>value 5\n");
}

TEST_F(FatalStopDeathTest, AssertionCreatesAMissingDayFile) {
  makeFolder("Log");
  EXPECT_DEATH(AssertRaise("Tabrix/Test", 3, "F", "0", "gone"), "");
  EXPECT_EQ(ReadFile(dir_.file("Log/assert_2021_07_05.log")),
            "[ 9: 5: 7] [Tabrix/Test][3][F][0]>gone\n");
}

TEST_F(FatalStopDeathTest, FaultWritesTheDumpUnderItsDatedName) {
  makeFolder("Dump");
  // With the unhandled-exception filter installed, the assertion stops by a fault at address 0.
  // The filter then writes the signal, the address and a backtrace under the dated name.
  EXPECT_DEATH(
      {
        SetUnhandledExceptionFilter(CrashDump::UnhandledFilter);
        AssertRaise("Tabrix/Test", 1, "F", "0", "fault");
      },
      "");
  std::string report = ReadFile(dir_.file(dumpName()));
  EXPECT_NE(report.find("signal: 11 (SIGSEGV)"), std::string::npos) << report;
  EXPECT_NE(report.find("fault address: 0x0"), std::string::npos) << report;
  EXPECT_NE(report.find("backtrace:"), std::string::npos) << report;
}

TEST_F(FatalStopDeathTest, WithoutTheDumpFolderNoDumpIsWritten) {
  EXPECT_DEATH(
      {
        SetUnhandledExceptionFilter(CrashDump::UnhandledFilter);
        AssertRaise("Tabrix/Test", 1, "F", "0", "fault");
      },
      "");
  // Without the Dump folder nothing is written, and the folder is not created.
  EXPECT_FALSE(std::filesystem::exists(dir_.file("Dump")));
}

unsigned FaultingThread(void*) {
  // A thread must install its own translator; the dump it writes carries the same dated name.
  platform::SetSeTranslator(CrashDump::SETranslator);
  AssertRaise("Tabrix/Test", 2, "Worker", "0", "worker fault");
}

TEST_F(FatalStopDeathTest, TranslatorOfAThreadWritesTheDump) {
  makeFolder("Dump");
  EXPECT_DEATH(
      {
        HANDLE h = BeginThreadEx(FaultingThread, nullptr, nullptr);
        WaitForSingleObject(h, INFINITE);
      },
      "");
  EXPECT_TRUE(std::filesystem::exists(dir_.file(dumpName())));
}

}  // namespace
