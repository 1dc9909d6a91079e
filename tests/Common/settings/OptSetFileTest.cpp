/*
 * Exercises the settings-file singleton against a temporary base folder. The fixture gets the
 * instance, points it at a fresh folder, creates its Resources directory, and releases the
 * instance after each test. The tests cover four areas. They check how paths are built from the
 * base folder and what defaults read back when no file exists. They check how values round-trip
 * through the ini text on disk and how malformed or over-long text is treated. They also check
 * that a failing write returns false, logs one error line and leaves the file untouched.
 */
#include "Common/settings/OptSetFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/CaptureLog.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// The one instance, pointed at a temporary base folder.
class OptSetFileTest : public testing::Test {
 protected:
  // GetInstance comes first and CreateResourcesDir comes after SetBaseFolder, so the Resources
  // folder is made inside this test's temporary folder.
  OptSetFileTest() {
    opt_ = OptSetFile::GetInstance();
    opt_->SetBaseFolder(dir_.path().c_str());
    opt_->CreateResourcesDir();
  }
  // Pairs with the GetInstance call in the constructor, so each test gets and gives back the
  // single instance exactly once.
  ~OptSetFileTest() override { OptSetFile::ReleaseInstance(); }

  // Full path of the main settings file, which setters write when no other file name is passed.
  std::string Ini() const { return dir_.file("Resources/OptSet.ini"); }

  TempDir dir_;
  OptSetFile* opt_;
};

TEST_F(OptSetFileTest, PathsHangOffTheBaseFolder) {
  // Forward slashes in the base folder come back as backslashes with a trailing one added. The
  // "Resources/" part keeps its forward slash, and a base folder already ending in a backslash is
  // kept as given.
  opt_->SetBaseFolder("/a/b");
  EXPECT_STREQ(opt_->GetBaseFolder().c_str(), "\\a\\b\\");
  EXPECT_STREQ(opt_->SettingsPath().c_str(), "\\a\\b\\Resources/OptSet.ini");
  EXPECT_STREQ(opt_->SettingsPath("optSetTemp.ini").c_str(), "\\a\\b\\Resources/optSetTemp.ini");
  EXPECT_STREQ(opt_->DlModePath().c_str(), "\\a\\b\\dlmode.ini");
  EXPECT_STREQ(opt_->ResourcesDir().c_str(), "\\a\\b\\Resources/");
  opt_->SetBaseFolder("D:\\Game\\");
  EXPECT_STREQ(opt_->GetBaseFolder().c_str(), "D:\\Game\\");
}

TEST_F(OptSetFileTest, AFreshInstallReadsDefaults) {
  // Storing a channel code shows writing works. The startup, download, version, mode and web
  // values still read as defaults because none of them were written.
  ChannelCodeRecord code;
  code.SetChannelCode("CH01");
  ASSERT_TRUE(opt_->SetChannelCode(code));
  StartupSettings startup;
  const StartupSettings defaults;
  opt_->GetStartupSettings(startup);
  // memcmp compares every byte of the struct, so the read value must match a default-constructed
  // one exactly.
  EXPECT_EQ(std::memcmp(&startup, &defaults, sizeof startup), 0);
  DownloadSettings download;
  opt_->GetDownloadSettings(download);
  EXPECT_EQ(download.speedLimitKBps, 10240);
  EXPECT_STREQ(download.GetDownloadPath().c_str(), "");
  EXPECT_STREQ(opt_->GetGameLoadPath(0).c_str(), "");
  // Absent VerType and download-mode type both read as -1.
  EXPECT_EQ(opt_->GetVerType(), -1);
  EXPECT_EQ(opt_->GetDlModeType(), -1);
  EXPECT_STREQ(opt_->GetWebValue("k").c_str(), "");
}

TEST_F(OptSetFileTest, StartupDefaultsHaveTheirStructForm) {
  // The whole struct is stored as one string of digits, and the expected text pins that form.
  ASSERT_TRUE(opt_->SetStartupSettings(StartupSettings()));
  EXPECT_EQ(ReadFile(Ini()),
            "[StartupSet]\r\nStartup=0000000001000000010000000100000001000000000000000000000004"
            "\r\n");
  StartupSettings changed;
  changed.musicOn = 0;
  changed.reserved = 77;
  // Non-default fields are written so the round trip is shown to carry real values, not just
  // defaults.
  ASSERT_TRUE(opt_->SetStartupSettings(changed));
  StartupSettings back;
  opt_->GetStartupSettings(back);
  EXPECT_EQ(back.musicOn, 0);
  EXPECT_EQ(back.reserved, 77);
}

TEST_F(OptSetFileTest, AMalformedStartupValueReadsAsTheDefaults) {
  const char* bad[] = {
      "000000000100000001000000010000000100000000000000000000000",   // a digit short
      "0000000001000000010000000100000001000000000000000000000005",  // checksum
  };
  for (const char* text : bad) {
    WriteFile(Ini(), std::string("[StartupSet]\r\nStartup=") + text + "\r\n");
    StartupSettings s;
    s.autoStart = 5;  // what the caller holds stays
    opt_->GetStartupSettings(s);
    // autoStart keeps the caller's 5 and closeToTray keeps its default 1, so a rejected value
    // writes nothing into the struct.
    EXPECT_EQ(s.autoStart, 5) << text;
    EXPECT_EQ(s.closeToTray, 1) << text;
  }
}

TEST_F(OptSetFileTest, ABlankVersionBecomesTheDefaultAndIsStored) {
  // A blank VerNo in the other file makes the getter return the default. That default is then
  // written to the main OptSet.ini, not to the file that was read.
  WriteFile(dir_.file("Resources/optSetTemp.ini"), "[VersionInfo]\r\nVerNo=   \r\nVerType=3\r\n");
  EXPECT_STREQ(opt_->GetVerNo("optSetTemp.ini").c_str(), "4.1.0.1");
  EXPECT_EQ(ReadFile(Ini()), "[VersionInfo]\r\nVerNo=4.1.0.1\r\n");
  EXPECT_EQ(opt_->GetVerType("optSetTemp.ini"), 3);
  // Surrounding spaces are trimmed on write, and a negative VerType is stored as given.
  ASSERT_TRUE(opt_->SetVerNo(" 1.0.1.0 "));
  EXPECT_STREQ(opt_->GetVerNo().c_str(), "1.0.1.0");
  ASSERT_TRUE(opt_->SetVerType(-7));
  EXPECT_EQ(opt_->GetVerType(), -7);
}

TEST_F(OptSetFileTest, AnEmptyProcessNameTakesTheDefaultAndStoresIt) {
  // The argument is only a fallback for when nothing is stored. Once stored, a different fallback
  // on a later call is ignored.
  EXPECT_STREQ(opt_->GetGameProgresName("Morvane").c_str(), "Morvane");
  EXPECT_EQ(ReadFile(Ini()), "[GameProgresName]\r\nProgresName=Morvane\r\n");
  EXPECT_STREQ(opt_->GetGameProgresName("Other").c_str(), "Morvane");
}

TEST_F(OptSetFileTest, TextValuesRoundTrip) {
  // Load paths are keyed by index as PathN, so after writing index 2, index 1 still reads empty.
  ASSERT_TRUE(opt_->SetGameLoadPath("D:\\Games\\M", 2));
  EXPECT_STREQ(opt_->GetGameLoadPath(2).c_str(), "D:\\Games\\M");
  EXPECT_STREQ(opt_->GetGameLoadPath(1).c_str(), "");
  // Outer spaces are trimmed here as they are for VerNo.
  ASSERT_TRUE(opt_->SetWinRatio(" 1920*1080 ", 3));
  EXPECT_STREQ(opt_->GetWinRatio(3).c_str(), "1920*1080");
  EXPECT_NE(ReadFile(Ini()).find("[GameLoadPath]\r\nPath2=D:\\Games\\M\r\n"), std::string::npos);
  // The download mode goes to dlmode.ini directly in the base folder, not under Resources.
  ASSERT_TRUE(opt_->SetDlModeType(3));
  EXPECT_EQ(opt_->GetDlModeType(), 3);
  EXPECT_EQ(ReadFile(dir_.file("dlmode.ini")), "[dlMode]\r\ntype=3\r\n");
}

TEST_F(OptSetFileTest, ChannelCodeRoundTripsThroughAnyPath) {
  const std::string installer = dir_.file("elsewhere.ini");
  ChannelCodeRecord written;
  written.SetChannelCode("qudao_88");
  // An explicit path sends both the write and the read to that file, and the main settings file is
  // never created.
  ASSERT_TRUE(opt_->SetChannelCode(written, installer.c_str()));
  ChannelCodeRecord read;
  opt_->GetChannelCode(read, installer.c_str());
  EXPECT_STREQ(read.GetChannelCode().c_str(), "qudao_88");
  EXPECT_EQ(read.reserved1[0], 0);
  EXPECT_EQ(read.reserved2[0], 0);
  EXPECT_FALSE(std::filesystem::exists(Ini()));
}

TEST_F(OptSetFileTest, TextFieldsWithoutAZeroAreReadBoundedAndCodesCutButPathsRefused) {
  ChannelCodeRecord full;
  // The arrays are filled with no terminating zero, so the getter must stop at the 64-byte array
  // end.
  std::memset(full.channelCode, 'c', sizeof full.channelCode);
  std::memset(full.reserved2, 'r', sizeof full.reserved2);
  EXPECT_EQ(full.GetChannelCode().length(), 64);
  // The channel code setter cuts 100 characters to 63 plus a terminator and leaves the
  // neighbouring reserved2 untouched.
  full.SetChannelCode(std::string(100, 'x').c_str());
  EXPECT_EQ(full.GetChannelCode().length(), 63);
  EXPECT_EQ(full.reserved2[0], 'r');

  DownloadSettings download;
  std::memset(download.downloadPath, 'p', sizeof download.downloadPath);
  // An unterminated 260-byte path still round-trips through the file at full length.
  ASSERT_TRUE(opt_->SetDownloadSettings(download));
  DownloadSettings back;
  opt_->GetDownloadSettings(back);
  EXPECT_EQ(back.GetDownloadPath().length(), 260);
  // A cut path names another folder: one too long is refused and the field stays.
  EXPECT_FALSE(back.SetDownloadPath(std::string(260, 'q').c_str()));
  EXPECT_EQ(back.GetDownloadPath().length(), 260);
  // 259 characters plus the terminator fill the 260-byte field, so this is the longest path
  // accepted.
  EXPECT_TRUE(back.SetDownloadPath(std::string(259, 'q').c_str()));
  EXPECT_EQ(back.GetDownloadPath(), std::string(259, 'q').c_str());
}

// The game folder is kept as text: read back whole however long, never cut where the reader's
// first buffer ends (a cut "D:\...\Tru" would be another folder).
TEST_F(OptSetFileTest, TheGameFolderIsReadBackWhole) {
  for (const std::size_t length : {std::size_t{258}, std::size_t{259}, std::size_t{260},
                                   std::size_t{300}, std::size_t{1000}}) {
    // A double-byte character where the first buffer ends.
    std::string path = "D:\\" + std::string(length - 5, 'g') + "\xD3\xCE";
    // length - 5 leaves room for the three-character drive prefix and the two trailing bytes; for
    // example, 258 gives 253 'g' characters.
    ASSERT_EQ(path.size(), length);
    ASSERT_TRUE(opt_->SetGameLoadPath(path.c_str(), 1));
    EXPECT_EQ(opt_->GetGameLoadPath(1), path.c_str()) << length;
  }
}

// A settings file that exists but cannot be read is not an empty one: the write fails with
// its line and the user's other settings stay.
TEST_F(OptSetFileTest, AWriteThatFailsAnswersFalseWithALineAndLeavesTheFile) {
  testing_support::CapturedLogs logs;
  const std::string before = "[StartupSet]\r\nStartup=kept\r\n[TGC]\r\ncode=00\r\n";
  WriteFile(Ini(), before);
  // Mode 0 only blocks access when the writes run as an unprivileged user, because a privileged
  // one could still open the file.
  testing_support::GiveToUnprivileged(dir_.path());
  ASSERT_EQ(::chmod(Ini().c_str(), 0), 0);
  testing_support::RunUnprivileged([&] {
    EXPECT_FALSE(opt_->SetStartupSettings(StartupSettings()));
    EXPECT_FALSE(opt_->SetGameLoadPath("Games", 0));
  });
  // The file is byte-identical afterwards, including the unrelated [TGC] section.
  EXPECT_EQ(ReadFile(Ini()), before);
  const auto errors = logs.errors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].rfind("ERROR [Common/OptSetFile]>[", 0), 0u) << errors[0];
  // ErrorCode=13 is the permission-denied errno, which the log line carries along with the file,
  // section and key.
  EXPECT_NE(errors[0].find(std::string("], [OptSetFile::SetStartupSettings]\r\n   X: 写入设置失败: "
                                       "File=") +
                           opt_->SettingsPath().c_str() +
                           ", Section=StartupSet, Key=Startup, ErrorCode=13, ErrorMessage="),
            std::string::npos)
      << errors[0];
  EXPECT_NE(errors[1].find("[OptSetFile::SetGameLoadPath]"), std::string::npos) << errors[1];

  // A folder that is not there: the download-mode file cannot be written either.
  ASSERT_EQ(::chmod(Ini().c_str(), 0600), 0);
  logs.clear();
  opt_->SetBaseFolder(dir_.file("missing").c_str());
  EXPECT_FALSE(opt_->SetDlModeType(3));
  ASSERT_EQ(logs.errors().size(), 1u);
  EXPECT_NE(logs.errors()[0].find("Section=dlMode, Key=type, ErrorCode=2, "), std::string::npos);
}

// A key or value is taken only when the reads give it back as it was: anything else answered
// true, read back otherwise or never, and could add another line on each call.
TEST_F(OptSetFileTest, WebKeysAndValuesThatCannotBeReadBackOrChangeTheFileAreRefused) {
  ASSERT_TRUE(opt_->SetWebValue("token", "abc"));
  // This baseline text must stay byte-for-byte the same after every refused call below.
  const std::string before = ReadFile(Ini());
  const std::string tooLong(1024, 'w');
  // Refused values have outer whitespace, surrounding quotes, line breaks or 1024 characters.
  // Refused keys have outer whitespace or contain ';', '=', a leading '[' or a line break. A null
  // key or value is also refused.
  const std::pair<const char*, const char*> refused[] = {
      {"k", " v"},     {"k", "v\t"},    {"k", "\"v\""},   {"k", "'v'"},     {"k", tooLong.c_str()},
      {"token ", "v"}, {" token", "v"}, {"\ttoken", "v"}, {" ;token", "v"}, {"a;b", "v"},
      {";c", "v"},     {"a=b", "v"},    {"[x", "v"},      {"a\rb", "v"},    {"a\nb", "v"},
      {"k", "v\r"},    {"k", "v\nx"},   {nullptr, "v"},   {"k", nullptr}};
  for (const auto& [key, value] : refused) {
    EXPECT_FALSE(opt_->SetWebValue(key, value)) << (key ? key : "null");
    EXPECT_EQ(ReadFile(Ini()), before);
  }
  for (const char* key : {"a[0]", "x]", "two words"}) {
    // Each key is set twice with the same value, which must replace the first line rather than add
    // a second.
    ASSERT_TRUE(opt_->SetWebValue(key, "x=y [z];")) << key;
    ASSERT_TRUE(opt_->SetWebValue(key, "x=y [z];")) << key;
    EXPECT_STREQ(opt_->GetWebValue(key).c_str(), "x=y [z];") << key;
  }
  // Each accepted key is appended once, in the order set, after the baseline.
  EXPECT_EQ(ReadFile(Ini()), before + "a[0]=x=y [z];\r\nx]=x=y [z];\r\ntwo words=x=y [z];\r\n");
  // Key lookup ignores case, so "TOKEN" finds "token".
  EXPECT_STREQ(opt_->GetWebValue("TOKEN").c_str(), "abc");
  // An unmatched quote and a 1023-character value are accepted, unlike the paired quotes and 1024
  // characters refused above.
  for (const std::string& value : {std::string("\"v"), std::string("'v\""), tooLong.substr(1)}) {
    ASSERT_TRUE(opt_->SetWebValue("kept", value.c_str())) << value;
    EXPECT_EQ(opt_->GetWebValue("kept").c_str(), value);
  }
}

}  // namespace
