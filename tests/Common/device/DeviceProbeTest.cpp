/*
 * Tests the two sources of device facts. WindowsOsName maps a version record to a display name.
 * LinuxDeviceProbe reads /proc, /sys and /etc files under a root folder given at construction.
 * LinuxProbeTest writes those files into a temporary tree and builds a new probe for each check,
 * so each read sees the files as they stand at that moment. Probe() passes an empty echo-page URL,
 * so nothing is downloaded. The screen-size test sets the window layer's monitor list and resets
 * it right after reading it.
 */
#include "Common/device/DeviceProbe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/window/Display.h"
#include "tests/Common/device/FakeDeviceProbe.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::TempDir;

// The true version picks the family: a true 6.3 reported as 6.2 is still named 8.1. productType 3
// gives server names, and wow64 changes the word-size suffix from 64 to 32. For 4.0, platformId 2
// means NT and 1 means 95. A 5.2 record is XP x64 unless the processor architecture is 0. An
// unreadable version gives the failure text for 6.1 but an empty name for 10.0, and so does an
// unloaded ntdll. Unknown minors give empty, while 3.51 gives the unknown-system text.
TEST(WindowsOsName, FollowsTheVersionTable) {
  // Sets both the true and reported version to the same numbers; cases that need them to differ
  // change one afterwards.
  auto v = [](DWORD major, DWORD minor) {
    WindowsVersionRecord r;
    r.trueMajor = major;
    r.trueMinor = minor;
    r.major = major;
    r.minor = minor;
    return r;
  };
  auto server = [](WindowsVersionRecord r) {
    r.productType = 3;
    return r;
  };
  // Applies one change to a copy, so each case states only what differs from v.
  auto with = [](WindowsVersionRecord r, auto change) {
    change(r);
    return r;
  };
  const struct {
    WindowsVersionRecord record;
    const char* name;
  } cases[] = {
      {v(10, 0), "Microsoft Windows 10 64位"},
      {with(v(10, 0), [](auto& r) { r.wow64 = true; }), "Microsoft Windows 10 32位"},
      {server(v(10, 0)), "Microsoft Windows Server 2016 || 2019 64位"},
      {with(v(10, 0), [](auto& r) { r.versionReadable = false; }), ""},
      {with(v(6, 3), [](auto& r) { r.major = 6, r.minor = 2; }), "Microsoft Windows 8.1"},
      {with(v(4, 0), [](auto& r) { r.platformId = 2; }), "Microsoft Windows NT 4.0"},
      {with(v(4, 0), [](auto& r) { r.platformId = 1; }), "Microsoft Windows 95"},
      {v(4, 10), "Microsoft Windows 98"},
      {v(4, 90), "Microsoft Windows Me"},
      {v(4, 3), ""},
      {v(5, 0), "Microsoft Windows 2000"},
      {v(5, 1), "Microsoft Windows XP"},
      {v(5, 2), "Microsoft Windows XP Professional x64 Edition"},
      {with(v(5, 2), [](auto& r) { r.processorArchitecture = 0; }),
       "Microsoft Windows Server 2003"},
      {with(server(v(5, 2)), [](auto& r) { r.serverR2 = true; }),
       "Microsoft Windows Server 2003 R2"},
      {v(5, 3), ""},
      {v(6, 0), "Microsoft Windows Vista 64位"},
      {server(v(6, 0)), "Microsoft Windows Server 2008 64位"},
      {v(6, 1), "Microsoft Windows 7 64位"},
      {with(server(v(6, 1)), [](auto& r) { r.wow64 = true; }),
       "Microsoft Windows Server 2008 R2 32位"},
      {v(6, 2), "Microsoft Windows 8 64位"},
      {server(v(6, 2)), "Microsoft Windows Server 2012 64位"},
      {with(v(6, 4), [](auto& r) { r.trueMinor = 4; }), ""},
      {v(3, 51), "未知操作系统"},
      {with(v(6, 1), [](auto& r) { r.versionReadable = false; }), "版本获取失败"},
      {with(v(10, 0), [](auto& r) { r.ntdllLoaded = false; }), ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WindowsOsName(c.record), c.name) << c.record.trueMajor << "." << c.record.trueMinor
                                               << " / " << c.record.major << "." << c.record.minor;
}

// A fake root holding the /proc, /sys and /etc files the Linux probe reads.
class LinuxProbeTest : public ::testing::Test {
 protected:
  void Put(const std::string& path, const std::string& text) {
    testing_support::PutTreeFile(root.path(), path, text);
  }
  void PutAdapter(const std::string& name, const char* type, const char* index,
                  const char* address) {
    Put("/sys/class/net/" + name + "/type", type);
    Put("/sys/class/net/" + name + "/ifindex", index);
    Put("/sys/class/net/" + name + "/address", address);
  }
  void PutPciDevice(const std::string& address, const char* pciClass, const char* vendor,
                    const char* device) {
    Put("/sys/bus/pci/devices/" + address + "/class", pciClass);
    Put("/sys/bus/pci/devices/" + address + "/vendor", vendor);
    Put("/sys/bus/pci/devices/" + address + "/device", device);
  }
  LinuxDeviceProbe Probe() { return LinuxDeviceProbe({root.path(), ""}); }

  TempDir root;
};

// PRETTY_NAME may be in double quotes, in single quotes or bare, and backslash escapes are
// removed. Without it the name is Linux. The suffix follows the pointer size of the test build.
// With no /etc/os-release the result is the failure text, and /usr/lib/os-release serves as the
// fallback.
TEST_F(LinuxProbeTest, OsNameIsThePrettyNameWithTheWordSize) {
  const std::string bits = sizeof(void*) == 8 ? " 64位" : " 32位";
  const struct {
    const char* osRelease;
    std::string name;
  } cases[] = {
      {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
       "Debian GNU/Linux 12 (bookworm)" + bits},
      {"PRETTY_NAME='Arch Linux'\n", "Arch Linux" + bits},
      {"PRETTY_NAME=Plain\n", "Plain" + bits},
      {"PRETTY_NAME=\"Say \\\"hi\\\"\"\n", "Say \"hi\"" + bits},
      {"NAME=Bare\n", "Linux" + bits},
      {"PRETTY_NAME=\"\xe7\xbb\x9f\xe4\xbf\xa1 UOS\"\n",
       "统信 UOS" + bits},  // UTF-8 file, ANSI name
  };
  for (const auto& c : cases) {
    Put("/etc/os-release", c.osRelease);
    EXPECT_EQ(Probe().OsName(), c.name) << c.osRelease;
  }
  std::filesystem::remove(root.path() + "/etc/os-release");
  EXPECT_EQ(Probe().OsName(), "版本获取失败");
  Put("/usr/lib/os-release", "PRETTY_NAME=\"Fallback\"\n");
  EXPECT_EQ(Probe().OsName(), "Fallback" + bits);
}

// Only the MemTotal line counts, wherever it sits. Its value must be non-negative digits followed
// by kB and is multiplied by 1024: 786432 kB is 768 MiB. Anything else, or no file, gives zero.
TEST_F(LinuxProbeTest, MemoryIsMemTotalInBytes) {
  const struct {
    const char* meminfo;
    std::uint64_t bytes;
  } cases[] = {
      {"MemTotal:       16318412 kB\nMemFree:  1 kB\n", 16318412ULL * 1024},
      {"MemFree:  1 kB\nMemTotal: 786432 kB\n", 768ULL << 20},
      {"MemTotal:       many kB\n", 0},
      {"MemTotal:       -5 kB\n", 0},
      {"MemTotal: 1024\n", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    Put("/proc/meminfo", c.meminfo);
    EXPECT_EQ(Probe().TotalMemory(), c.bytes) << c.meminfo;
  }
  std::filesystem::remove(root.path() + "/proc/meminfo");
  EXPECT_EQ(Probe().TotalMemory(), 0u);
}

// Only entries of type 1 with a six-byte hex address and a numeric index are kept. lo is dropped
// even though its address and index are well formed. The rest are sorted by ifindex, so eth0 (2)
// comes before wlan0 (3).
TEST_F(LinuxProbeTest, AdaptersAreSixByteAddressesInIndexOrderWithoutLoopback) {
  EXPECT_TRUE(Probe().AdapterAddresses().empty());
  PutAdapter("lo", "772\n", "1\n", "00:00:00:00:00:00\n");
  PutAdapter("wlan0", "1\n", "3\n", "a4:5e:60:01:02:03\n");
  PutAdapter("eth0", "1\n", "2\n", "00:1A:2B:3C:4D:5E\n");
  PutAdapter("sit0", "776\n", "4\n", "00:00:00:00\n");
  PutAdapter("bad0", "1\n", "5\n", "zz:1a:2b:3c:4d:5e\n");
  PutAdapter("noidx", "1\n", "x\n", "00:1a:2b:3c:4d:5f\n");
  auto addresses = Probe().AdapterAddresses();
  ASSERT_EQ(addresses.size(), 2u);
  EXPECT_EQ(addresses[0], (HardwareAddress{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}));
  EXPECT_EQ(addresses[1], (HardwareAddress{0xA4, 0x5E, 0x60, 0x01, 0x02, 0x03}));
}

// The first model name line wins. A name of 50 bytes or more gives empty instead of being cut, and
// no model name line also gives empty. ProcessorCount is at least 1 whatever the file holds.
TEST_F(LinuxProbeTest, ProcessorNameIsTheFirstModelNameUpTo49Bytes) {
  const std::string name49(49, 'x');
  const struct {
    std::string cpuinfo;
    std::string name;
  } cases[] = {
      {"processor\t: 0\nmodel name\t: Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz\n"
       "processor\t: 1\nmodel name\t: Other\n",
       "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz"},
      {"model name\t: " + name49 + "\n", name49},
      {"model name\t: " + name49 + "y\n", ""},
      {"processor\t: 0\nFeatures\t: fp asimd\n", ""},
  };
  for (const auto& c : cases) {
    Put("/proc/cpuinfo", c.cpuinfo);
    EXPECT_EQ(Probe().ProcessorName(), c.name);
  }
  EXPECT_GE(Probe().ProcessorCount(), 1);
}

TEST_F(LinuxProbeTest, DisplayDevicesInAddressOrderWithTheirSharedMemory) {
  Put("/proc/meminfo", "MemTotal: 16777216 kB\n");
  PutPciDevice("0000:01:00.0", "0x030000\n", "0x10de\n", "0x1c03\n");
  PutPciDevice("0000:00:02.0", "0x030000\n", "0x8086\n", "0x3e92\n");
  PutPciDevice("0000:00:1f.3", "0x040300\n", "0x8086\n", "0xa348\n");  // audio
  Put("/sys/bus/pci/devices/0000:01:00.0/mem_info_gtt_total", "3221225472\n");
  auto gpus = Probe().GraphicsAdapters();
  ASSERT_EQ(gpus.size(), 2u);
  EXPECT_EQ(gpus[0].vendorId, 0x8086u);
  EXPECT_EQ(gpus[0].sharedMemory, 8ULL << 30);  // half the memory
  EXPECT_NE(gpus[0].description.find("Intel"), std::string::npos) << gpus[0].description;
  EXPECT_EQ(gpus[1].vendorId, 0x10DEu);
  EXPECT_EQ(gpus[1].sharedMemory, 3ULL << 30);
  EXPECT_NE(gpus[1].description.find("NVIDIA"), std::string::npos) << gpus[1].description;
}

// The name splits at the first dot, and a trailing dot leaves an empty domain.
TEST_F(LinuxProbeTest, HostNameSplitsIntoComputerNameAndDomain) {
  const struct {
    const char* host;
    const char* computer;
    const char* domain;
  } cases[] = {
      {"gamepc.corp.example.com\n", "gamepc", "corp.example.com"},
      {"gamepc\n", "gamepc", ""},
      {"gamepc.\n", "gamepc", ""},
  };
  for (const auto& c : cases) {
    Put("/proc/sys/kernel/hostname", c.host);
    EXPECT_EQ(Probe().ComputerName(), c.computer);
    EXPECT_EQ(Probe().DnsDomain(), c.domain);
  }
}

// The file must hold exactly 32 hex digits, which are lower-cased and dashed 8-4-4-4-12. 31
// digits, a non-hex character or an empty file gives empty.
TEST_F(LinuxProbeTest, MachineIdIsALowerCaseGuid) {
  const struct {
    const char* file;
    const char* guid;
  } cases[] = {
      {"0F1E2D3C4B5A69788796A5B4C3D2E1F0\n", "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"},
      {"0f1e2d3c4b5a69788796a5b4c3d2e1f\n", ""},
      {"0f1e2d3c4b5a69788796a5b4c3d2e1fg\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    Put("/etc/machine-id", c.file);
    EXPECT_EQ(Probe().MachineId(), c.guid) << c.file;
  }
}

// The value is upper-cased and framed like the command output CCommonDeviceInfo parses: a heading
// line, then the value line, each padded with two blanks and ending in CRLF, then an empty line.
// With no file the output is empty.
TEST_F(LinuxProbeTest, ProductUuidIsPrintedUpperCaseUnderItsHeading) {
  EXPECT_EQ(Probe().ProductUuidOutput(), "");
  Put("/sys/class/dmi/id/product_uuid", "4c4c4544-0035-3010-8048-b4c04f4b4d32\n");
  EXPECT_EQ(Probe().ProductUuidOutput(),
            "UUID  \r\n4C4C4544-0035-3010-8048-B4C04F4B4D32  \r\n\r\n");
}

// The high nibble of data3 is 4 and the top two bits of data4[0] are 10, which are the version and
// variant bits of a random RFC 4122 GUID. Two calls must differ.
TEST_F(LinuxProbeTest, NewGuidsAreRandomVersion4) {
  LinuxDeviceProbe probe = Probe();
  ProbeGuid a, b;
  ASSERT_TRUE(probe.NewGuid(&a));
  ASSERT_TRUE(probe.NewGuid(&b));
  EXPECT_EQ(a.data3 >> 12, 4);
  EXPECT_EQ(a.data4[0] & 0xC0, 0x80);
  EXPECT_FALSE(a.data1 == b.data1 && a.data2 == b.data2);
}

// Backslashes only, with a trailing one, so callers can append a file name, as CCommonDeviceInfo
// does for IPFileTemp.txt.
TEST_F(LinuxProbeTest, ModuleDirectoryHasBackslashesAndATrailingOne) {
  std::string dir = Probe().ModuleDirectory();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '\\');
  EXPECT_EQ(dir.find('/'), std::string::npos);
}

// Only the entry flagged primary counts, and its first rectangle, 2560 by 1440, is reported rather
// than its second, which is 1400 high.
TEST_F(LinuxProbeTest, ScreenSizeIsThePrimaryMonitors) {
  platform::window::SetMonitors({{{-1280, 0, 0, 1024}, {-1280, 0, 0, 1024}, false},
                                 {{0, 0, 2560, 1440}, {0, 0, 2560, 1400}, true}});
  int width = 0, height = 0;
  Probe().ScreenSize(&width, &height);
  platform::window::ResetMonitors();
  EXPECT_EQ(width, 2560);
  EXPECT_EQ(height, 1440);
}

// The empty echo URL makes DownloadIpPage return false without creating the file.
TEST_F(LinuxProbeTest, NoEchoPageMeansNoDownload) {
  EXPECT_FALSE(Probe().DownloadIpPage(root.file("IPFileTemp.txt")));
  EXPECT_FALSE(std::filesystem::exists(root.file("IPFileTemp.txt")));
}

}  // namespace
