/*
 * Builds the machine description from a DeviceProbe: the constructor runs each collector once,
 * turning probe answers into AString fields that the getters later copy out. The public address
 * comes from an echo page downloaded into a temporary file in the program folder, and GetIp may
 * repeat that lookup under mIpLock. The device id combines the probe's machine id, an id stored as
 * a binary value under the current user's id key, and whether the game's graphics value exists.
 * DeviceHash is a 64-bit FNV-1a hash.
 */
#include "Common/device/CommonDeviceInfo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "Common/device/HardDiskSerial.h"
#include "Common/files/UpdateCommon.h"
#include "Common/settings/GameRegistryKey.h"
#include "Common/settings/RegistryValue.h"
#include "Common/startup/LaunchHelper.h"
#include "Tabrix/core/NeverDestroyed.h"
#include "platform/os/files/FileSystem.h"
#include "platform/os/stores/Registry.h"

namespace {

constexpr std::uint64_t kFnvOffsetBasis = 14695981039346656037ULL;
constexpr std::uint64_t kFnvPrime = 1099511628211ULL;
constexpr const char* kIpFileName = "IPFileTemp.txt";
constexpr const char* kIpLeadIn = "您的IP地址信息: ";
constexpr size_t kMaxIpPage = 64 * 1024;
constexpr int kUuidTries = 5;
constexpr size_t kUuidLength = 36;
constexpr size_t kMaxUuidText = 259;
constexpr const char* kIdKey = "Software\\RUzar\\RUzar";
constexpr const char* kIdValue = "RUzar_h256545558852";
constexpr DWORD kMaxStoredIdRead = 63;
constexpr size_t kMaxStoredIdWrite = 127;
constexpr const char* kGraphicsValue = "EscView_h116277661";

AString ToAString(const std::string& text) {
  AString out;
  out.assign(text.c_str(), static_cast<int>(text.size()));
  return out;
}

std::string TrimSpace(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return std::string();
  size_t end = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(begin, end - begin + 1));
}

// Whole gibibytes from 1 GiB up, whole kibibytes below 1 MiB, whole mebibytes between; the "%0.lf"
// forms round to no decimals. 8 GiB gives "8G", 716800 bytes give "700K".
std::string MemoryText(std::uint64_t total) {
  char text[64];
  if (total >= (1ULL << 30))
    std::snprintf(text, sizeof(text), "%0.lfG", static_cast<double>(total) / (1ULL << 30));
  else if (total < (1ULL << 20))
    std::snprintf(text, sizeof(text), "%lldK", static_cast<long long>(total / 1024));
  else std::snprintf(text, sizeof(text), "%0.lfM", static_cast<double>(total) / (1ULL << 20));
  return text;
}

// The whole page, or false when it cannot be read or is larger than any echo page.
bool ReadIpPage(const std::string& file, std::string* page) {
  std::FILE* in = platform::fs::OpenFile(file.c_str(), "rb");
  if (in == nullptr) return false;
  // One byte more than the cap is read, so a longer page shows up as n above kMaxIpPage and is
  // refused.
  std::string bytes(kMaxIpPage + 1, '\0');
  size_t n = std::fread(bytes.data(), 1, bytes.size(), in);
  std::fclose(in);
  if (n > kMaxIpPage) return false;
  bytes.resize(n);
  *page = std::move(bytes);
  return true;
}

// The address is the text after kIpLeadIn up to the next space; a missing lead-in or no following
// space gives empty.
std::string AddressInPage(std::string_view page) {
  size_t at = page.find(kIpLeadIn);
  if (at == std::string_view::npos) return std::string();
  page.remove_prefix(at + std::strlen(kIpLeadIn));
  size_t blank = page.find(' ');
  return blank == std::string_view::npos ? std::string() : std::string(page.substr(0, blank));
}

// Everything after the first "UUID" marker, with spaces and line breaks dropped and at most
// kMaxUuidText characters kept; for the layout ProductUuidOutput builds this leaves just the id.
std::string UuidFromOutput(std::string_view output) {
  size_t at = output.find("UUID");
  if (at == std::string_view::npos) return std::string();
  std::string uuid;
  for (char c : output.substr(at + 4)) {
    if (c == ' ' || c == '\r' || c == '\n') continue;
    if (uuid.size() == kMaxUuidText) break;
    uuid.push_back(c);
  }
  return uuid;
}

bool IsAllFUuid(const std::string& uuid) {
  static constexpr std::string_view kAllF = "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF";
  std::string upper = uuid;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper.find(kAllF) != std::string::npos;
}

// Opens the id's key, creating it (with an empty default text) when it is missing.
bool OpenIdKey(HKEY* key) {
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kIdKey, 0, KEY_ALL_ACCESS, key) == ERROR_SUCCESS)
    return true;
  // When the first open fails, the key is made through CLaunchHelper::CreateRegValue and opened
  // once more; a second failure returns false.
  CLaunchHelper::CreateRegValue(kIdKey, "", "");
  return RegOpenKeyExA(HKEY_CURRENT_USER, kIdKey, 0, KEY_ALL_ACCESS, key) == ERROR_SUCCESS;
}

// The stored id up to its first zero; empty when absent or unreadable.
std::string ReadStoredId() {
  HKEY key = nullptr;
  if (!OpenIdKey(&key)) return std::string();
  std::string bytes;
  // A value over kMaxStoredIdRead bytes, or of another type, counts as no stored id.
  if (!QueryRegBinary(key, kIdValue, &bytes, kMaxStoredIdRead)) bytes.clear();
  RegCloseKey(key);
  return bytes.substr(0, bytes.find('\0'));
}

void StoreId(const std::string& id) {
  // The id is cut at its first zero byte and at kMaxStoredIdWrite bytes; an empty id is never
  // written, and a failed write is tried once more.
  std::string bytes = id.substr(0, std::min(id.find('\0'), kMaxStoredIdWrite));
  if (bytes.empty()) return;
  HKEY key = nullptr;
  if (!OpenIdKey(&key)) return;
  if (!SetRegBinary(key, kIdValue, bytes)) SetRegBinary(key, kIdValue, bytes);
  RegCloseKey(key);
}

bool GameGraphicsValueExists() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kGameRegistryKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  DWORD type = REG_NONE;
  DWORD size = 0;
  const bool present =
      RegQueryValueExA(key, kGraphicsValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      type == REG_BINARY;
  RegCloseKey(key);
  return present;
}

}  // namespace

CCommonDeviceInfo::CCommonDeviceInfo(DeviceProbe& probe) : mProbe(probe) {
  _collectOs();
  _collectScreen();
  _collectMemory();
  _collectAdapters();
  _collectProcessor();
  mIp = _lookupPublicAddress();
  _collectGraphics();
  mDeviceOwner = ToAString(mProbe.ComputerName());
  _collectDiskSerial();
  _collectDeviceId();
  mGroup = ToAString(mProbe.DnsDomain());
}

CCommonDeviceInfo& CCommonDeviceInfo::GetInstance() {
  static NeverDestroyed<LinuxDeviceProbe> probe;
  static NeverDestroyed<CCommonDeviceInfo> instance(probe.get());
  return instance.get();
}

void CCommonDeviceInfo::_collectOs() { mOs = ToAString(mProbe.OsName()); }

void CCommonDeviceInfo::_collectScreen() {
  int width = 0, height = 0;
  mProbe.ScreenSize(&width, &height);
  mResolution.Format("%d*%d", width, height);
}

void CCommonDeviceInfo::_collectMemory() {
  mTotalMemory = mProbe.TotalMemory();
  mRam = ToAString(MemoryText(mTotalMemory));
}

void CCommonDeviceInfo::_collectAdapters() {
  std::string text;
  for (const HardwareAddress& a : mProbe.AdapterAddresses()) {
    // Six bytes as upper-case hex pairs, joined by ';' in the probe's order, as in
    // "00:1A:2B:3C:4D:5E;...".
    char one[24];
    std::snprintf(one, sizeof(one), "%02X:%02X:%02X:%02X:%02X:%02X", a[0], a[1], a[2], a[3], a[4],
                  a[5]);
    if (!text.empty()) text.push_back(';');
    text += one;
  }
  mMac = ToAString(text);
}

void CCommonDeviceInfo::_collectProcessor() {
  mCpuName = ToAString(mProbe.ProcessorName());
  mProcessorCount = mProbe.ProcessorCount();
}

void CCommonDeviceInfo::_collectGraphics() {
  std::string text;
  for (const GraphicsAdapterInfo& adapter : mProbe.GraphicsAdapters()) {
    text += adapter.description;
    text.push_back(';');
    // Vendor id and memory are overwritten per adapter, so the last adapter listed supplies them.
    mGpuVendorId = adapter.vendorId;
    mGpuMemory = adapter.sharedMemory;
  }
  // Drops the final separator and any trailing blanks: adapters "A" and "B" give "A;B", no
  // adapters give empty.
  size_t end = text.find_last_not_of("; \t\r\n");
  text.erase(end == std::string::npos ? 0 : end + 1);
  mGpu = ToAString(text);
}

void CCommonDeviceInfo::_collectDiskSerial() {
  DiskIdContext context;
  char serial[MAX_PATH] = {};
  if (GetHardDiskSerial(context, serial, mProbe.DiskDevices()) == 0) mModel = serial;
}

void CCommonDeviceInfo::_collectDeviceId() {
  const std::string machineId = mProbe.MachineId();
  const std::string storedId = ReadStoredId();
  std::string id;
  // With a stored id, it is used only when the machine id is unknown. With no stored id but the
  // game's graphics value present, the UUID is queried but not stored. Otherwise the UUID is
  // queried and stored for later runs. In every branch a non-empty machine id wins.
  if (!storedId.empty()) {
    id = machineId.empty() ? storedId : machineId;
  } else if (GameGraphicsValueExists()) {
    id = machineId.empty() ? std::string(QueryMachineUuid().c_str()) : machineId;
  } else {
    // A known machine id wins even when no UUID could be had to store.
    const std::string uuid = QueryMachineUuid().c_str();
    StoreId(uuid);
    id = machineId.empty() ? uuid : machineId;
  }
  mDeviceId = ToAString(id);
}

AString CCommonDeviceInfo::_lookupPublicAddress() {
  const std::string file = mProbe.ModuleDirectory() + kIpFileName;
  std::string address, page;
  if (mProbe.DownloadIpPage(file) && ReadIpPage(file, &page)) address = AddressInPage(page);
  // The temporary page file is deleted whether or not the download or read succeeded.
  UpdateCommon::ForceDeleteFile(file.c_str());
  return ToAString(address);
}

AString CCommonDeviceInfo::GetIp() {
  CsLockGuard guard(mIpLock);
  std::string ip = TrimSpace(mIp.c_str());
  // Only an empty address triggers a new lookup, and mIpLookups caps them across all callers; the
  // trimmed result replaces mIp either way.
  if (ip.empty() && mIpLookups < kMaxIpLookups) {
    ++mIpLookups;
    ip = TrimSpace(_lookupPublicAddress().c_str());
  }
  mIp = ToAString(ip);
  return mIp;
}

AString CCommonDeviceInfo::DeviceHash(const char* text) {
  std::uint64_t hash = kFnvOffsetBasis;
  for (const char* p = text; *p != '\0'; ++p) {
    hash ^= static_cast<unsigned char>(*p);
    hash *= kFnvPrime;
  }
  AString decimal;
  // The signed cast prints hashes at or above 2^63 as negatives: empty text keeps the offset basis
  // and gives "-3750763034362895579".
  decimal.Format("%lld", static_cast<long long>(hash));
  return decimal;
}

AString CCommonDeviceInfo::QueryMachineUuid() {
  std::string uuid;
  for (int run = 0; run < kUuidTries; ++run) {
    uuid = UuidFromOutput(mProbe.ProductUuidOutput());
    // The last answer is kept even when no try reached 36 characters, unless it is empty or all F.
    if (uuid.size() == kUuidLength) break;
  }
  if (uuid.empty() || IsAllFUuid(uuid)) {
    uuid.clear();
    ProbeGuid g;
    if (mProbe.NewGuid(&g)) {
      char text[40];
      // Formats the random GUID as upper-case 8-4-4-4-12 hex; if NewGuid fails the result stays
      // empty.
      std::snprintf(text, sizeof(text), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.data1,
                    g.data2, g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4],
                    g.data4[5], g.data4[6], g.data4[7]);
      uuid = text;
    }
  }
  return ToAString(uuid);
}
