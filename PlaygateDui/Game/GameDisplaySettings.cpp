/*
 * Reads the game's display values from its registry key, repairs missing or unusable ones, and
 * keeps the result as a copy guarded by a mutex. ApplyGameDisplaySettings takes the lock, runs
 * WriteGameDisplayRegistry and stores what it answers. Values() returns that stored copy under the
 * same lock. The registry pass settles the default sizes, then the sizes, then the flags, the
 * screen-manager values and the use-native values. Notable writes are appended with a timestamp to
 * a log file in the folder given to SetExeFolder.
 */
#include "PlaygateDui/Game/GameDisplaySettings.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "Common/files/InstallNames.h"
#include "Common/settings/GameRegistryKey.h"
#include "Common/settings/RegistryValue.h"
#include "Common/startup/LaunchHelper.h"
#include "Tabrix/core/AutoString.h"
#include "Tabrix/core/Log.h"
#include "platform/os/files/FileSystem.h"
#include "platform/os/stores/Registry.h"
#include "platform/os/threads/Clock.h"
#include "platform/window/Display.h"

namespace {

constexpr const char* kRatioLog = kGameRatioLog;
constexpr const char* kDefaultWidth = "Screenmanager Resolution Width Default_h680557497";
constexpr const char* kDefaultHeight = "Screenmanager Resolution Height Default_h1380706816";
constexpr const char* kWidth = "ResolutionWith_h2112808937";
constexpr const char* kHeight = "ResolutionHeight_h1843629172";
constexpr const char* kMaxWindows = "IsMaxWindows_h1962149684";
constexpr const char* kFullMode = "ResolutionFullMode_h1920726235";
constexpr const char* kScreenWidth = "Screenmanager Resolution Width_h182942802";
constexpr const char* kScreenHeight = "Screenmanager Resolution Height_h2627697771";
constexpr const char* kFullScreenMode = "Screenmanager Fullscreen mode_h3630240806";
constexpr const char* kFullScreenModeDefault = "Screenmanager Fullscreen mode Default_h401710285";
constexpr const char* kUseNative = "Screenmanager Resolution Use Native_h1405027254";
constexpr const char* kUseNativeDefault = "Screenmanager Resolution Use Native Default_h1405981789";
// These are the floors below which a stored size is treated like a missing one, for both the four
// sizes and the two screen-manager sizes.
constexpr DWORD kMinWidth = 256;
constexpr DWORD kMinHeight = 128;

// A value that cannot be read (missing, another type, another size) counts as missing.
bool Read(HKEY key, const char* name, DWORD* value) { return QueryRegDword(key, name, value); }

// One of the four sizes: kept when present and large enough, otherwise written.
int EnsureSize(HKEY key, const char* name, DWORD minimum, DWORD replacement) {
  DWORD stored = 0;
  // For example, with a minimum of 256, a stored width of 200 is replaced: the replacement is
  // written and returned. A stored 1280 is returned as it is, with no write.
  if (Read(key, name, &stored) && stored >= minimum) return static_cast<int>(stored);
  SetRegDword(key, name, replacement);
  return static_cast<int>(replacement);
}

}  // namespace

void GameDisplaySettings::SetExeFolder(const char* exeFolder) {
  // A null folder becomes empty, so log paths then come out as "/" plus the file name.
  exeFolder_ = exeFolder != nullptr ? exeFolder : "";
}

GameDisplayValues GameDisplaySettings::ApplyGameDisplaySettings() {
  // The lock spans the whole registry pass and the copy, so concurrent calls from the UI thread
  // and watcher threads run one after another.
  std::lock_guard<std::mutex> lock(mutex_);
  GameDisplayValues v;
  WriteGameDisplayRegistry(v.width, v.height, v.defaultWidth, v.defaultHeight, v.maximised,
                           v.fullScreen);
  values_ = v;
  return v;
}

GameDisplayValues GameDisplaySettings::Values() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return values_;
}

void GameDisplaySettings::WriteGameDisplayRegistry(int& width, int& height, int& defaultWidth,
                                                   int& defaultHeight, int& maximised,
                                                   int& fullScreen) {
  // All six outputs are zeroed first, so when the key cannot be opened the caller gets all zeros.
  width = height = defaultWidth = defaultHeight = maximised = fullScreen = 0;
  GameRegistryKey key;
  if (!key.open()) return;
  const HKEY k = key.get();
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
  const int screenHeight = GetSystemMetrics(SM_CYSCREEN);

  // The defaults: at least the screen, and never below 1600 x 900 (compared unsigned).
  const DWORD fallbackWidth = std::max<DWORD>(static_cast<DWORD>(screenWidth), 1600);
  const DWORD fallbackHeight = std::max<DWORD>(static_cast<DWORD>(screenHeight), 900);
  // The defaults are settled before the sizes because the sizes fall back to them. On a 1366x768
  // screen the defaults become 1600x900; on a 2560x1440 screen they become 2560x1440.
  defaultWidth = EnsureSize(k, kDefaultWidth, kMinWidth, fallbackWidth);
  defaultHeight = EnsureSize(k, kDefaultHeight, kMinHeight, fallbackHeight);
  // A missing or too-small width takes the already repaired default width, so a first start ends
  // with width equal to defaultWidth.
  width = EnsureSize(k, kWidth, kMinWidth, static_cast<DWORD>(defaultWidth));
  height = EnsureSize(k, kHeight, kMinHeight, static_cast<DWORD>(defaultHeight));

  DWORD stored = 0;
  // Any stored maximise number is kept as it is. For full mode, only the value 1 counts as full
  // screen.
  if (Read(k, kMaxWindows, &stored)) maximised = static_cast<int>(stored);
  if (Read(k, kFullMode, &stored)) fullScreen = stored == 1 ? 1 : 0;

  AString line;
  // When the screen-manager width is missing or below 256, it is written from width if width
  // exceeds 256, otherwise from the screen width. Since width is at least 256 here, only a width
  // of exactly 256 falls back to the screen. The full-mode flag is also set to 1.
  if (!Read(k, kScreenWidth, &stored) || stored < kMinWidth) {
    const int value = width > 256 ? width : screenWidth;
    SetRegDword(k, kScreenWidth, static_cast<DWORD>(value));
    line.Format("写注册表默认值：%s = %d", kScreenWidth, value);
    Log(0, "%s", line.c_str());
    AppendGameRatioLog(line.c_str(), kRatioLog);
    SetRegDword(k, kFullMode, 1);
    line.Format("写全屏标记 = %d", 1);
    AppendGameRatioLog(line.c_str(), kRatioLog);
  }
  if (!Read(k, kScreenHeight, &stored) || stored < kMinHeight) {
    const int value = height > 128 ? height : screenHeight;
    SetRegDword(k, kScreenHeight, static_cast<DWORD>(value));
    line.Format("写注册表默认值：%s = %d", kScreenHeight, value);
    Log(0, "%s", line.c_str());
    AppendGameRatioLog(line.c_str(), kRatioLog);
    // A first start ends as a maximised window, not full screen.
    for (int flag : {1, 0}) {
      SetRegDword(k, kFullMode, static_cast<DWORD>(flag));
      line.Format("写全屏标记 = %d", flag);
      AppendGameRatioLog(line.c_str(), kRatioLog);
    }
    SetRegDword(k, kMaxWindows, 1);
  }
  // Full mode is read again because the two blocks above may have rewritten it. When it is 1, the
  // maximise flag in the registry is cleared so that both flags are not set together. The returned
  // maximised keeps the value read earlier.
  if (Read(k, kFullMode, &stored)) {
    fullScreen = stored == 1 ? 1 : 0;
    if (fullScreen == 1) {
      SetRegDword(k, kMaxWindows, 0);
      line.Format("写最大化标记 = %d", 0);
      AppendGameRatioLog(line.c_str(), kRatioLog);
    }
  }
  const struct {
    const char* name;
    DWORD value;
  } modes[] = {{kFullScreenMode, 3}, {kFullScreenModeDefault, 2}};
  for (const auto& mode : modes) {
    if (!Read(k, mode.name, &stored)) {
      SetRegDword(k, mode.name, mode.value);
    } else if (stored != mode.value) {
      SetRegDword(k, mode.name, mode.value);
      line.Format("%s = %d", mode.name, static_cast<int>(mode.value));
      AppendGameRatioLog(line.c_str(), kRatioLog);
    }
  }
  // A missing use-native value is written as 1. A stored 0 switches the registry to a windowed,
  // maximised start; the returned values are left as they were.
  if (!Read(k, kUseNative, &stored)) {
    SetRegDword(k, kUseNative, 1);
  } else if (stored == 0) {
    SetRegDword(k, kFullMode, 0);
    SetRegDword(k, kMaxWindows, 1);
  }
  if (!Read(k, kUseNativeDefault, &stored)) SetRegDword(k, kUseNativeDefault, 1);
}

void GameDisplaySettings::AppendGameRatioLog(const char* text, const char* fileName) {
  std::tm local{};
  char stamp[32] = {};
  // When local time is unavailable, the stamp stays empty and the line starts directly with the
  // text.
  if (platform::LocalTime(platform::TimeNow(), &local))
    std::strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S ", &local);
  AString path;
  path.Format("%s/%s", exeFolder_.c_str(), fileName);
  // One append, never through a link or into a FIFO in the log's place.
  std::string line = stamp;
  // A null text gives a line holding only the timestamp.
  line += text != nullptr ? text : "";
  line += '\n';
  platform::fs::AppendToFile(path.c_str(), line);
}

int WriteRegistryValue(const char* subKey, const char* valueName, const char* text) {
  // The helper's result is returned unchanged.
  return CLaunchHelper::CreateRegValue(subKey, valueName, text);
}
