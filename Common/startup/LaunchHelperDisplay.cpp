// CLaunchHelper's part that writes the game's display preferences into the game's registry
// key and notes each size or mode change in "GameAssist.log".
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "Common/device/CommonDeviceInfo.h"
#include "Common/files/InstallNames.h"
#include "Common/settings/GameRegistryKey.h"
#include "Common/settings/RegistryValue.h"
#include "Common/startup/LaunchHelper.h"
#include "Tabrix/core/Log.h"
#include "platform/os/files/FileSystem.h"
#include "platform/os/threads/Clock.h"

namespace {

using GraphicsJson = nlohmann::ordered_json;

constexpr const char* kSource = "Common/LaunchHelperDisplay";
// These names are used exactly as the game stores them. Changing one makes the launcher read and
// write a different value from the game's.
constexpr const char* kWidth = "ResolutionWith_h2112808937";
constexpr const char* kHeight = "ResolutionHeight_h1843629172";
constexpr const char* kScreenWidth = "Screenmanager Resolution Width_h182942802";
constexpr const char* kScreenHeight = "Screenmanager Resolution Height_h2627697771";
// After every size or mode change, _ensureFullScreenModes keeps these two values at 3 and 2.
constexpr const char* kFullScreenMode = "Screenmanager Fullscreen mode_h3630240806";
constexpr const char* kFullScreenModeDefault = "Screenmanager Fullscreen mode Default_h401710285";
constexpr const char* kFullMode = "ResolutionFullMode_h1920726235";
constexpr const char* kMaxWindows = "IsMaxWindows_h1962149684";
// Holds the JSON settings text as a binary value. Every store also sets kGearSetFlag to 1.
constexpr const char* kGraphics = "EscView_h116277661";
constexpr const char* kGearSetFlag = "GearSetFlag_h2553330714";
// WriteAssistLog appends this file name to the module folder.
constexpr const char* kAssistLog = kGameAssistLog;
// Far beyond any settings text; a larger value is not the game's.
constexpr DWORD kMaxGraphicsBytes = 1 << 20;
// Nor is a deeper one: the text is written back by a dump that recurses once per level, and
// any program of the user can store one nested 100,000 levels deep.
constexpr int kMaxGraphicsDepth = 64;

// Stored only when kGraphics is missing. LoadGraphicsGear first sets Config "400001" to 0 and
// TotalGear to the chosen level; every other member is written as it stands.
constexpr const char* kGraphicsTemplate =
    R"({"_t":"EscViewComponent","Id":789830432601473148,"TotalGear":3,"Config":{)"
    R"("400001":1,"400002":1,"400003":0,"400004":1,"400005":1,"400006":0,"400009":1,)"
    R"("400010":1,"400011":1,"400012":1,"400013":1,"400014":1,"400015":1,"400016":1,)"
    R"("400017":1,"400018":0,"400019":2,"400020":1,"400021":1,"400022":2,"400023":1,)"
    R"("400024":1,"400025":1,"400026":1,"400027":1,"400028":0,"400029":1,"400030":0,)"
    R"("400031":0},"TempConfig":{)"
    R"("400001":0,"400002":2,"400003":0,"400004":1,"400005":1,"400006":0,"400009":1,)"
    R"("400010":1,"400011":1,"400012":1,"400013":1,"400014":1,"400015":1,"400016":1,)"
    R"("400017":1,"400018":0,"400019":2,"400020":1,"400021":1,"400022":2,"400023":1,)"
    R"("400024":1,"400025":1,"400026":1,"400027":1,"400028":0,"400029":1,"400030":0,)"
    R"("400031":0}})";

// Pairs a value name with the number to write, so the setters can loop over fixed tables.
struct NamedValue {
  const char* name;
  int value;
};

// The parser keeps its own stack; a value deeper than the limit is dropped as it is met, and
// the whole text then counts as one that does not parse.
GraphicsJson ParseGraphics(const std::string& text) {
  bool tooDeep = false;
  const GraphicsJson::parser_callback_t depthCheck =
      [&tooDeep](int enclosing, GraphicsJson::parse_event_t event, GraphicsJson&) {
        const bool opens = event == GraphicsJson::parse_event_t::object_start ||
                           event == GraphicsJson::parse_event_t::array_start;
        if (opens && enclosing >= kMaxGraphicsDepth) tooDeep = true;
        return !tooDeep;
      };
  // With exceptions off, malformed text gives a discarded value instead of throwing.
  GraphicsJson json = GraphicsJson::parse(text, depthCheck, /*allow_exceptions=*/false);
  // Whatever partial result the parser kept, a too-deep text is discarded as a whole.
  return tooDeep ? GraphicsJson(GraphicsJson::value_t::discarded) : json;
}

// Whether the settings value is stored; *json is the object it holds, or discarded when the
// text does not parse or is not an object.
bool ReadGraphics(HKEY key, GraphicsJson* json) {
  std::string bytes;
  // Anything QueryRegBinary rejects counts as no stored settings, so LoadGraphicsGear then writes
  // the built-in ones over it.
  if (!QueryRegBinary(key, kGraphics, &bytes, kMaxGraphicsBytes)) return false;
  // A writer that kept the text's terminating zero still wrote the same settings.
  while (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
  *json = ParseGraphics(bytes);
  // An array or a bare number parses but is no object. Turning it into discarded leaves callers
  // only one condition to test.
  if (!json->is_object()) *json = GraphicsJson(GraphicsJson::value_t::discarded);
  return true;
}

// The named member of an object; null when the parent is no object or lacks it.
template <typename Json>
Json* Member(Json* parent, const char* name) {
  if (parent == nullptr || !parent->is_object()) return nullptr;
  auto it = parent->find(name);
  return it != parent->end() ? &*it : nullptr;
}

// An integer that fits an int; anything else (missing, another type, too large) reads as 0.
int IntValue(const GraphicsJson* value) {
  if (value == nullptr) return 0;
  // Unsigned is tested first, because an unsigned number also passes is_number_integer. For
  // example, 3000000000 reads as 0.
  if (value->is_number_unsigned()) {
    const auto v = value->get<std::uint64_t>();
    return v <= INT32_MAX ? static_cast<int>(v) : 0;
  }
  if (value->is_number_integer()) {
    const auto v = value->get<std::int64_t>();
    // Negative values in range are kept: -5 reads as -5.
    return v >= INT32_MIN && v <= INT32_MAX ? static_cast<int>(v) : 0;
  }
  return 0;
}

// Only an integer is replaced: a member that is missing or of another type stays as it is.
void ReplaceInt(GraphicsJson* value, int replacement) {
  // is_number_integer also matches unsigned numbers. A member the game stored as a string or float
  // keeps its type and value.
  if (value != nullptr && value->is_number_integer()) *value = replacement;
}

void StoreGraphics(HKEY key, const GraphicsJson& json) {
  // The text is compact (indent -1), non-ASCII is written as is, and invalid UTF-8 is replaced
  // rather than throwing.
  const std::string text = json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  SetRegBinary(key, kGraphics, text);
  // A failed flag write is tried exactly once more, and that result is not checked.
  if (!SetRegDword(key, kGearSetFlag, 1)) SetRegDword(key, kGearSetFlag, 1);
}

}  // namespace

int CLaunchHelper::WriteAssistLog(const char* text) {
  std::tm local{};
  char stamp[32] = {};
  // If the local time cannot be had, the stamp stays empty and the line starts with the text
  // itself.
  if (platform::LocalTime(platform::TimeNow(), &local))
    std::strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S ", &local);
  std::string line = stamp;
  line += text != nullptr ? text : "";
  line += "\r\n";
  AString path;
  path.Format("%s%s", mModuleFolder.c_str(), kAssistLog);
  // Binary append writes the CR LF unchanged. If the file cannot be opened the line is dropped,
  // and the method still answers 1.
  if (std::FILE* file = platform::fs::OpenFile(path.c_str(), "ab")) {
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
  }
  return 1;
}

int CLaunchHelper::CreateRegValue(const char* keyPath, const char* valueName, const char* text) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  const LSTATUS created =
      RegCreateKeyExA(HKEY_CURRENT_USER, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &key, &disposition);
  if (created != ERROR_SUCCESS) {
    std::puts("创建注册表失败");
    ErrorLine(kSource, __LINE__, "CLaunchHelper::CreateRegValue",
              "创建注册表失败: Key=%s, ErrorCode=%d", keyPath != nullptr ? keyPath : "",
              static_cast<int>(created));
    // Here 1 means failure, unlike the display setters, which always answer 1.
    return 1;
  }
  const std::string value = text != nullptr ? text : "";
  const LSTATUS status =
      RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>(value.size() + 1));
  // The key is closed before the status test, so both outcomes release it.
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) {
    std::puts("注册表中创建KEY VALUE失败");
    ErrorLine(kSource, __LINE__, "CLaunchHelper::CreateRegValue",
              "注册表中创建KEY VALUE失败: Key=%s, Value=%s, ErrorCode=%d", keyPath,
              valueName != nullptr ? valueName : "", static_cast<int>(status));
    return 1;
  }
  return 0;
}

void CLaunchHelper::_ensureDword(HKEY key, const char* name, DWORD value) {
  DWORD stored = 0;
  // A missing value is created without a log line. Only a successful change of an existing value
  // is logged: stored 1 and wanted 3 writes "name = 3"; stored 3 does nothing.
  if (!QueryRegDword(key, name, &stored)) {
    SetRegDword(key, name, value);
  } else if (stored != value && SetRegDword(key, name, value)) {
    AString line;
    line.Format("%s = %d", name, static_cast<int>(value));
    WriteAssistLog(line.c_str());
  }
}

void CLaunchHelper::_ensureFullScreenModes(HKEY key) {
  // Called after every resolution or window-mode change, so both mode values are restored whatever
  // the game left there.
  _ensureDword(key, kFullScreenMode, 3);
  _ensureDword(key, kFullScreenModeDefault, 2);
}

int CLaunchHelper::SetGameResolution(int width, int height) {
  GameRegistryKey key;
  // When the game's key cannot be opened nothing is written, yet the answer is the same 1.
  if (!key.open()) return 1;
  const NamedValue sizes[] = {
      {kWidth, width}, {kHeight, height}, {kScreenWidth, width}, {kScreenHeight, height}};
  for (const auto& size : sizes) {
    // Each value is written on its own. A failed write is skipped unlogged, and a successful one
    // is logged even when the value did not change.
    if (!SetRegDword(key.get(), size.name, static_cast<DWORD>(size.value))) continue;
    AString line;
    line.Format("重设置注册表分辨率 %s = %d", size.name, size.value);
    WriteAssistLog(line.c_str());
  }
  _ensureFullScreenModes(key.get());
  return 1;
}

int CLaunchHelper::SetGameWindowMode(int maximised, int fullScreen) {
  GameRegistryKey key;
  if (!key.open()) return 1;
  const NamedValue flags[] = {{kFullMode, fullScreen}, {kMaxWindows, maximised}};
  for (const auto& flag : flags) {
    DWORD stored = 0;
    // Only a flag that exists and differs is rewritten. A missing flag is not created, and nothing
    // is logged here.
    if (QueryRegDword(key.get(), flag.name, &stored) && stored != static_cast<DWORD>(flag.value))
      SetRegDword(key.get(), flag.name, static_cast<DWORD>(flag.value));
  }
  _ensureFullScreenModes(key.get());
  return 1;
}

int CLaunchHelper::GetGameWindowMode(int& maximised, int& fullScreen) {
  GameRegistryKey key;
  if (!key.open()) return 1;
  DWORD stored = 0;
  // stored is reused for the second query; a failed query leaves its output untouched.
  if (QueryRegDword(key.get(), kMaxWindows, &stored)) maximised = static_cast<int>(stored);
  if (QueryRegDword(key.get(), kFullMode, &stored)) fullScreen = static_cast<int>(stored);
  return 1;
}

int CLaunchHelper::SetGraphicsGear(int windowMode, int resolution, int level) {
  GameRegistryKey key;
  if (!key.open()) return 1;
  GraphicsJson json;
  // Missing or unparsable settings are left alone; the built-in settings are written only by
  // LoadGraphicsGear.
  if (!ReadGraphics(key.get(), &json) || json.is_discarded()) return 1;
  GraphicsJson* config = Member(&json, "Config");
  ReplaceInt(Member(config, "400001"), windowMode);
  // In any other window mode, "400002" keeps its stored value.
  if (windowMode == 1) ReplaceInt(Member(config, "400002"), resolution);
  ReplaceInt(Member(&json, "TotalGear"), level);
  // Even when Config or TotalGear is missing and nothing was replaced, the text is rewritten and
  // the flag set.
  StoreGraphics(key.get(), json);
  return 1;
}

int CLaunchHelper::LoadGraphicsGear(int& windowMode, int& resolution, int& level) {
  // Zeroed first, so every early return leaves all three at 0.
  windowMode = 0;
  resolution = 0;
  level = 0;
  {
    GameRegistryKey key;
    if (!key.open()) return 1;
    GraphicsJson json;
    if (ReadGraphics(key.get(), &json)) {
      // Stored but unparsable settings give zeros and are left untouched.
      if (json.is_discarded()) return 1;
      const GraphicsJson* config = Member(&std::as_const(json), "Config");
      windowMode = IntValue(Member(config, "400001"));
      resolution = IntValue(Member(config, "400002"));
      level = IntValue(Member(&std::as_const(json), "TotalGear"));
    } else {
      json = GraphicsJson::parse(kGraphicsTemplate, nullptr, /*allow_exceptions=*/false);
      ReplaceInt(Member(Member(&json, "Config"), "400001"), 0);
      // The built-in resolution "400002" is not read back, so on the first run resolution and
      // window mode both stay 0.
      level = _chooseGraphicsLevel();
      ReplaceInt(Member(&json, "TotalGear"), level);
      StoreGraphics(key.get(), json);
    }
  }
  // GraphicsLevelFor never answers 3, so only a stored level gets here. With TotalGear 3 the level
  // becomes 2, and the window mode and resolution just read are written back unchanged.
  if (level == 3) {
    level = 2;
    SetGraphicsGear(windowMode, resolution, level);
  }
  return 1;
}

int CLaunchHelper::_chooseGraphicsLevel() {
  // A null mDevice falls back to the process-wide description.
  CCommonDeviceInfo& device = mDevice != nullptr ? *mDevice : CCommonDeviceInfo::GetInstance();
  return GraphicsLevelFor(device.GetGpuVendorId(), device.GetProcessorCount(),
                          device.GetGpuMemory(), device.GetTotalMemory());
}

int CLaunchHelper::GraphicsLevelFor(DWORD gpuVendorId, int processorCount, std::uint64_t gpuMemory,
                                    std::uint64_t totalMemory) {
  if (gpuVendorId == 0x8086) return 1;  // Intel
  // Vendor and processor count are checked first, so one processor gives 1 even with much memory.
  if (processorCount < 2) return 1;
  // The limit is inclusive: exactly 6144000 gives 4. For example, gpuMemory 4096000 with
  // totalMemory 8192000 gives 2, and with totalMemory 2048000 gives 1, since the last test is
  // strict.
  if (gpuMemory >= 6144000) return 4;
  if (gpuMemory <= 2048000) return 1;
  return totalMemory > 2048000 ? 2 : 1;
}
