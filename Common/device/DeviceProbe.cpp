/*
 * Answers the DeviceProbe questions on Linux by reading kernel and system files (os-release,
 * /proc, sysfs, the machine id, the DMI product UUID), each reached through path(), with the root
 * option also prefixed to the hostname file. Parsing goes through small string_view helpers that
 * trim, split lines and read unsigned numbers strictly. Texts are converted from UTF-8 to the ANSI
 * code page before they leave the probe. WindowsOsName separately maps a Windows version record to
 * a display name.
 */
#include "Common/device/DeviceProbe.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "Common/files/ResourceHelper.h"
#include "platform/os/shell/UrlDownload.h"
#include "platform/os/system/PciNames.h"
#include "platform/os/system/Random.h"
#include "platform/os/system/SystemInfo.h"
#include "platform/os/text/CodePage.h"
#include "platform/window/Display.h"

namespace {

constexpr int kBits = static_cast<int>(sizeof(void*) * 8);
constexpr size_t kMaxProcessorName = 49;  // the 50-byte registry value with its terminator

std::string WithBits(const char* format, int bits) {
  char text[128];
  std::snprintf(text, sizeof(text), format, bits);
  return text;
}

std::string_view Trim(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return std::string_view();
  size_t end = text.find_last_not_of(" \t\r\n");
  // The result views the same buffer, so it is valid only while the source text is.
  return text.substr(begin, end - begin + 1);
}

// Calls visit(line) for each line; stops when it answers true.
template <typename Visit>
void ForEachLine(std::string_view text, Visit visit) {
  // Lines end at '\n' and keep any '\r', which callers trim away; a final line without a newline
  // is still visited, and a trailing newline adds no empty line.
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (visit(line)) return;
    if (end == std::string_view::npos) return;
    text.remove_prefix(end + 1);
  }
}

// A shell-style os-release value: quotes removed, backslash escapes resolved.
std::string UnquoteOsReleaseValue(std::string_view value) {
  value = Trim(value);
  // Only a matching outer pair of quotes is removed. Inside double quotes a backslash is dropped
  // and the next character kept as is, so "a\"b" becomes a"b; single-quoted text keeps
  // backslashes; anything else is returned trimmed.
  if (value.size() < 2 || (value.front() != '"' && value.front() != '\'') ||
      value.back() != value.front())
    return std::string(value);
  char quote = value.front();
  value = value.substr(1, value.size() - 2);
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (quote == '"' && value[i] == '\\' && i + 1 < value.size()) ++i;
    out.push_back(value[i]);
  }
  return out;
}

bool ParseUnsigned(std::string_view text, int base, unsigned long long* value) {
  std::string digits(Trim(text));
  if (digits.empty()) return false;
  char* end = nullptr;
  errno = 0;
  unsigned long long v = std::strtoull(digits.c_str(), &end, base);
  // Rejects trailing text, overflow and a leading '-', which strtoull would otherwise accept by
  // negating. Base 16 also takes a "0x" prefix, so sysfs "0x030000\n" parses to 0x030000.
  if (errno != 0 || end == digits.c_str() || *end != '\0' || digits[0] == '-') return false;
  *value = v;
  return true;
}

bool ReadUnsigned(const std::string& path, int base, unsigned long long* value) {
  std::string text;
  return platform::ReadSystemFile(path, &text, 4096) && ParseUnsigned(text, base, value);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

bool ParseHardwareAddress(std::string_view text, HardwareAddress* address) {
  text = Trim(text);
  // Exactly the xx:xx:xx:xx:xx:xx form, 17 characters after trimming, in either case;
  // "00:1a:2b:3c:4d:5e" fills bytes 0x00 to 0x5E.
  if (text.size() != 17) return false;
  for (size_t i = 0; i < 6; ++i) {
    int high = HexDigit(text[3 * i]);
    int low = HexDigit(text[3 * i + 1]);
    if (high < 0 || low < 0 || (i < 5 && text[3 * i + 2] != ':')) return false;
    (*address)[i] = static_cast<BYTE>(high * 16 + low);
  }
  return true;
}

std::string HostNameOf(const std::string& root) {
  std::string text;
  // Falls back to platform::HostName when the kernel file cannot be read.
  if (platform::ReadSystemFile(root + "/proc/sys/kernel/hostname", &text, 4096))
    return std::string(Trim(text));
  return platform::HostName();
}

}  // namespace

std::string WindowsOsName(const WindowsVersionRecord& v) {
  if (!v.ntdllLoaded) return std::string();
  // A WOW64 process is reported as 32-bit, anything else as 64-bit.
  const int bits = v.wow64 ? 32 : 64;
  const bool workstation = v.productType == 1;
  // The true version alone decides 6.3; 10.0 also needs a readable version, else empty. Every
  // other case needs it too, else a fixed failure text, and then uses the reported major and
  // minor.
  if (v.trueMajor == 10 && v.trueMinor == 0) {
    if (!v.versionReadable) return std::string();
    return workstation ? WithBits("Microsoft Windows 10 %d位", bits)
                       : WithBits("Microsoft Windows Server 2016 || 2019 %d位", bits);
  }
  if (v.trueMajor == 6 && v.trueMinor == 3) return "Microsoft Windows 8.1";
  if (!v.versionReadable) return "版本获取失败";
  // An unknown major gives a fixed unknown-system text, while a known major with an unlisted minor
  // gives an empty name.
  switch (v.major) {
    case 4:
      if (v.minor == 0 && v.platformId == 2) return "Microsoft Windows NT 4.0";
      if (v.minor == 0 && v.platformId == 1) return "Microsoft Windows 95";
      if (v.minor == 10) return "Microsoft Windows 98";
      if (v.minor == 90) return "Microsoft Windows Me";
      return std::string();
    case 5:
      if (v.minor == 0) return "Microsoft Windows 2000";
      if (v.minor == 1) return "Microsoft Windows XP";
      if (v.minor == 2) {
        if (workstation && v.processorArchitecture == 9)
          return "Microsoft Windows XP Professional x64 Edition";
        return v.serverR2 ? "Microsoft Windows Server 2003 R2" : "Microsoft Windows Server 2003";
      }
      return std::string();
    case 6:
      if (v.minor == 0)
        return WithBits(workstation ? "Microsoft Windows Vista %d位"
                                    : "Microsoft Windows Server 2008 %d位",
                        bits);
      if (v.minor == 1)
        return WithBits(workstation ? "Microsoft Windows 7 %d位"
                                    : "Microsoft Windows Server 2008 R2 %d位",
                        bits);
      if (v.minor == 2)
        return WithBits(
            workstation ? "Microsoft Windows 8 %d位" : "Microsoft Windows Server 2012 %d位", bits);
      return std::string();
    default:
      return "未知操作系统";
  }
}

// Empty root and the build's echo URL macro.
LinuxDeviceProbe::LinuxDeviceProbe() : LinuxDeviceProbe(Options{"", MORVANE_IP_ECHO_URL}) {}

LinuxDeviceProbe::LinuxDeviceProbe(Options options)
    : options_(std::move(options)),
      disks_(std::make_unique<platform::LinuxDiskDevices>(path("/sys"), path("/dev"))) {}

std::string LinuxDeviceProbe::OsName() {
  std::string text;
  // The /etc file is preferred; when neither file reads, a fixed failure text is returned without
  // the bit suffix.
  if (!platform::ReadSystemFile(path("/etc/os-release"), &text, 65536) &&
      !platform::ReadSystemFile(path("/usr/lib/os-release"), &text, 65536))
    return "版本获取失败";
  std::string name = "Linux";  // os-release's default PRETTY_NAME
  // The first PRETTY_NAME line wins; without one, the default "Linux" is kept.
  ForEachLine(text, [&](std::string_view line) {
    if (line.substr(0, 12) != "PRETTY_NAME=") return false;
    name = UnquoteOsReleaseValue(line.substr(12));
    return true;
  });
  return platform::Utf8ToAnsi(name) + WithBits(" %d位", kBits);
}

void LinuxDeviceProbe::ScreenSize(int* width, int* height) {
  *width = GetSystemMetrics(SM_CXSCREEN);
  *height = GetSystemMetrics(SM_CYSCREEN);
}

std::uint64_t LinuxDeviceProbe::TotalMemory() {
  std::string text;
  if (!platform::ReadSystemFile(path("/proc/meminfo"), &text)) return 0;
  std::uint64_t bytes = 0;
  ForEachLine(text, [&](std::string_view line) {
    if (line.substr(0, 9) != "MemTotal:") return false;
    std::string_view value = Trim(line.substr(9));
    // Only a value ending in " kB" counts, and values from 2^53 kB up are refused, so the product
    // stays below 2^63. "MemTotal:  16318480 kB" gives 16710123520 bytes; anything else leaves 0.
    if (value.size() > 3 && value.substr(value.size() - 3) == " kB") {
      unsigned long long kb = 0;
      if (ParseUnsigned(value.substr(0, value.size() - 3), 10, &kb) && kb < (1ULL << 53))
        bytes = kb * 1024;
    }
    return true;
  });
  return bytes;
}

std::vector<HardwareAddress> LinuxDeviceProbe::AdapterAddresses() {
  struct Adapter {
    unsigned long long index;
    HardwareAddress address;
  };
  std::vector<Adapter> adapters;
  const std::string net = path("/sys/class/net/");
  for (const std::string& name : platform::ListSystemFolder(net)) {
    const std::string dir = net + name + "/";
    unsigned long long type = 0, index = 0;
    std::string text;
    Adapter adapter{};
    if (!ReadUnsigned(dir + "type", 10, &type) || type == 772) continue;  // ARPHRD_LOOPBACK
    if (!ReadUnsigned(dir + "ifindex", 10, &index)) continue;
    if (!platform::ReadSystemFile(dir + "address", &text, 4096) ||
        !ParseHardwareAddress(text, &adapter.address))
      continue;
    adapter.index = index;
    adapters.push_back(adapter);
  }
  // Sorting by interface index gives a stable order whatever order the folder listing returns.
  std::sort(adapters.begin(), adapters.end(),
            [](const Adapter& a, const Adapter& b) { return a.index < b.index; });
  std::vector<HardwareAddress> addresses;
  addresses.reserve(adapters.size());
  for (const Adapter& a : adapters) addresses.push_back(a.address);
  return addresses;
}

std::string LinuxDeviceProbe::ProcessorName() {
  std::string text;
  if (!platform::ReadSystemFile(path("/proc/cpuinfo"), &text, 4 << 20)) return std::string();
  std::string name;
  ForEachLine(text, [&](std::string_view line) {
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || Trim(line.substr(0, colon)) != "model name")
      return false;
    std::string_view value = Trim(line.substr(colon + 1));
    // Only the first "model name" line is read; a value longer than kMaxProcessorName leaves the
    // name empty rather than cut.
    if (value.size() <= kMaxProcessorName) name = platform::Utf8ToAnsi(value);
    return true;
  });
  return name;
}

int LinuxDeviceProbe::ProcessorCount() { return platform::OnlineProcessorCount(); }

std::string LinuxDeviceProbe::ModuleDirectory() { return GetModuleDirectory().c_str(); }

bool LinuxDeviceProbe::DownloadIpPage(const std::string& file) {
  // No configured URL means no download is attempted.
  if (options_.ipEchoUrl.empty()) return false;
  return URLDownloadToFileA(nullptr, options_.ipEchoUrl.c_str(), file.c_str(), 0, nullptr) == S_OK;
}

std::vector<GraphicsAdapterInfo> LinuxDeviceProbe::GraphicsAdapters() {
  std::vector<GraphicsAdapterInfo> adapters;
  const std::string devices = path("/sys/bus/pci/devices/");
  std::uint64_t halfMemory = 0;
  bool memoryRead = false;
  for (const std::string& address : platform::ListSystemFolder(devices)) {
    const std::string dir = devices + address + "/";
    unsigned long long pciClass = 0, vendor = 0, device = 0, gtt = 0;
    // The top byte of the 24-bit PCI class selects display controllers: 0x030000 >> 16 is 0x03.
    if (!ReadUnsigned(dir + "class", 16, &pciClass) || (pciClass >> 16) != 0x03) continue;
    if (!ReadUnsigned(dir + "vendor", 16, &vendor) || !ReadUnsigned(dir + "device", 16, &device))
      continue;
    GraphicsAdapterInfo info;
    info.description = platform::Utf8ToAnsi(
        platform::PciDeviceName(static_cast<unsigned>(vendor), static_cast<unsigned>(device)));
    info.vendorId = static_cast<DWORD>(vendor);
    if (ReadUnsigned(dir + "mem_info_gtt_total", 10, &gtt)) {
      info.sharedMemory = gtt;
    } else {
      // What Windows gives each adapter that reports no own figure: half the memory.
      if (!memoryRead) halfMemory = TotalMemory() / 2;
      memoryRead = true;
      info.sharedMemory = halfMemory;
    }
    adapters.push_back(std::move(info));
  }
  return adapters;
}

std::string LinuxDeviceProbe::ComputerName() {
  // Keeps the host text before the first dot; DnsDomain takes the rest, so "a.b.c" gives "a" here
  // and "b.c" there, and a dotless name gives an empty domain.
  std::string host = HostNameOf(options_.root);
  return platform::Utf8ToAnsi(host.substr(0, host.find('.')));
}

std::string LinuxDeviceProbe::DnsDomain() {
  std::string host = HostNameOf(options_.root);
  size_t dot = host.find('.');
  return dot == std::string::npos ? std::string() : platform::Utf8ToAnsi(host.substr(dot + 1));
}

std::string LinuxDeviceProbe::MachineId() {
  std::string text;
  if (!platform::ReadSystemFile(path("/etc/machine-id"), &text, 4096)) return std::string();
  std::string_view id = Trim(text);
  // Only 32 hex digits are accepted; they become the lower-case 8-4-4-4-12 form, so
  // "0123456789ABCDEF0123456789ABCDEF" gives "01234567-89ab-cdef-0123-456789abcdef".
  if (id.size() != 32) return std::string();
  std::string guid;
  for (size_t i = 0; i < id.size(); ++i) {
    if (HexDigit(id[i]) < 0) return std::string();
    if (i == 8 || i == 12 || i == 16 || i == 20) guid.push_back('-');
    guid.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(id[i]))));
  }
  return guid;
}

std::string LinuxDeviceProbe::ProductUuidOutput() {
  std::string text;
  if (!platform::ReadSystemFile(path("/sys/class/dmi/id/product_uuid"), &text, 4096))
    return std::string();
  std::string uuid(Trim(text));
  if (uuid.empty()) return std::string();
  for (char& c : uuid) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Wraps the upper-case id in the marker-and-padding layout that UuidFromOutput expects, which
  // drops the marker, blanks and line breaks again.
  return "UUID  \r\n" + uuid + "  \r\n\r\n";
}

bool LinuxDeviceProbe::NewGuid(ProbeGuid* guid) {
  unsigned int words[4];
  // Any failing rand_s returns false before the GUID is touched.
  for (unsigned int& w : words)
    if (rand_s(&w) != 0) return false;
  BYTE bytes[16];
  std::memcpy(bytes, words, sizeof(bytes));
  std::memcpy(&guid->data1, bytes, 4);
  std::memcpy(&guid->data2, bytes + 4, 2);
  std::memcpy(&guid->data3, bytes + 6, 2);
  std::memcpy(guid->data4, bytes + 8, 8);
  guid->data3 = static_cast<WORD>((guid->data3 & 0x0FFF) | 0x4000);    // version 4
  guid->data4[0] = static_cast<BYTE>((guid->data4[0] & 0x3F) | 0x80);  // RFC 4122 variant
  return true;
}

platform::DeviceRequests& LinuxDeviceProbe::DiskDevices() { return *disks_; }
