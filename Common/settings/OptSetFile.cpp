/*
 * Reads and writes the shared INI files through the Win32 private-profile calls, with one call per
 * operation. Each file path is rebuilt on every call from baseFolder. Records are stored as struct
 * values and texts or integers as key values. Every write goes through WriteText or WriteStruct,
 * which log the last error when the call fails. The single instance is built lazily under a mutex
 * and published through an atomic pointer. WriteScope wraps a platform::ProfileBatch around the
 * same path that SettingsPath gives.
 */
#include "Common/settings/OptSetFile.h"

#include <cctype>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Common/files/FileHelpers.h"
#include "Common/files/InstallNames.h"
#include "Tabrix/core/FileDataStream.h"
#include "Tabrix/core/Log.h"
#include "platform/os/process/Module.h"
#include "platform/os/stores/Profile.h"
#include "platform/os/system/LastError.h"

namespace {

constexpr const char* kSource = "Common/OptSetFile";
constexpr const char* kSettingsFile = "OptSet.ini";
constexpr const char* kDefaultVerNo = "4.1.0.1";
// Buffer size for single-value reads; a longer stored value comes back cut to fit.
constexpr int kTextSize = 260;
constexpr int kWebTextSize = 1024;

// Guards only the creation and release of the instance; the file operations take no lock here.
std::mutex g_instance_mutex;

AString Trimmed(const AString& text) {
  const char* begin = text.c_str();
  const char* end = begin + std::strlen(begin);
  while (begin < end && std::isspace(static_cast<unsigned char>(*begin))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(end[-1]))) --end;
  AString out;
  out.assign(begin, static_cast<int>(end - begin));
  return out;
}

AString Bounded(const char* field, std::size_t size) {
  AString out;
  // The stored field may fill all its bytes with no zero, so strnlen stops at the field's end. A
  // channel field of 64 non-zero bytes gives a 64-character string.
  out.assign(field, static_cast<int>(strnlen(field, size)));
  return out;
}

void CopyBounded(char* field, std::size_t size, const char* text) {
  // Zeroing the whole field first leaves the stored tail zero. Copying at most size - 1 bytes
  // always keeps a terminating zero, so a 70-character code put into 64 bytes keeps its first 63.
  std::memset(field, 0, size);
  if (text != nullptr) std::memcpy(field, text, strnlen(text, size - 1));
}

// Only a key the reads find again: blanks at either end are trimmed away by the reader, ";"
// and "=" cut or comment the line, a leading "[" makes it a section, a line end adds lines.
bool IsWebKeyAllowed(const char* key) {
  if (key == nullptr || key[0] == '[' || std::strpbrk(key, "\r\n;=") != nullptr) return false;
  const std::size_t length = std::strlen(key);
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  // An empty key passes; for a non-empty one the length check keeps key[length - 1] inside the
  // text.
  return length == 0 || (!blank(key[0]) && !blank(key[length - 1]));
}

// Only a value the reads give back as it was: they trim blanks at either end and one pair of
// enclosing quotes, and take at most kWebTextSize - 1 bytes; a line end adds lines.
bool IsWebValueAllowed(const char* value) {
  if (value == nullptr || std::strpbrk(value, "\r\n") != nullptr) return false;
  const std::size_t length = std::strlen(value);
  if (length == 0) return true;
  const char first = value[0], last = value[length - 1];
  const bool blank = first == ' ' || first == '\t' || last == ' ' || last == '\t';
  // The quotes must match to count. "'a'" is refused, "'a\"" passes, and a lone quote character
  // passes because its length is 1.
  const bool quoted = length >= 2 && (first == '"' || first == '\'') && last == first;
  // 1023 bytes pass and 1024 are refused, matching the read buffer, which holds 1023 bytes and the
  // zero.
  return !blank && !quoted && length < static_cast<std::size_t>(kWebTextSize);
}

// Serves both for key names such as "Path3" and for integers written as text, such as
// SetVerType(2) writing "2".
AString IndexKey(const char* format, int index) {
  AString key;
  key.Format(format, index);
  return key;
}

void LogWriteFailure(const char* method, const char* section, const char* key,
                     const AString& file) {
  // The code first: reading the text must not change it.
  const int code = static_cast<int>(GetLastError());
  const AString message = GetLastErrorText();
  ErrorLine(kSource, __LINE__, method,
            "写入设置失败: File=%s, Section=%s, Key=%s, ErrorCode=%d, ErrorMessage=%s",
            file.c_str(), section, key, code, message.c_str());
}

bool WriteText(const char* method, const char* section, const char* key, const char* value,
               const AString& file) {
  // A null value makes WritePrivateProfileStringA delete the key instead of writing an empty one,
  // so SetGameLoadPath(nullptr, i) removes that path key.
  if (WritePrivateProfileStringA(section, key, value, file.c_str())) return true;
  LogWriteFailure(method, section, key, file);
  return false;
}

bool WriteStruct(const char* method, const char* section, const char* key, const void* record,
                 unsigned size, const AString& file) {
  if (WritePrivateProfileStructA(section, key, record, size, file.c_str())) return true;
  LogWriteFailure(method, section, key, file);
  return false;
}

}  // namespace

AString DownloadSettings::GetDownloadPath() const {
  return Bounded(downloadPath, sizeof(downloadPath));
}

bool DownloadSettings::SetDownloadPath(const char* path) {
  // The zero needs its own byte, so a 259-character path fits and a 260-character path is refused.
  if (path != nullptr && std::strlen(path) >= sizeof(downloadPath)) return false;
  CopyBounded(downloadPath, sizeof(downloadPath), path);
  return true;
}

AString ChannelCodeRecord::GetChannelCode() const {
  return Bounded(channelCode, sizeof(channelCode));
}

void ChannelCodeRecord::SetChannelCode(const char* code) {
  // Unlike SetDownloadPath, this cuts an overlong code instead of refusing it.
  CopyBounded(channelCode, sizeof(channelCode), code);
}

OptSetFile::WriteScope::WriteScope(const OptSetFile& settings)
    : path_(settings.SettingsPath()), batch_(path_.c_str()) {}

// The result is dropped; a failure at this point leaves only the log line.
OptSetFile::WriteScope::~WriteScope() { End(); }

bool OptSetFile::WriteScope::End() {
  if (batch_.End()) return true;
  // The batch covers every write made during the scope, so no single section or key can be named.
  LogWriteFailure("OptSetFile::WriteScope", "*", "*", path_);
  return false;
}

std::atomic<OptSetFile*> OptSetFile::sInstance{nullptr};

OptSetFile* OptSetFile::GetInstance(bool createFolder) {
  // Fast path: the acquire load pairs with the release store below, so a non-null pointer always
  // comes with a fully built object.
  OptSetFile* instance = sInstance.load(std::memory_order_acquire);
  if (instance != nullptr) return instance;
  std::lock_guard<std::mutex> lock(g_instance_mutex);
  // A relaxed load is enough under the mutex, and this second check keeps two racing first calls
  // from building two objects.
  instance = sInstance.load(std::memory_order_relaxed);
  if (instance != nullptr) return instance;
  instance = new OptSetFile();
  // createFolder only has an effect on the call that builds the instance; later calls ignore it.
  if (createFolder) instance->CreateResourcesDir();
  sInstance.store(instance, std::memory_order_release);
  return instance;
}

void OptSetFile::ReleaseInstance() {
  std::lock_guard<std::mutex> lock(g_instance_mutex);
  // The next GetInstance builds a fresh object with the executable's folder, so a base folder set
  // earlier is lost.
  delete sInstance.exchange(nullptr, std::memory_order_acq_rel);
}

OptSetFile::OptSetFile() {
  std::string exe = platform::ModuleFilePath();
  // Keeps everything up to and including the last '/'. "C:/Game/L.exe" gives "C:/Game/", which
  // SetBaseFolder turns into "C:\Game\". With no '/', the base folder is empty.
  std::size_t slash = exe.find_last_of('/');
  SetBaseFolder(slash == std::string::npos ? "" : exe.substr(0, slash + 1).c_str());
}

void OptSetFile::SetBaseFolder(const char* folder) {
  std::string text = folder != nullptr ? folder : "";
  for (char& c : text)
    if (c == '/') c = '\\';
  // An empty folder stays empty rather than becoming a lone '\'.
  if (!text.empty() && text.back() != '\\') text.push_back('\\');
  baseFolder = text.c_str();
}

bool OptSetFile::CreateResourcesDir() {
  CreateMultiDirectory(ResourcesDir().c_str());
  return true;
}

AString OptSetFile::SettingsPath(const char* fileName) const {
  AString path;
  // A null or empty fileName selects OptSet.ini. Any other name is a file inside the settings
  // folder, not a full path.
  path.Format("%s%s/%s", baseFolder.c_str(), kSettingsFolder,
              fileName != nullptr && *fileName != '\0' ? fileName : kSettingsFile);
  return path;
}

AString OptSetFile::DlModePath() const {
  AString path;
  // The download-mode file sits in the base folder itself, not in the settings folder.
  path.Format("%s%s", baseFolder.c_str(), kDownloadModeFile);
  return path;
}

AString OptSetFile::ResourcesDir() const {
  AString path;
  path.Format("%s%s/", baseFolder.c_str(), kSettingsFolder);
  return path;
}

AString OptSetFile::ReadText(const char* section, const char* key, const char* file, int size) {
  std::vector<char> buffer(static_cast<std::size_t>(size));
  // A missing key yields the empty default; a value of size bytes or more is cut to size - 1.
  GetPrivateProfileStringA(section, key, "", buffer.data(), static_cast<DWORD>(size), file);
  return AString(buffer.data());
}

AString OptSetFile::ReadWholeText(const char* section, const char* key, const char* file) {
  // A value cut to the buffer fills it to its last byte or, cut before a double-byte
  // character, to the one before: a larger buffer until it leaves room.
  for (DWORD size = kTextSize;; size *= 2) {
    std::vector<char> buffer(size);
    const DWORD n = GetPrivateProfileStringA(section, key, "", buffer.data(), size, file);
    // With size 260, a cut value returns n of 259, or 258 before a double-byte character. Only n
    // of 257 or less proves the value was read whole. A value of exactly 258 bytes is therefore
    // read again with 520 bytes.
    if (n + 2 < size) return AString(buffer.data());
  }
}

void OptSetFile::GetStartupSettings(StartupSettings& settings) {
  // The stored record must have exactly this struct's size to load, which the size assertions on
  // each record fix.
  GetPrivateProfileStructA("StartupSet", "Startup", &settings, sizeof(settings),
                           SettingsPath().c_str());
}

bool OptSetFile::SetStartupSettings(const StartupSettings& settings) {
  return WriteStruct("OptSetFile::SetStartupSettings", "StartupSet", "Startup", &settings,
                     sizeof(settings), SettingsPath());
}

void OptSetFile::GetDownloadSettings(DownloadSettings& settings) {
  GetPrivateProfileStructA("DownLoadSet", "DownLoad", &settings, sizeof(settings),
                           SettingsPath().c_str());
}

bool OptSetFile::SetDownloadSettings(const DownloadSettings& settings) {
  return WriteStruct("OptSetFile::SetDownloadSettings", "DownLoadSet", "DownLoad", &settings,
                     sizeof(settings), SettingsPath());
}

AString OptSetFile::GetGameLoadPath(int index) {
  // Paths use ReadWholeText so they are never cut, unlike the other texts read through ReadText.
  return ReadWholeText("GameLoadPath", IndexKey("Path%d", index).c_str(), SettingsPath().c_str());
}

bool OptSetFile::SetGameLoadPath(const char* path, int index) {
  return WriteText("OptSetFile::SetGameLoadPath", "GameLoadPath", IndexKey("Path%d", index).c_str(),
                   path, SettingsPath());
}

AString OptSetFile::GetVerNo(const char* fileName) {
  AString version =
      Trimmed(ReadText("VersionInfo", "VerNo", SettingsPath(fileName).c_str(), kTextSize));
  if (version.empty()) {
    version = kDefaultVerNo;
    SetVerNo(kDefaultVerNo, kSettingsFile);
  }
  return version;
}

bool OptSetFile::SetVerNo(const char* version, const char* fileName) {
  return WriteText("OptSetFile::SetVerNo", "VersionInfo", "VerNo", version, SettingsPath(fileName));
}

int OptSetFile::GetVerType(const char* fileName) {
  // -1 marks an absent key, distinct from a stored 0.
  return static_cast<int>(
      GetPrivateProfileIntA("VersionInfo", "VerType", -1, SettingsPath(fileName).c_str()));
}

bool OptSetFile::SetVerType(int verType, const char* fileName) {
  return WriteText("OptSetFile::SetVerType", "VersionInfo", "VerType",
                   IndexKey("%d", verType).c_str(), SettingsPath(fileName));
}

AString OptSetFile::GetGameProgresName(const char* defaultName) {
  AString name = ReadGameProgresName();
  if (name.empty()) {
    // A null default is stored as an empty name, so the next call reads empty again and writes
    // again.
    name = defaultName != nullptr ? defaultName : "";
    // The write's result is not checked; on failure the caller still gets the default and only the
    // log shows it.
    WriteText("OptSetFile::GetGameProgresName", "GameProgresName", "ProgresName", name.c_str(),
              SettingsPath());
  }
  return name;
}

AString OptSetFile::ReadGameProgresName() {
  return Trimmed(ReadText("GameProgresName", "ProgresName", SettingsPath().c_str(), kTextSize));
}

void OptSetFile::GetChannelCode(ChannelCodeRecord& record, const char* path) {
  // Here the path names the whole file, unlike the fileName parameters elsewhere, which name a
  // file inside the settings folder.
  AString file = path != nullptr && *path != '\0' ? AString(path) : SettingsPath();
  GetPrivateProfileStructA("TGC", "code", &record, sizeof(record), file.c_str());
}

bool OptSetFile::SetChannelCode(const ChannelCodeRecord& record, const char* path) {
  AString file = path != nullptr && *path != '\0' ? AString(path) : SettingsPath();
  return WriteStruct("OptSetFile::SetChannelCode", "TGC", "code", &record, sizeof(record), file);
}

AString OptSetFile::GetWinRatio(int index, const char* fileName) {
  return Trimmed(ReadText("WinRatio", IndexKey("%d", index).c_str(), SettingsPath(fileName).c_str(),
                          kTextSize));
}

bool OptSetFile::SetWinRatio(const char* ratio, int index, const char* fileName) {
  return WriteText("OptSetFile::SetWinRatio", "WinRatio", IndexKey("%d", index).c_str(), ratio,
                   SettingsPath(fileName));
}

int OptSetFile::GetDlModeType() {
  return static_cast<int>(GetPrivateProfileIntA("dlMode", "type", -1, DlModePath().c_str()));
}

bool OptSetFile::SetDlModeType(int type) {
  return WriteText("OptSetFile::SetDlModeType", "dlMode", "type", IndexKey("%d", type).c_str(),
                   DlModePath());
}

AString OptSetFile::GetWebValue(const char* key) {
  if (key == nullptr) return AString();
  // Reads take any key; the value comes back cut to 1023 bytes.
  return ReadText("Web", key, SettingsPath().c_str(), kWebTextSize);
}

bool OptSetFile::SetWebValue(const char* key, const char* value) {
  // Both checks run before any write, so refused input never reaches the file.
  if (!IsWebKeyAllowed(key) || !IsWebValueAllowed(value)) return false;
  return WriteText("OptSetFile::SetWebValue", "Web", key, value, SettingsPath());
}
