// The game's display preferences in its registry key and the "GameAssist.log" lines.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Common/device/CommonDeviceInfo.h"
#include "Common/startup/LaunchHelper.h"
#include "tests/Common/device/FakeDeviceProbe.h"
#include "tests/Common/settings/TestRegistry.h"
#include "tests/support/CaptureLog.h"
#include "tests/support/FixedClock.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

namespace {

using namespace testing_support;

// Every value the tests inspect lives under this one key. The value names are matched exactly,
// suffixes included, because the expected log lines in the resolution test spell the same names
// out character for character.
constexpr const char* kGameKey = "Software\\Game\\Game";
constexpr const char* kWidth = "ResolutionWith_h2112808937";
constexpr const char* kHeight = "ResolutionHeight_h1843629172";
constexpr const char* kScreenWidth = "Screenmanager Resolution Width_h182942802";
constexpr const char* kScreenHeight = "Screenmanager Resolution Height_h2627697771";
constexpr const char* kMode = "Screenmanager Fullscreen mode_h3630240806";
constexpr const char* kModeDefault = "Screenmanager Fullscreen mode Default_h401710285";
constexpr const char* kFullMode = "ResolutionFullMode_h1920726235";
constexpr const char* kMaxWindows = "IsMaxWindows_h1962149684";
// Holds the graphics settings as JSON text in a REG_BINARY value; Graphics() reads it back only
// under that type.
constexpr const char* kGraphics = "EscView_h116277661";
// Set to DWORD 1 each time the helper stores graphics settings; the unreadable-settings tests
// check that it is never created when nothing was written.
constexpr const char* kGearFlag = "GearSetFlag_h2553330714";

// The template as stored on a first start, with the given level.
std::string TemplateText(int level) {
  // Shared tail of Config and TempConfig: each copy closes its own object with the last brace
  // here, so the two objects differ only in their "400002" entry (1 against 2).
  const std::string rest =
      R"("400003":0,"400004":1,"400005":1,"400006":0,"400009":1,"400010":1,"400011":1,)"
      R"("400012":1,"400013":1,"400014":1,"400015":1,"400016":1,"400017":1,"400018":0,)"
      R"("400019":2,"400020":1,"400021":1,"400022":2,"400023":1,"400024":1,"400025":1,)"
      R"("400026":1,"400027":1,"400028":0,"400029":1,"400030":0,"400031":0})";
  // Compared byte for byte with what the helper stores, so any change of spacing, member order or
  // number form fails. TemplateText(4) yields ..."TotalGear":4,"Config":{...},"TempConfig":{...}}
  // with the final "}" closing the outer object. The Id is above 2^53 and not a multiple of 128,
  // so a double cannot hold it: it comes back only if kept as digits.
  return R"({"_t":"EscViewComponent","Id":789830432601473148,"TotalGear":)" +
         std::to_string(level) + R"(,"Config":{"400001":0,"400002":1,)" + rest +
         R"(,"TempConfig":{"400001":0,"400002":2,)" + rest + "}";
}

// A registry and an executable folder of the test's own, a fixed clock, and a device
// description from a fake probe.
class GameDisplay : public ::testing::Test {
 protected:
  GameDisplay() : clock_(2026, 12, 14, 18, 30, 5) {
    // One adapter with vendor 0x10DE and 8 GiB (8 << 30 bytes); with this probe the first load
    // reports level 4. Tests may add adapters before the first helper() call.
    probe_.gpus = {{"NVIDIA GeForce GTX 1060 6GB", 0x10DE, 8ULL << 30}};
    probe_.machineId = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
  }

  // Builds the device description and the helper on first use only, so a test can still change
  // probe_ or the environment before either exists. The helper gets the temporary folder with a
  // trailing backslash as its executable folder, and GameAssist.log appears in that folder.
  CLaunchHelper& helper() {
    if (!device_) device_ = std::make_unique<CCommonDeviceInfo>(probe_);
    if (!helper_)
      helper_ = std::make_unique<CLaunchHelper>((dir_.path() + "\\").c_str(), device_.get());
    return *helper_;
  }
  // An absent log reads as empty, so "nothing logged" passes whether or not the file was created.
  std::string Log() const {
    const std::string path = dir_.file("GameAssist.log");
    return std::filesystem::exists(path) ? ReadFile(path) : std::string();
  }
  static std::optional<RegValue> Value(const char* name) { return GetRegValue(kGameKey, name); }
  // A missing value or one of another type gives "(none)", which no expected JSON text equals.
  static std::string Graphics() {
    auto value = Value(kGraphics);
    return value && value->first == REG_BINARY ? value->second : "(none)";
  }

  // Declaration order matters: dir_ is built before config_ reads its path, and helper_ is
  // destroyed before device_, whose raw pointer it holds.
  TempDir dir_;
  // Points the registry store into this test's own folder, so values written by one test never
  // reach another; the store file lies below config.
  ScopedEnv config_{"XDG_CONFIG_HOME", (dir_.path() + "/config").c_str()};
  FixedClock clock_;
  FakeDeviceProbe probe_;
  std::unique_ptr<CCommonDeviceInfo> device_;
  std::unique_ptr<CLaunchHelper> helper_;
};

// With no flags stored, only the two fullscreen mode values are created (3 and 2); both flag
// values stay absent and nothing is logged.
TEST_F(GameDisplay, WindowModeOnAMachineWhereTheGameNeverRan) {
  EXPECT_EQ(helper().SetGameWindowMode(1, 0), 1);
  EXPECT_FALSE(Value(kFullMode).has_value());
  EXPECT_FALSE(Value(kMaxWindows).has_value());
  EXPECT_EQ(Value(kMode), DwordValue(3));
  EXPECT_EQ(Value(kModeDefault), DwordValue(2));
  EXPECT_EQ(Log(), "");
}

// Both flags exist, so both are rewritten: the first argument goes to IsMaxWindows (0 to 1), the
// second to ResolutionFullMode (1 to 0).
TEST_F(GameDisplay, WindowModeUpdatesOnlyFlagsTheGameWrote) {
  ASSERT_TRUE(PutRegDword(kGameKey, kFullMode, 1));
  ASSERT_TRUE(PutRegDword(kGameKey, kMaxWindows, 0));
  helper().SetGameWindowMode(1, 0);
  EXPECT_EQ(Value(kFullMode), DwordValue(0));
  EXPECT_EQ(Value(kMaxWindows), DwordValue(1));

  // Sentinels of -1 show that the getter writes both outputs, read back from the same two flags.
  int maximised = -1, fullScreen = -1;
  EXPECT_EQ(helper().GetGameWindowMode(maximised, fullScreen), 1);
  EXPECT_EQ(maximised, 1);
  EXPECT_EQ(fullScreen, 0);
}

TEST_F(GameDisplay, MissingOrMisshapenModeFlagsLeaveTheOutputs) {
  // Two bytes under the DWORD type while the other flag is absent; the outputs keep 7 and 9, so
  // neither a short value nor a missing one is read as zero.
  ASSERT_TRUE(PutRegValue(kGameKey, kMaxWindows, REG_DWORD, std::string(2, '\1')));  // short
  int maximised = 7, fullScreen = 9;
  helper().GetGameWindowMode(maximised, fullScreen);
  EXPECT_EQ(maximised, 7);
  EXPECT_EQ(fullScreen, 9);
}

TEST_F(GameDisplay, ResolutionIsWrittenAndLoggedEachTimeModesOnlyWhenChanged) {
  // Mode 1 is preset so the first call changes it to 3 and logs one line; the second call finds 3
  // already and adds no mode line, while the four sizes are written and logged on both calls.
  ASSERT_TRUE(PutRegDword(kGameKey, kMode, 1));
  helper().SetGameResolution(1600, 900);
  helper().SetGameResolution(1600, 900);
  const std::pair<const char*, DWORD> sizes[] = {
      {kWidth, 1600}, {kHeight, 900}, {kScreenWidth, 1600}, {kScreenHeight, 900}};
  for (const auto& [name, value] : sizes) EXPECT_EQ(Value(name), DwordValue(value)) << name;
  EXPECT_EQ(Value(kMode), DwordValue(3));
  EXPECT_EQ(Value(kModeDefault), DwordValue(2));
  // Each call logs the four sizes in this order, every line ending in CR LF.
  const std::string lines =
      "2026-12-14 18:30:05 重设置注册表分辨率 ResolutionWith_h2112808937 = 1600\r\n"
      "2026-12-14 18:30:05 重设置注册表分辨率 ResolutionHeight_h1843629172 = 900\r\n"
      "2026-12-14 18:30:05 重设置注册表分辨率 Screenmanager Resolution Width_h182942802 = 1600\r\n"
      "2026-12-14 18:30:05 重设置注册表分辨率 Screenmanager Resolution Height_h2627697771 = 900\r\n";
  EXPECT_EQ(Log(), lines + "2026-12-14 18:30:05 Screenmanager Fullscreen mode_h3630240806 = 3\r\n" +
                       lines);
}

// No settings are stored yet: the helper stores the template with the machine's level and reports
// that level, but reports window mode and resolution as 0 even though the stored Config holds 1
// under "400002".
TEST_F(GameDisplay, FirstLoadStoresTheTemplateWithTheMachinesLevel) {
  int windowMode = -1, resolution = -1, level = -1;
  EXPECT_EQ(helper().LoadGraphicsGear(windowMode, resolution, level), 1);
  EXPECT_EQ(windowMode, 0);
  EXPECT_EQ(resolution, 0);
  EXPECT_EQ(level, 4);
  EXPECT_EQ(Graphics(), TemplateText(4));
  EXPECT_EQ(Value(kGearFlag), DwordValue(1));
}

TEST_F(GameDisplay, AnIntelAdapterLastGetsLevelOne) {
  // Appended before helper() first runs, so the device description includes it; the level drops
  // from 4 to 1, as in the vendor 0x8086 row of the table below.
  probe_.gpus.push_back({"Intel(R) UHD Graphics 630", 0x8086, 8ULL << 30});
  int windowMode = 0, resolution = 0, level = 0;
  helper().LoadGraphicsGear(windowMode, resolution, level);
  EXPECT_EQ(level, 1);
  EXPECT_EQ(Graphics(), TemplateText(1));
}

// Neighbouring rows differ by one in a single input to pin each threshold: with 2 processors,
// shared 6144000 gives 4 and 6143999 gives 2; shared 2048000 gives 1; with shared 2048001, total
// 2048001 gives 2 but 2048000 gives 1. Vendor 0x8086 or one processor gives 1 whatever the memory.
TEST(GraphicsLevel, FollowsVendorProcessorsAndMemory) {
  const struct {
    DWORD vendor;
    int processors;
    std::uint64_t shared;
    std::uint64_t total;
    int level;
  } cases[] = {
      {0x8086, 8, 8ULL << 30, 16ULL << 30, 1},  // Intel, whatever else
      {0x10DE, 1, 8ULL << 30, 16ULL << 30, 1},  // one processor
      {0x10DE, 2, 6144000, 16ULL << 30, 4},    {0x10DE, 2, 6143999, 16ULL << 30, 2},
      {0x10DE, 2, 2048001, 2048001, 2},        {0x10DE, 2, 2048001, 2048000, 1},
      {0x10DE, 2, 2048000, 16ULL << 30, 1},    {0x1002, 4, 0, 0, 1},
  };
  // The message names the inputs of a failing row.
  for (const auto& c : cases)
    EXPECT_EQ(CLaunchHelper::GraphicsLevelFor(c.vendor, c.processors, c.shared, c.total), c.level)
        << c.vendor << " " << c.processors << " " << c.shared << " " << c.total;
}

// Config holds window mode 2 under "400001" and resolution 5 under "400002"; TempConfig's
// different "400001" is not what gets reported. The Id is 2^53 + 1, which a double cannot hold,
// and member order, the extra array and the unknown "400099" must all come back unchanged, with
// only TotalGear edited from 3 to 2.
TEST_F(GameDisplay, StoredLevelThreeReadsAsTwoAndIsWrittenBack) {
  ASSERT_TRUE(PutRegValue(
      kGameKey, kGraphics, REG_BINARY,
      R"({"Id":9007199254740993,"_t":"EscViewComponent","TotalGear":3,"Extra":[1.5,"x"],)"
      R"("Config":{"400002":5,"400001":2,"400099":-7},"TempConfig":{"400001":1}})"));
  int windowMode = 0, resolution = 0, level = 0;
  helper().LoadGraphicsGear(windowMode, resolution, level);
  EXPECT_EQ(windowMode, 2);
  EXPECT_EQ(resolution, 5);
  EXPECT_EQ(level, 2);
  // Order, types and the 64-bit id kept digit for digit.
  EXPECT_EQ(Graphics(),
            R"({"Id":9007199254740993,"_t":"EscViewComponent","TotalGear":2,"Extra":[1.5,"x"],)"
            R"("Config":{"400002":5,"400001":2,"400099":-7},"TempConfig":{"400001":1}})");
  EXPECT_EQ(Value(kGearFlag), DwordValue(1));
}

// The Id is the largest 64-bit unsigned value, kept digit for digit. With window mode 1 all three
// entries change; with mode 2 the resolution entry keeps its stored 3 although 7 is passed, and
// level 0 is written as given.
TEST_F(GameDisplay, SettingEditsOnlyTheThreeEntries) {
  const std::string stored = R"({"_t":"EscViewComponent","Id":18446744073709551615,"TotalGear":4,)"
                             R"("Config":{"400001":0,"400002":3,"400003":1}})";
  const struct {
    int windowMode, resolution, level;
    const char* expected;
  } cases[] = {
      {1, 7, 2,
       R"({"_t":"EscViewComponent","Id":18446744073709551615,"TotalGear":2,)"
       R"("Config":{"400001":1,"400002":7,"400003":1}})"},
      {2, 7, 0,
       R"({"_t":"EscViewComponent","Id":18446744073709551615,"TotalGear":0,)"
       R"("Config":{"400001":2,"400002":3,"400003":1}})"},
  };
  for (const auto& c : cases) {
    // Restored before each case so both start from the same text.
    ASSERT_TRUE(PutRegValue(kGameKey, kGraphics, REG_BINARY, stored));
    EXPECT_EQ(helper().SetGraphicsGear(c.windowMode, c.resolution, c.level), 1);
    EXPECT_EQ(Graphics(), c.expected);
    EXPECT_EQ(Value(kGearFlag), DwordValue(1));
  }
}

TEST_F(GameDisplay, MembersMissingOrOfAnotherTypeAreNeitherAddedNorChanged) {
  // TotalGear and "400002" hold strings and "400001" is missing, so no entry has the type the
  // helper expects.
  const std::string stored = R"({"TotalGear":"high","Config":{"400002":"1920*1080"},"Id":1})";
  ASSERT_TRUE(PutRegValue(kGameKey, kGraphics, REG_BINARY, stored));
  // Setting leaves the text byte for byte and adds no member; loading then reports 0 for every
  // output, overwriting the -1 sentinels.
  helper().SetGraphicsGear(1, 7, 2);
  EXPECT_EQ(Graphics(), stored);
  int windowMode = -1, resolution = -1, level = -1;
  helper().LoadGraphicsGear(windowMode, resolution, level);
  EXPECT_EQ(windowMode, 0);
  EXPECT_EQ(resolution, 0);
  EXPECT_EQ(level, 0);
}

TEST_F(GameDisplay, UnreadableSettingsAreNeitherReadNorWritten) {
  // An unterminated object, a top-level array, a bare number, empty text, an object with trailing
  // text, and a byte that is never valid in UTF-8.
  const std::string texts[] = {
      "{\"TotalGear\":4", "[1,2]", "42", "", "{} trailing", std::string("{\"TotalGear\":\xff}")};
  // After both a load and a set each text must stay exactly as stored, with all outputs 0 and no
  // flag; since the flag check runs on every pass, a flag left by an earlier text also fails.
  for (const std::string& text : texts) {
    ASSERT_TRUE(PutRegValue(kGameKey, kGraphics, REG_BINARY, text));
    int windowMode = -1, resolution = -1, level = -1;
    helper().LoadGraphicsGear(windowMode, resolution, level);
    helper().SetGraphicsGear(1, 7, 2);
    EXPECT_EQ(windowMode, 0) << text;
    EXPECT_EQ(resolution, 0) << text;
    EXPECT_EQ(level, 0) << text;
    EXPECT_EQ(Graphics(), text);
    EXPECT_FALSE(Value(kGearFlag).has_value());
  }
}

// Settings whose deepest value lies at the given level (the object itself is level 1).
std::string NestedSettings(int levels) {
  // Object at level 1 with "Deep" holding levels - 1 nested empty arrays: NestedSettings(3) ends
  // in "Deep":[[]]}. Its Config reads as window mode 1 and resolution 5 whenever the text is
  // accepted.
  return R"({"_t":"EscViewComponent","TotalGear":3,"Config":{"400001":1,"400002":5},"Deep":)" +
         std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
}

// Found by fuzzing: a value nested 100,000 levels deep crashed every start while it was
// written back. Beyond 64 levels a value is unreadable settings; 64 levels still are settings.
TEST_F(GameDisplay, SettingsNestedBeyondSixtyFourLevelsAreUnreadable) {
  // Both depths beyond 64 are treated like the unreadable texts: outputs 0, text untouched, no
  // flag.
  for (const int levels : {100000, 65}) {
    const std::string deep = NestedSettings(levels);
    ASSERT_TRUE(PutRegValue(kGameKey, kGraphics, REG_BINARY, deep));
    int windowMode = -1, resolution = -1, level = -1;
    helper().LoadGraphicsGear(windowMode, resolution, level);
    helper().SetGraphicsGear(1, 7, 2);
    EXPECT_EQ(windowMode, 0) << levels;
    EXPECT_EQ(resolution, 0) << levels;
    EXPECT_EQ(level, 0) << levels;
    // EXPECT_TRUE reports only the depth when it fails, instead of printing both very long texts.
    EXPECT_TRUE(Graphics() == deep) << levels;
    EXPECT_FALSE(Value(kGearFlag).has_value()) << levels;
  }
  // At exactly 64 levels the settings are read: TotalGear 3 comes back as level 2, as in the
  // stored-level test, and is written back.
  ASSERT_TRUE(PutRegValue(kGameKey, kGraphics, REG_BINARY, NestedSettings(64)));
  int windowMode = -1, resolution = -1, level = -1;
  helper().LoadGraphicsGear(windowMode, resolution, level);
  EXPECT_EQ(windowMode, 1);
  EXPECT_EQ(resolution, 5);
  EXPECT_EQ(level, 2);
  std::string rewritten = NestedSettings(64);
  // 13 is the length of "\"TotalGear\":3", so only that member's digit changes.
  rewritten.replace(rewritten.find("\"TotalGear\":3"), 13, "\"TotalGear\":2");
  EXPECT_EQ(Graphics(), rewritten);
}

// Unlike trailing text, one terminating zero byte after the object still lets it be read;
// TotalGear 1 reports as level 1.
TEST_F(GameDisplay, SettingsStoredWithATerminatingZeroAreRead) {
  ASSERT_TRUE(
      PutRegValue(kGameKey, kGraphics, REG_BINARY,
                  std::string(R"({"TotalGear":1,"Config":{"400001":1,"400002":6}})") + '\0'));
  int windowMode = 0, resolution = 0, level = 0;
  helper().LoadGraphicsGear(windowMode, resolution, level);
  EXPECT_EQ(windowMode, 1);
  EXPECT_EQ(resolution, 6);
  EXPECT_EQ(level, 1);
}

TEST_F(GameDisplay, AssistLogLinesAreAppendedWithTheLocalTime) {
  helper().WriteAssistLog("first");
  // A second FixedClock takes over from clock_ while it lives, so the next line carries its time;
  // lines are appended, each ending in CR LF, with UTF-8 text kept as given.
  FixedClock later(2027, 1, 2, 3, 4, 5);
  helper().WriteAssistLog("窗口 = 1");
  EXPECT_EQ(Log(), "2026-12-14 18:30:05 first\r\n2027-01-02 03:04:05 窗口 = 1\r\n");
}

// The answer is inverted from a success flag: 0 means stored. The REG_SZ value keeps its
// terminating zero byte.
TEST_F(GameDisplay, CreateRegValueAnswersZeroOnSuccessAndOneOnFailure) {
  EXPECT_EQ(CLaunchHelper::CreateRegValue("Software\\Test\\Key", "Name", "文本"), 0);
  EXPECT_EQ(GetRegValue("Software\\Test\\Key", "Name"),
            RegValue(REG_SZ, std::string("文本") + '\0'));

  // A regular file where the config folder should be makes the store impossible to create, so the
  // call answers 1 and prints its line to standard output.
  WriteFile(dir_.file("blocked"), "a file, not a folder");
  ScopedEnv blocked("XDG_CONFIG_HOME", dir_.file("blocked").c_str());
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(CLaunchHelper::CreateRegValue("Software\\Test\\Other", "", ""), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "创建注册表失败\n");
}

TEST_F(GameDisplay, NothingIsWrittenWhenTheGameKeyCannotBeMade) {
  WriteFile(dir_.file("blocked"), "a file, not a folder");
  helper();  // the device description collected first
  // From here the store cannot be made, so nothing is stored or logged; standard output is
  // captured only to keep the failure lines out of the test's output.
  ScopedEnv blocked("XDG_CONFIG_HOME", dir_.file("blocked").c_str());
  ::testing::internal::CaptureStdout();
  helper().SetGameResolution(1600, 900);
  int windowMode = -1, resolution = -1, level = -1;
  helper().LoadGraphicsGear(windowMode, resolution, level);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(Log(), "");
  // The load still sets the level to 0 rather than leaving -1 or reporting the machine's level.
  EXPECT_EQ(level, 0);
}

// A registry store that exists but cannot be read is not an empty one: no operation replaces
// it with only its own values, and each failed write leaves a line.
TEST_F(GameDisplay, AStoreThatCannotBeReadKeepsEveryValue) {
  // A width written as four raw bytes under the DWORD type, plus stored settings, so the store
  // file has content that any rewrite would lose.
  ASSERT_TRUE(PutRegValue(kGameKey, kWidth, REG_DWORD, std::string("\x40\x06\0\0", 4)));
  ASSERT_TRUE(PutRegValue(kGameKey, kGraphics, REG_BINARY, TemplateText(3)));
  helper();  // the device description collected first
  const std::string store = dir_.file("config/Morvane/registry/HKEY_CURRENT_USER.reg");
  const std::string before = ReadFile(store);
  // The folder goes to the unprivileged user, then the store file loses every permission: it
  // exists but cannot be read.
  GiveToUnprivileged(dir_.path());
  ASSERT_EQ(::chmod(store.c_str(), 0), 0);
  CapturedLogs logs;
  int windowMode = -1, resolution = -1, level = -1;
  ::testing::internal::CaptureStdout();
  // Run without privileges, since a privileged process can read a file despite mode 0.
  RunUnprivileged([&] {
    helper().SetGameResolution(1600, 900);
    helper().SetGameWindowMode(1, 1);
    helper().LoadGraphicsGear(windowMode, resolution, level);
  });
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("创建注册表失败\n"), std::string::npos);
  // The store is byte for byte as before, nothing is logged and the level reads 0; each error line
  // names the game key.
  EXPECT_EQ(ReadFile(store), before);
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(level, 0);
  ASSERT_FALSE(logs.errors().empty());
  for (const std::string& line : logs.errors())
    EXPECT_NE(line.find("创建注册表失败: Key=Software\\Game\\Game, ErrorCode=5"), std::string::npos)
        << line;
}

}  // namespace
