#pragma once
// A device probe and disk-request fakes that answer what a test sets and record what the
// code asked of them.
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Common/device/DeviceProbe.h"

namespace testing_support {

struct DiskRequest {
  std::string device;
  DWORD code = 0;
  std::vector<BYTE> in;
  DWORD outSize = 0;
};

struct DiskOpen {
  std::string device;
  DWORD access = 0;
  DWORD share = 0;
};

// Answers by device name and control code; an answer may claim fewer bytes than it writes.
class FakeDiskDevices : public platform::DeviceRequests {
 public:
  struct Answer {
    std::vector<BYTE> bytes;
    std::optional<DWORD> returned;  // default: the bytes written
  };

  bool nt = true;
  std::map<std::string, std::map<DWORD, Answer>> answers;
  std::vector<DiskOpen> opens;
  std::vector<DiskRequest> requests;

  void SetAnswer(const std::string& device, DWORD code, std::vector<BYTE> bytes,
                 std::optional<DWORD> returned = std::nullopt) {
    answers[device][code] = Answer{std::move(bytes), returned};
  }

  // Drive 0 answers the version request with a device map and IDENTIFY with a sector.
  void SetIdentify(BYTE deviceMap, const std::vector<BYTE>& sector);

  bool IsNtPlatform() const override { return nt; }
  std::unique_ptr<platform::DeviceHandle> Open(const std::string& name, DWORD access,
                                               DWORD share) override;
};

// An IDENTIFY sector (512 bytes) with the serial and model words filled from texts, each
// word carrying its first character in the high byte; unused characters are blanks.
std::vector<BYTE> IdentifySector(const std::string& serial20, const std::string& model40);
// A SENDCMDOUTPARAMS answer holding the sector 16 bytes in.
std::vector<BYTE> CommandAnswer(const std::vector<BYTE>& sector);
// A storage descriptor whose product and serial strings follow a 40-byte header.
std::vector<BYTE> DescriptorImage(const std::string& product, const std::string& serial);

// Writes a file of a fake system tree (/proc, /sys, /etc under root), making its folders.
void PutTreeFile(const std::string& root, const std::string& path, const std::string& text);

class FakeDeviceProbe : public DeviceProbe {
 public:
  std::string osName = "Test OS 64位";
  int width = 2560, height = 1440;
  std::uint64_t memory = 8ULL << 30;
  std::vector<HardwareAddress> adapters;
  std::string cpuName = "Test CPU @ 3.00GHz";
  int cpuCount = 8;
  std::string moduleDir;              // '\' separated, trailing '\'
  std::optional<std::string> ipPage;  // none: the download fails
  std::vector<GraphicsAdapterInfo> gpus;
  std::string computerName = "TESTHOST";
  std::string dnsDomain = "lan.example";
  std::string machineId;
  std::deque<std::string> uuidOutputs;  // one per query; then empty output
  std::optional<ProbeGuid> guid;
  FakeDiskDevices disks;

  std::atomic<int> downloads{0};
  int uuidQueries = 0;
  std::vector<std::string> downloadFiles;

  std::string OsName() override { return osName; }
  void ScreenSize(int* w, int* h) override {
    *w = width;
    *h = height;
  }
  std::uint64_t TotalMemory() override { return memory; }
  std::vector<HardwareAddress> AdapterAddresses() override { return adapters; }
  std::string ProcessorName() override { return cpuName; }
  int ProcessorCount() override { return cpuCount; }
  std::string ModuleDirectory() override { return moduleDir; }
  bool DownloadIpPage(const std::string& file) override;
  std::vector<GraphicsAdapterInfo> GraphicsAdapters() override { return gpus; }
  std::string ComputerName() override { return computerName; }
  std::string DnsDomain() override { return dnsDomain; }
  std::string MachineId() override { return machineId; }
  std::string ProductUuidOutput() override;
  bool NewGuid(ProbeGuid* g) override {
    if (!guid) return false;
    *g = *guid;
    return true;
  }
  platform::DeviceRequests& DiskDevices() override { return disks; }

 private:
  std::mutex mutex_;
};

}  // namespace testing_support
