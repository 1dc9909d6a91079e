/*
 * Checks GameDisplaySettings against the game's registry key: what a first start writes, how
 * stored sizes and flags are read and repaired, and what comes back when the registry cannot be
 * used. It also covers WriteRegistryValue. The fixture points XDG_CONFIG_HOME at a temporary
 * folder, where the registry store lives, so each test starts with an empty key. It also sets one
 * 1366 x 768 monitor, a fixed clock for the stamps in GameRatioReg.log and captured normal logs.
 * Stored and Store read and write the twelve DWORD values directly, to compare with what the
 * settings did.
 */
#include "PlaygateDui/Game/GameDisplaySettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Common/settings/RegistryValue.h"
#include "platform/os/stores/Registry.h"
#include "platform/window/Display.h"
#include "tests/support/CaptureLog.h"
#include "tests/support/FixedClock.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::ReadFile;

// The value names are used exactly as they stand, suffixes included.
constexpr const char* kKey = "Software\\Game\\Game";
const char* const kDefaultWidth = "Screenmanager Resolution Width Default_h680557497";
const char* const kDefaultHeight = "Screenmanager Resolution Height Default_h1380706816";
const char* const kWidth = "ResolutionWith_h2112808937";
const char* const kHeight = "ResolutionHeight_h1843629172";
const char* const kMax = "IsMaxWindows_h1962149684";
const char* const kFull = "ResolutionFullMode_h1920726235";
const char* const kScreenWidth = "Screenmanager Resolution Width_h182942802";
const char* const kScreenHeight = "Screenmanager Resolution Height_h2627697771";
const char* const kMode = "Screenmanager Fullscreen mode_h3630240806";
const char* const kModeDefault = "Screenmanager Fullscreen mode Default_h401710285";
const char* const kNative = "Screenmanager Resolution Use Native_h1405027254";
const char* const kNativeDefault = "Screenmanager Resolution Use Native Default_h1405981789";

using Values = std::map<std::string, DWORD>;

// The game's key as the registry holds it: every REG_DWORD of the twelve.
Values Stored() {
  Values values;
  HKEY key = nullptr;
  // A key that cannot be opened gives an empty map. A value that QueryRegDword does not read is
  // left out, so a value of the wrong type shows as missing.
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return values;
  for (const char* name :
       {kDefaultWidth, kDefaultHeight, kWidth, kHeight, kMax, kFull, kScreenWidth, kScreenHeight,
        kMode, kModeDefault, kNative, kNativeDefault}) {
    DWORD value = 0;
    if (QueryRegDword(key, name, &value)) values[name] = value;
  }
  RegCloseKey(key);
  return values;
}

void Store(const Values& values) {
  HKEY key = nullptr;
  // An ASSERT failure here only returns from Store; the calling test goes on regardless.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  for (const auto& [name, value] : values) ASSERT_TRUE(SetRegDword(key, name.c_str(), value));
  RegCloseKey(key);
}

// The order matches every expected list below: width, height, default width, default height,
// maximised, full screen.
std::vector<int> AsList(const GameDisplayValues& v) {
  return {v.width, v.height, v.defaultWidth, v.defaultHeight, v.maximised, v.fullScreen};
}

// A game that ran before: every value present and usable.
Values RanBefore() {
  // Windowed 1280 x 720 with defaults of 1920 x 1080; the engine modes 3 and 2 are the values the
  // settings put back.
  return {{kDefaultWidth, 1920},
          {kDefaultHeight, 1080},
          {kWidth, 1280},
          {kHeight, 720},
          {kMax, 0},
          {kFull, 0},
          {kScreenWidth, 1280},
          {kScreenHeight, 720},
          {kMode, 3},
          {kModeDefault, 2},
          {kNative, 1},
          {kNativeDefault, 1}};
}

class GameDisplaySettingsTest : public ::testing::Test {
 protected:
  GameDisplaySettingsTest()
      : config_("XDG_CONFIG_HOME", dir_.file("config").c_str()), clock_(2024, 3, 5, 14, 7, 9) {
    // One 1366 x 768 monitor whose work area starts 30 pixels down; the destructor resets the
    // list.
    platform::window::SetMonitors({{{0, 0, 1366, 768}, {0, 30, 1366, 768}, true}});
    // GameRatioReg.log is written into this folder.
    settings_.SetExeFolder(dir_.path().c_str());
  }
  ~GameDisplaySettingsTest() override { platform::window::ResetMonitors(); }

  std::string RatioLog() { return ReadFile(dir_.file("GameRatioReg.log")); }

  testing_support::TempDir dir_;
  testing_support::ScopedEnv config_;
  testing_support::FixedClock clock_;
  testing_support::CapturedLogs logs_;
  GameDisplaySettings settings_;
};

// A first start on a 1366 x 768 screen: 1600 x 900, a maximised window, not full screen.
TEST_F(GameDisplaySettingsTest, AFirstStartSetsUpAMaximisedWindowOfAtLeast1600By900) {
  // The returned values and Values() agree. The returned maximised flag is 0 while the key now
  // stores 1; the second reading below returns 1.
  EXPECT_EQ(AsList(settings_.ApplyGameDisplaySettings()),
            (std::vector<int>{1600, 900, 1600, 900, 0, 0}));
  EXPECT_EQ(AsList(settings_.Values()), (std::vector<int>{1600, 900, 1600, 900, 0, 0}));
  EXPECT_EQ(Stored(), (Values{{kDefaultWidth, 1600},
                              {kDefaultHeight, 900},
                              {kWidth, 1600},
                              {kHeight, 900},
                              {kMax, 1},
                              {kFull, 0},
                              {kScreenWidth, 1600},
                              {kScreenHeight, 900},
                              {kMode, 3},
                              {kModeDefault, 2},
                              {kNative, 1},
                              {kNativeDefault, 1}}));
  const std::string stamp = "2024-03-05 14:07:09 ";
  // GameRatioReg.log gets five stamped lines, while only the two default-size lines also reach the
  // normal log.
  EXPECT_EQ(RatioLog(), stamp +
                            "写注册表默认值：Screenmanager Resolution Width_h182942802 = 1600\n" +
                            stamp + "写全屏标记 = 1\n" + stamp +
                            "写注册表默认值：Screenmanager Resolution Height_h2627697771 = 900\n" +
                            stamp + "写全屏标记 = 1\n" + stamp + "写全屏标记 = 0\n");
  EXPECT_EQ(logs_.normal(),
            (std::vector<std::string>{
                "写注册表默认值：Screenmanager Resolution Width_h182942802 = 1600",
                "写注册表默认值：Screenmanager Resolution Height_h2627697771 = 900"}));

  // The watcher's second reading finds the window maximised; nothing more is written.
  const std::string log = RatioLog();
  EXPECT_EQ(AsList(settings_.ApplyGameDisplaySettings()),
            (std::vector<int>{1600, 900, 1600, 900, 1, 0}));
  EXPECT_EQ(RatioLog(), log);
}

TEST_F(GameDisplaySettingsTest, StoredValuesAreReadAndRepairedByTheirRules) {
  // In the last case the default width of 100 is raised to 1600 first. The width of 255 and the
  // height of 127 then take the defaults, 1600 and the kept 1080.
  const struct {
    const char* name;
    Values changes;  // over a game that ran before
    std::vector<int> values;
    Values stored;  // the values that differ afterwards
    std::string log;
  } cases[] = {
      {"kept as they are", {}, {1280, 720, 1920, 1080, 0, 0}, {}, ""},
      {"full screen clears the maximised flag",
       {{kFull, 1}, {kMax, 1}},
       {1280, 720, 1920, 1080, 1, 1},
       {{kFull, 1}, {kMax, 0}},
       "写最大化标记 = 0\n"},
      {"native resolution off makes a maximised window",
       {{kNative, 0}},
       {1280, 720, 1920, 1080, 0, 0},
       {{kNative, 0}, {kMax, 1}},
       ""},
      {"native off wins over full screen, the values keep full screen",
       {{kNative, 0}, {kFull, 1}},
       {1280, 720, 1920, 1080, 0, 1},
       {{kNative, 0}, {kMax, 1}},
       "写最大化标记 = 0\n"},
      {"a full-screen flag other than 1 is not full screen",
       {{kFull, 2}, {kMax, 7}},
       {1280, 720, 1920, 1080, 7, 0},
       {{kFull, 2}, {kMax, 7}},
       ""},
      {"engine modes are put back",
       {{kMode, 1}, {kModeDefault, 0}},
       {1280, 720, 1920, 1080, 0, 0},
       {},
       "Screenmanager Fullscreen mode_h3630240806 = 3\n"
       "Screenmanager Fullscreen mode Default_h401710285 = 2\n"},
      {"sizes below the minimum take the defaults",
       {{kWidth, 255}, {kHeight, 127}, {kDefaultWidth, 100}},
       {1600, 1080, 1600, 1080, 0, 0},
       {{kWidth, 1600}, {kHeight, 1080}, {kDefaultWidth, 1600}},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Deleting the key and the log keeps one case's values and log lines out of the next.
    RegDeleteTreeA(HKEY_CURRENT_USER, kKey);
    std::filesystem::remove(dir_.file("GameRatioReg.log"));
    // Each case stores RanBefore with its changes, and expects RanBefore with only the listed
    // differences.
    Values before = RanBefore();
    for (const auto& [name, value] : c.changes) before[name] = value;
    Store(before);
    EXPECT_EQ(AsList(settings_.ApplyGameDisplaySettings()), c.values);
    Values expected = RanBefore();
    for (const auto& [name, value] : c.stored) expected[name] = value;
    EXPECT_EQ(Stored(), expected);
    std::string log;
    // Splits the expected log at each newline and puts the fixed clock's stamp before every line,
    // so an empty log expects nothing written.
    for (std::size_t start = 0, end; (end = c.log.find('\n', start)) != std::string::npos;
         start = end + 1)
      log += "2024-03-05 14:07:09 " + c.log.substr(start, end - start + 1);
    EXPECT_EQ(RatioLog(), log);
  }
}

// Another type or size counts as missing and is replaced.
TEST_F(GameDisplaySettingsTest, AValueOfAnotherTypeCountsAsMissing) {
  Store(RanBefore());
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, kWidth, 0, REG_SZ, reinterpret_cast<const BYTE*>("1280"), 5),
            ERROR_SUCCESS);
  RegCloseKey(key);
  // The REG_SZ width counts as missing and takes the stored default width, 1920, which Stored then
  // reads back as a DWORD.
  EXPECT_EQ(settings_.ApplyGameDisplaySettings().width, 1920);
  EXPECT_EQ(Stored()[kWidth], 1920u);
}

TEST_F(GameDisplaySettingsTest, WithoutTheGamesKeyEveryValueIsZero) {
  // The registry's store is a folder: it can be neither read nor written.
  std::filesystem::create_directories(dir_.file("config/Morvane/registry/HKEY_CURRENT_USER.reg"));
  // The first call meets the same unusable store, so the second shows the failure repeats, and
  // neither call creates a log file.
  settings_.ApplyGameDisplaySettings();
  EXPECT_EQ(AsList(settings_.ApplyGameDisplaySettings()), (std::vector<int>{0, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("GameRatioReg.log")));
}

TEST(WriteRegistryValue, SetsATextAndReportsFailure) {
  testing_support::TempDir dir;
  testing_support::ScopedEnv config("XDG_CONFIG_HOME", dir.path().c_str());
  // 0 means success. The text is stored as REG_SZ with its terminating NUL, so 4 bytes come back.
  EXPECT_EQ(WriteRegistryValue("Software\\Game\\Game", "Note", "abc"), 0);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Game\\Game", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  char text[8] = {};
  DWORD size = sizeof(text);
  DWORD type = 0;
  EXPECT_EQ(RegQueryValueExA(key, "Note", nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(std::string(text, size), std::string("abc", 4));

  // With the registry store replaced by a folder, creating the key fails, so the call returns 1
  // and prints its message to stdout.
  std::filesystem::remove_all(dir.file("Morvane/registry"));
  std::filesystem::create_directories(dir.file("Morvane/registry/HKEY_CURRENT_USER.reg"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(WriteRegistryValue("Software\\Game\\Game", "Note", "abc"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "创建注册表失败\n");
}

}  // namespace
