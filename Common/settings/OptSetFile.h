#pragma once
// The settings files every program shares: "Resources/OptSet.ini" and "dlmode.ini" in the
// base folder. The object caches nothing: each operation reads or writes the file again, so
// what one program writes the next read of any program sees. A write that fails (a folder
// that cannot be written, a file that exists but cannot be read) answers false with an error
// line and leaves the file as it was. Texts are ANSI.
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "Common/files/InstallNames.h"
#include "Tabrix/core/AutoString.h"
#include "platform/os/stores/Profile.h"

static_assert(std::endian::native == std::endian::little,
              "records are stored as their little-endian bytes");

// [StartupSet] Startup.
struct StartupSettings {
  std::int32_t autoStart = 0;
  std::int32_t closeToTray = 1;
  std::int32_t hideAfterGameLaunch = 1;
  std::int32_t musicOn = 1;
  std::int32_t autoUpdate = 1;
  std::int32_t enterGameAfterUpdate = 0;
  std::int32_t reserved = 0;
};
static_assert(sizeof(StartupSettings) == 28);

// [DownLoadSet] DownLoad.
struct DownloadSettings {
  std::int32_t speedLimitOn = 0;
  std::int32_t speedLimitKBps = 10240;
  char downloadPath[260] = {};

  // A stored path may lack its zero: reads stop at the field's end. A path that does not fit
  // with its zero is refused, the field left as it was: a cut one names another folder.
  AString GetDownloadPath() const;
  bool SetDownloadPath(const char* path);
};
static_assert(sizeof(DownloadSettings) == 268);
static_assert(offsetof(DownloadSettings, downloadPath) == 8);

// [TGC] code: the sales-channel code is the middle field; the others stay zero.
struct ChannelCodeRecord {
  char reserved1[64] = {};
  char channelCode[64] = {};
  char reserved2[64] = {};

  AString GetChannelCode() const;
  void SetChannelCode(const char* code);
};
static_assert(sizeof(ChannelCodeRecord) == 192);
static_assert(offsetof(ChannelCodeRecord, channelCode) == 64);

class OptSetFile {
 public:
  // While alive, this thread's writes to "OptSet.ini" reach the file together, in one replace
  // (one flush to disk where each write alone costs its own), and its reads see them
  // meanwhile; other threads and programs wait to write the file until it ends. Keep it short.
  // A failure to write them back is logged.
  class WriteScope {
   public:
    explicit WriteScope(const OptSetFile& settings);
    ~WriteScope();
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;
    // Ends it early; the destructor then does nothing.
    bool End();

   private:
    AString path_;
    platform::ProfileBatch batch_;
  };

  // Created on first call; with createFolder the resources folder is made then.
  static OptSetFile* GetInstance(bool createFolder = false);
  static void ReleaseInstance();

  // The folder under the base folder that holds the settings files.
  static constexpr const char* kSettingsFolder = ::kSettingsFolder;

  // The executable's folder by default; the uninstaller points it at the install folder.
  // Kept with '\' separators and a trailing '\'.
  const AString& GetBaseFolder() const { return baseFolder; }
  void SetBaseFolder(const char* folder);

  bool CreateResourcesDir();

  // Records keep their contents when the stored value is absent or malformed.
  void GetStartupSettings(StartupSettings& settings);
  bool SetStartupSettings(const StartupSettings& settings);
  void GetDownloadSettings(DownloadSettings& settings);
  bool SetDownloadSettings(const DownloadSettings& settings);

  AString GetGameLoadPath(int index);
  bool SetGameLoadPath(const char* path, int index);

  // An empty version becomes "4.1.0.1", which is then stored in "OptSet.ini".
  AString GetVerNo(const char* fileName = nullptr);
  bool SetVerNo(const char* version, const char* fileName = nullptr);
  int GetVerType(const char* fileName = nullptr);
  bool SetVerType(int verType, const char* fileName = nullptr);

  // An empty name becomes the default, which is then stored.
  AString GetGameProgresName(const char* defaultName);
  // The stored name only (empty when there is none): the uninstaller writes nothing into what
  // it removes.
  AString ReadGameProgresName();

  // A non-empty path names the whole settings file instead of the default one.
  void GetChannelCode(ChannelCodeRecord& record, const char* path = nullptr);
  bool SetChannelCode(const ChannelCodeRecord& record, const char* path = nullptr);

  AString GetWinRatio(int index, const char* fileName = nullptr);
  bool SetWinRatio(const char* ratio, int index, const char* fileName = nullptr);

  int GetDlModeType();
  bool SetDlModeType(int type);

  // The start page chooses the keys and values: a key that could not be read back (blanks at
  // either end, ";" or "=" anywhere, "[" first), a value that would read back otherwise
  // (blanks at either end, enclosed in a pair of quotes, 1024 bytes or more), or either with a
  // line end (it would add lines) is refused (false) and the file is left as it is.
  AString GetWebValue(const char* key);
  bool SetWebValue(const char* key, const char* value);

  AString SettingsPath(const char* fileName = nullptr) const;
  AString DlModePath() const;
  AString ResourcesDir() const;

 private:
  OptSetFile();

  AString ReadText(const char* section, const char* key, const char* file, int size);
  // The whole value, however long (a path).
  AString ReadWholeText(const char* section, const char* key, const char* file);

  AString baseFolder;

  static std::atomic<OptSetFile*> sInstance;
};
