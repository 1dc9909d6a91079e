/*
 * Tests CCommonDeviceInfo, which collects device facts through a probe when it is constructed and
 * serves them as text and numbers. Most tests give it a FakeDeviceProbe: its fields choose each
 * answer, and it counts downloads and UUID queries. XDG_CONFIG_HOME points into a temporary
 * folder, so registry values written and read with the TestRegistry helpers stay in that test's
 * own store. The tests fix how memory, adapter addresses and their hash, graphics and the
 * echo-page address are formatted, and the order in which a device id is chosen among machine id,
 * stored id, machine UUID and a new GUID. The last test runs the Linux probe against a local HTTP
 * server.
 */
#include "Common/device/CommonDeviceInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/Common/device/FakeDeviceProbe.h"
#include "tests/Common/settings/TestRegistry.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::FakeDeviceProbe;
using testing_support::GetRegValue;
using testing_support::PutRegValue;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// The address is the text that follows this lead-in on the echo page, up to the next blank.
constexpr const char* kLeadIn = "您的IP地址信息: ";

// The device id is stored under this key and value as REG_BINARY. kGameKey with kGraphicsValue is
// a second value: when present, it changes the id choice and stops the id from being stored.
constexpr const char* kIdKey = "Software\\RUzar\\RUzar";
constexpr const char* kIdValue = "RUzar_h256545558852";
constexpr const char* kGameKey = "Software\\Game\\Game";
constexpr const char* kGraphicsValue = "EscView_h116277661";

// The GUID the fake probe makes, and its text.
constexpr const char* kTestGuidText = "1A2B3C4D-5E6F-4A0B-8C0D-1E2F30415263";
// Its fields are data1, data2, data3 and the eight data4 bytes, and kTestGuidText spells them in
// upper-case hex with dashes.
ProbeGuid TestGuid() {
  ProbeGuid guid;
  guid.data1 = 0x1A2B3C4D;
  guid.data2 = 0x5E6F;
  guid.data3 = 0x4A0B;
  const BYTE tail[8] = {0x8C, 0x0D, 0x1E, 0x2F, 0x30, 0x41, 0x52, 0x63};
  std::copy(tail, tail + 8, guid.data4);
  return guid;
}

// A probe whose module folder is a fresh temporary folder, as the executable's folder, and a
// registry of its own.
class DeviceInfoTest : public ::testing::Test {
 protected:
  // The trailing backslash gives the same form as the Linux probe's ModuleDirectory, so the code
  // can append a file name directly; CollectsEveryMemberFromTheProbe checks that the download
  // target is this folder plus IPFileTemp.txt.
  DeviceInfoTest() { probe.moduleDir = dir.path() + "\\"; }

  // The echo page is downloaded to this file, and tests use this check to see that it was removed
  // after reading.
  bool IpFileLeft() const { return std::filesystem::exists(dir.file("IPFileTemp.txt")); }

  TempDir dir;
  // Members are built in declaration order, so dir already exists when config and probe use its
  // path.
  ScopedEnv config{"XDG_CONFIG_HOME", (dir.path() + "/config").c_str()};
  FakeDeviceProbe probe;
};

// One construction fills every member from the probe, and fields not set here come from the fake's
// defaults. The version texts and plat id stay empty or zero until their setters run. The page is
// downloaded once, during construction, and the temporary file is gone afterwards.
TEST_F(DeviceInfoTest, CollectsEveryMemberFromTheProbe) {
  probe.adapters = {{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}};
  probe.machineId = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
  probe.ipPage = std::string("<p>") + kLeadIn + "203.0.113.9 来自: 测试</p>";
  probe.disks.SetAnswer("\\\\.\\PhysicalDrive0", IOCTL_STORAGE_QUERY_PROPERTY,
                        testing_support::DescriptorImage("DISK MODEL", "SN-0042"));

  CCommonDeviceInfo info(probe);

  EXPECT_STREQ(info.GetOs().c_str(), "Test OS 64位");
  EXPECT_STREQ(info.GetResolution().c_str(), "2560*1440");
  EXPECT_STREQ(info.GetRam().c_str(), "8G");
  EXPECT_EQ(info.GetTotalMemory(), 8ULL << 30);
  EXPECT_STREQ(info.GetMac().c_str(), "00:1A:2B:3C:4D:5E");
  // The uuid is DeviceHash of the MAC text, the same value as in the single-adapter case of
  // AdapterAddressesAreJoinedAndHashed.
  EXPECT_STREQ(info.GetUuid().c_str(), "9053478663753484615");
  EXPECT_STREQ(info.GetCpuName().c_str(), "Test CPU @ 3.00GHz");
  EXPECT_EQ(info.GetProcessorCount(), 8);
  EXPECT_STREQ(info.GetIp().c_str(), "203.0.113.9");
  EXPECT_STREQ(info.GetDeviceOwner().c_str(), "TESTHOST");
  EXPECT_STREQ(info.GetGroup().c_str(), "lan.example");
  // The model is the serial number from the storage descriptor answered for PhysicalDrive0, not
  // its model text.
  EXPECT_STREQ(info.GetModel().c_str(), "SN-0042");
  EXPECT_STREQ(info.GetDeviceId().c_str(), "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
  EXPECT_STREQ(info.GetVersionNum().c_str(), "");
  EXPECT_STREQ(info.GetVersionName().c_str(), "");
  EXPECT_EQ(info.GetPlatId(), 0);
  EXPECT_FALSE(IpFileLeft());
  ASSERT_EQ(probe.downloadFiles.size(), 1u);
  EXPECT_EQ(probe.downloadFiles[0], dir.path() + "\\IPFileTemp.txt");
}

TEST_F(DeviceInfoTest, StartUpSettersKeepTheirValues) {
  CCommonDeviceInfo info(probe);
  info.SetPlatId(7);
  info.SetAppId(1001);
  info.SetStartVer("1.0.3.12");
  EXPECT_EQ(info.GetPlatId(), 7);
  EXPECT_EQ(info.GetAppId(), 1001);
  EXPECT_STREQ(info.GetStartVer().c_str(), "1.0.3.12");
}

// The unit is G from 1 GiB up, then M from 1 MiB, otherwise K. G values round: 7.9 GiB prints 8G.
// K values drop the fraction: 1 MiB minus one byte is 1023.999 KiB and prints 1023K, and 1000 KiB
// plus 1023 bytes prints 1000K. Zero prints 0K. GetTotalMemory always returns the exact byte
// count.
TEST_F(DeviceInfoTest, MemoryTextPicksItsUnitAndRoundsToWholeNumbers) {
  const struct {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {
      {4ULL << 30, "4G"},
      {static_cast<std::uint64_t>(7.9 * (1ULL << 30)), "8G"},
      {1ULL << 30, "1G"},
      {768ULL << 20, "768M"},
      {1ULL << 20, "1M"},
      {(1ULL << 20) - 1, "1023K"},
      {1000 * 1024 + 1023, "1000K"},
      {0, "0K"},
  };
  for (const auto& c : cases) {
    probe.memory = c.bytes;
    CCommonDeviceInfo info(probe);
    EXPECT_STREQ(info.GetRam().c_str(), c.text) << c.bytes;
    EXPECT_EQ(info.GetTotalMemory(), c.bytes);
  }
}

// Each address prints as upper-case hex pairs joined by colons, and adapters are joined with ';'
// in probe order. The uuid is DeviceHash of that text, so no adapters gives the hash of the empty
// text.
TEST_F(DeviceInfoTest, AdapterAddressesAreJoinedAndHashed) {
  const struct {
    std::vector<HardwareAddress> adapters;
    const char* mac;
    const char* hash;
  } cases[] = {
      {{}, "", "-3750763034362895579"},
      {{{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}}, "00:1A:2B:3C:4D:5E", "9053478663753484615"},
      {{{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, {0x02, 0x00, 0x00, 0x00, 0x00, 0x01}},
       "00:1A:2B:3C:4D:5E;02:00:00:00:00:01",
       "-6350208461372238101"},
  };
  for (const auto& c : cases) {
    probe.adapters = c.adapters;
    CCommonDeviceInfo info(probe);
    EXPECT_STREQ(info.GetMac().c_str(), c.mac);
    EXPECT_STREQ(info.GetUuid().c_str(), c.hash) << c.mac;
  }
}

// The empty text gives the 64-bit FNV-1a offset basis, read as a signed number.
TEST(DeviceHash, IsFnv1a64PrintedSigned) {
  EXPECT_STREQ(CCommonDeviceInfo::DeviceHash("").c_str(), "-3750763034362895579");
  EXPECT_STREQ(CCommonDeviceInfo::DeviceHash("a").c_str(), "-5808556873153909620");
  EXPECT_STREQ(CCommonDeviceInfo::DeviceHash("foobar").c_str(), "-8821353812377114648");
}

// Descriptions are joined with ';' and their trailing blanks are trimmed, but the vendor id and
// memory come only from the last adapter. With no adapters, all three are empty or zero.
TEST_F(DeviceInfoTest, GraphicsNumbersAreThoseOfTheLastAdapter) {
  probe.gpus = {{"Intel(R) UHD Graphics 630", 0x8086, 2048ULL << 20},
                {"NVIDIA GeForce GTX 1060 6GB  ", 0x10DE, 8ULL << 30}};
  CCommonDeviceInfo info(probe);
  EXPECT_STREQ(info.GetGpu().c_str(), "Intel(R) UHD Graphics 630;NVIDIA GeForce GTX 1060 6GB");
  EXPECT_EQ(info.GetGpuVendorId(), 0x10DEu);
  EXPECT_EQ(info.GetGpuMemory(), 8ULL << 30);

  probe.gpus.clear();
  CCommonDeviceInfo none(probe);
  EXPECT_STREQ(none.GetGpu().c_str(), "");
  EXPECT_EQ(none.GetGpuVendorId(), 0u);
  EXPECT_EQ(none.GetGpuMemory(), 0u);
}

// Any non-blank text after the lead-in is taken, IPv6 included. The result is empty when there is
// no blank after the address, no lead-in, an empty page, a page padded past 64 KiB, or a failed
// download. In every case the temporary file must be gone afterwards.
TEST_F(DeviceInfoTest, PublicAddressNeedsTheLeadInAndABlankAfterIt) {
  const struct {
    std::optional<std::string> page;
    const char* ip;
  } cases[] = {
      {std::string(kLeadIn) + "198.51.100.7 ", "198.51.100.7"},
      {std::string("x") + kLeadIn + "2001:db8::1 (IPv6)", "2001:db8::1"},
      {std::string(kLeadIn) + "198.51.100.7", ""},  // no blank after it
      {std::string("Your IP: 198.51.100.7 "), ""},
      {std::string(), ""},
      {std::string(kLeadIn) + "198.51.100.7 " + std::string(64 * 1024, 'x'), ""},  // too large
      {std::nullopt, ""},  // the download fails
  };
  for (const auto& c : cases) {
    probe.ipPage = c.page;
    CCommonDeviceInfo info(probe);
    EXPECT_STREQ(info.GetIp().c_str(), c.ip) << c.page.value_or("(no page)").substr(0, 40);
    EXPECT_FALSE(IpFileLeft());
  }
}

// While the address is empty, each GetIp downloads the page again, up to three times beyond the
// download at construction. The fourth call does not download even though the page would now
// answer, so the address stays empty.
TEST_F(DeviceInfoTest, EmptyAddressIsLookedUpAgainAtMostThreeTimes) {
  probe.ipPage = "no lead-in here";
  CCommonDeviceInfo info(probe);
  ASSERT_EQ(probe.downloads, 1);
  for (int call = 1; call <= 3; ++call) {
    EXPECT_STREQ(info.GetIp().c_str(), "");
    EXPECT_EQ(probe.downloads, 1 + call);
  }
  probe.ipPage = std::string(kLeadIn) + "192.0.2.1 ";
  EXPECT_STREQ(info.GetIp().c_str(), "");
  EXPECT_EQ(probe.downloads, 4);
}

// Once a new lookup succeeds the address is kept, and a second GetIp downloads nothing.
TEST_F(DeviceInfoTest, ReLookupFindsTheAddressOnceThePageAnswers) {
  probe.ipPage = std::nullopt;
  CCommonDeviceInfo info(probe);
  probe.ipPage = std::string(kLeadIn) + "192.0.2.1 ";
  EXPECT_STREQ(info.GetIp().c_str(), "192.0.2.1");
  EXPECT_STREQ(info.GetIp().c_str(), "192.0.2.1");
  EXPECT_EQ(probe.downloads, 2);
}

// Eight threads make 32 calls between them, and the test expects exactly kMaxIpLookups downloads
// after the first one. The limit must hold across threads, not per thread.
TEST_F(DeviceInfoTest, ConcurrentReportThreadsShareTheThreeReLookups) {
  probe.ipPage = std::nullopt;
  CCommonDeviceInfo info(probe);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&info] {
      for (int k = 0; k < 4; ++k) info.GetIp();
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(probe.downloads, 1 + CCommonDeviceInfo::kMaxIpLookups);
}

// The heading line is skipped, and the next line, trimmed, counts only if it has 36 characters.
// The first output is empty and the second too short, so the third run gives the answer and the
// fourth output is never asked for.
TEST_F(DeviceInfoTest, MachineUuidIsAskedUntilItHas36Characters) {
  const std::string uuid = "4C4C4544-0035-3010-8048-B4C04F4B4D32";
  CCommonDeviceInfo info(probe);
  // Reset so that only the runs of this call are counted.
  probe.uuidQueries = 0;
  probe.uuidOutputs = {"", "UUID  \r\nshort  \r\n", "UUID  \r\n" + uuid + "  \r\n\r\n",
                       "UUID\r\nnever asked"};
  EXPECT_STREQ(info.QueryMachineUuid().c_str(), uuid.c_str());
  EXPECT_EQ(probe.uuidQueries, 3);
}

// After five runs with no 36-character answer, the fifth output is used as it stands, with the
// heading and all blanks removed: "UUID 1 2 3" gives "123", and the sixth output is never run.
TEST_F(DeviceInfoTest, MachineUuidQueryStopsAfterFiveRuns) {
  CCommonDeviceInfo info(probe);
  probe.uuidQueries = 0;
  probe.uuidOutputs = {"UUID a", "UUID b", "UUID c", "UUID d", "UUID 1 2 3", "UUID f"};
  EXPECT_STREQ(info.QueryMachineUuid().c_str(), "123");
  EXPECT_EQ(probe.uuidQueries, 5);
}

// An all-F UUID in either letter case, or no output at all, is replaced by the probe's new GUID as
// upper-case text. When the probe cannot make a GUID, the result is empty.
TEST_F(DeviceInfoTest, EmptyOrAllFUuidBecomesARandomGuid) {
  probe.guid = TestGuid();
  const char* random = kTestGuidText;
  const std::vector<std::string> outputs[] = {
      {"UUID\r\nFFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF\r\n"},
      {"UUID\r\nffffffff-ffff-ffff-ffff-ffffffffffff\r\n"},
      {},  // every run empty
  };
  for (const auto& o : outputs) {
    CCommonDeviceInfo info(probe);
    probe.uuidOutputs.assign(o.begin(), o.end());
    EXPECT_STREQ(info.QueryMachineUuid().c_str(), random);
  }
  probe.guid.reset();
  CCommonDeviceInfo noGuid(probe);
  EXPECT_STREQ(noGuid.QueryMachineUuid().c_str(), "");
}

// A non-empty machine id is the device id even when an id is stored; without one, the stored
// REG_BINARY value is used. Either way the UUID query never runs and the stored value stays as it
// was.
TEST_F(DeviceInfoTest, MachineIdWinsOverAStoredId) {
  ASSERT_TRUE(PutRegValue(kIdKey, kIdValue, REG_BINARY, "STORED-ID"));
  const struct {
    const char* machineId;
    const char* deviceId;
  } cases[] = {{"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"},
               {"", "STORED-ID"}};
  for (const auto& c : cases) {
    probe.machineId = c.machineId;
    probe.uuidOutputs = {"UUID\r\n4C4C4544-0035-3010-8048-B4C04F4B4D32\r\n"};
    CCommonDeviceInfo info(probe);
    EXPECT_STREQ(info.GetDeviceId().c_str(), c.deviceId);
    EXPECT_EQ(probe.uuidQueries, 0);
  }
  EXPECT_EQ(GetRegValue(kIdKey, kIdValue)->second, "STORED-ID");
}

// When the game value is present, the device id is the machine id if there is one, else the
// machine UUID, and nothing is written under the id key.
TEST_F(DeviceInfoTest, GameGraphicsValueMeansMachineIdOrUuidAndNothingStored) {
  ASSERT_TRUE(PutRegValue(kGameKey, kGraphicsValue, REG_BINARY, "{}"));
  const std::string uuid = "4C4C4544-0035-3010-8048-B4C04F4B4D32";
  const struct {
    const char* machineId;
    std::string deviceId;
  } cases[] = {{"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"},
               {"", uuid}};
  for (const auto& c : cases) {
    probe.machineId = c.machineId;
    probe.uuidOutputs = {"UUID  \r\n" + uuid + "  \r\n"};
    CCommonDeviceInfo info(probe);
    EXPECT_EQ(info.GetDeviceId().c_str(), c.deviceId);
    EXPECT_FALSE(GetRegValue(kIdKey, kIdValue).has_value());
  }
}

// Even when the machine id wins, the UUID is stored as raw bytes. The key is created with an empty
// default text, which reads back as one zero byte.
TEST_F(DeviceInfoTest, WithoutStoredIdOrGameValueTheUuidIsStored) {
  const std::string uuid = "4C4C4544-0035-3010-8048-B4C04F4B4D32";
  probe.uuidOutputs = {"UUID  \r\n" + uuid + "  \r\n"};
  probe.machineId = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
  CCommonDeviceInfo withMachineId(probe);
  EXPECT_STREQ(withMachineId.GetDeviceId().c_str(), "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
  auto stored = GetRegValue(kIdKey, kIdValue);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->first, REG_BINARY);
  EXPECT_EQ(stored->second, uuid);  // no terminating zero
  // The key was made with an empty default text.
  EXPECT_EQ(GetRegValue(kIdKey, ""), std::make_pair(DWORD{REG_SZ}, std::string(1, '\0')));
}

// The GUID that replaces an all-F UUID is stored. A later construction returns the stored value
// without querying, even though the probe would now make a different GUID.
TEST_F(DeviceInfoTest, AllFUuidBecomesARandomGuidThatLaterRunsReuse) {
  probe.uuidOutputs = {"UUID\r\nFFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF\r\n"};
  probe.guid = TestGuid();
  const char* random = kTestGuidText;
  CCommonDeviceInfo first(probe);
  EXPECT_STREQ(first.GetDeviceId().c_str(), random);
  EXPECT_EQ(GetRegValue(kIdKey, kIdValue)->second, random);

  probe.guid->data1 = 0x99999999;  // a later run would make another GUID
  probe.uuidOutputs = {"UUID\r\nFFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF\r\n"};
  const int queries = probe.uuidQueries;
  CCommonDeviceInfo later(probe);
  EXPECT_STREQ(later.GetDeviceId().c_str(), random);
  EXPECT_EQ(probe.uuidQueries, queries);
}

// With no UUID output and no GUID, the id is just the machine id, which may be empty, and nothing
// is stored.
TEST_F(DeviceInfoTest, WithoutAnyUuidOnlyAMachineIdGivesAnIdAndNothingIsStored) {
  for (const char* machineId : {"", "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"}) {
    probe.machineId = machineId;
    CCommonDeviceInfo info(probe);  // no query output, no GUID
    EXPECT_STREQ(info.GetDeviceId().c_str(), machineId);
    EXPECT_FALSE(GetRegValue(kIdKey, kIdValue).has_value());
  }
}

// A stored value of the wrong type (a REG_SZ id or a REG_DWORD game value) or the wrong size
// (empty, or 64 bytes when the limit is 63) counts as absent. The UUID is then used and written as
// REG_BINARY. Deleting the Software tree first keeps the cases independent.
TEST_F(DeviceInfoTest, StoredValuesOfAnotherTypeOrSizeCountAsAbsent) {
  const std::string uuid = "4C4C4544-0035-3010-8048-B4C04F4B4D32";
  const struct {
    const char* keyPath;
    const char* name;
    DWORD type;
    std::string bytes;
  } cases[] = {
      {kIdKey, kIdValue, REG_SZ, std::string("TEXT-ID") + '\0'},
      {kIdKey, kIdValue, REG_BINARY, std::string(64, 'L')},  // over 63 bytes
      {kIdKey, kIdValue, REG_BINARY, ""},
      {kGameKey, kGraphicsValue, REG_DWORD, std::string(4, '\1')},
  };
  for (const auto& c : cases) {
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software");
    ASSERT_TRUE(PutRegValue(c.keyPath, c.name, c.type, c.bytes));
    probe.uuidOutputs = {"UUID\r\n" + uuid + "\r\n"};
    CCommonDeviceInfo info(probe);
    EXPECT_EQ(info.GetDeviceId().c_str(), uuid) << c.name << " " << c.bytes.size();
    EXPECT_EQ(GetRegValue(kIdKey, kIdValue), std::make_pair(DWORD{REG_BINARY}, uuid));
  }
}

// With XDG_CONFIG_HOME pointing at an ordinary file, the registry store cannot be created.
// Construction still picks the machine id, and it prints the failure text on standard output.
TEST_F(DeviceInfoTest, ARegistryThatCannotBeWrittenIsToldOnStandardOutput) {
  std::filesystem::create_directories(dir.path());
  testing_support::WriteFile(dir.file("blocked"), "a file, not a folder");
  ScopedEnv blocked("XDG_CONFIG_HOME", dir.file("blocked").c_str());
  probe.machineId = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
  probe.uuidOutputs = {"UUID\r\n4C4C4544-0035-3010-8048-B4C04F4B4D32\r\n"};
  ::testing::internal::CaptureStdout();
  CCommonDeviceInfo info(probe);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_STREQ(info.GetDeviceId().c_str(), "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
  EXPECT_NE(out.find("创建注册表失败\n"), std::string::npos) << out;
}

// The real download path: the Linux probe fetches a GBK page from a local server into the
// executable's folder.
TEST(DeviceInfoOverLinux, PublicAddressComesFromTheEchoPage) {
  testing_support::LocalHttpServer server;
  ASSERT_TRUE(server.Start());
  server.ServeBytes("/ip", std::string("<html>") + kLeadIn + "198.51.100.23 来自: 本机</html>");
  TempDir root;  // an empty system tree: the other members stay empty
  ScopedEnv config("XDG_CONFIG_HOME", root.file("config").c_str());
  // The probe's root is an empty temporary tree and its echo URL is the local server's page, so
  // only the address comes from outside.
  LinuxDeviceProbe probe({root.path(), server.Url("/ip")});
  CCommonDeviceInfo info(probe);
  EXPECT_STREQ(info.GetIp().c_str(), "198.51.100.23");
  // ModuleDirectory uses backslashes, so they become '/' before the filesystem is asked.
  std::string file = probe.ModuleDirectory() + "IPFileTemp.txt";
  std::replace(file.begin(), file.end(), '\\', '/');
  EXPECT_FALSE(std::filesystem::exists(file));
  // With nothing under the root there are no adapters, memory reads as zero, and the OS name is
  // the failure text.
  EXPECT_STREQ(info.GetMac().c_str(), "");
  EXPECT_STREQ(info.GetRam().c_str(), "0K");
  EXPECT_STREQ(info.GetOs().c_str(), "版本获取失败");
}

}  // namespace
