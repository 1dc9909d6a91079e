#pragma once
// Where the device description gets its facts: one method per source, so the collection
// order and texts stay in CCommonDeviceInfo while the sources differ per system (and tests
// hand in a fake). Texts are ANSI.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/system/DiskDevice.h"
#include "platform/os/system/WinTypes.h"

struct GraphicsAdapterInfo {
  std::string description;
  DWORD vendorId = 0;
  std::uint64_t sharedMemory = 0;  // bytes
};

using HardwareAddress = std::array<BYTE, 6>;

struct ProbeGuid {
  DWORD data1 = 0;
  WORD data2 = 0;
  WORD data3 = 0;
  BYTE data4[8] = {};
};

class DeviceProbe {
 public:
  virtual ~DeviceProbe() = default;

  virtual std::string OsName() = 0;
  // Primary screen in pixels.
  virtual void ScreenSize(int* width, int* height) = 0;
  // Total physical memory in bytes; 0 when unknown.
  virtual std::uint64_t TotalMemory() = 0;
  // Network adapters in list order.
  virtual std::vector<HardwareAddress> AdapterAddresses() = 0;
  // At most 49 characters; empty when unknown or longer.
  virtual std::string ProcessorName() = 0;
  virtual int ProcessorCount() = 0;
  // The executable's folder with '\' separators and a trailing '\'.
  virtual std::string ModuleDirectory() = 0;
  // Downloads the IP-echo page into file; false when there is no page or it fails.
  virtual bool DownloadIpPage(const std::string& file) = 0;
  virtual std::vector<GraphicsAdapterInfo> GraphicsAdapters() = 0;
  virtual std::string ComputerName() = 0;
  virtual std::string DnsDomain() = 0;
  // The machine's installation GUID, lower case; empty when unknown.
  virtual std::string MachineId() = 0;
  // What the product-UUID query prints ("UUID" heading, then the UUID); empty on failure.
  virtual std::string ProductUuidOutput() = 0;
  virtual bool NewGuid(ProbeGuid* guid) = 0;
  // Driver requests to the disks, for the disk serial.
  virtual platform::DeviceRequests& DiskDevices() = 0;
};

// What Windows says of its version, as the OS naming reads it.
struct WindowsVersionRecord {
  bool ntdllLoaded = true;
  DWORD trueMajor = 0;  // RtlGetNtVersionNumbers
  DWORD trueMinor = 0;
  bool versionReadable = true;  // GetVersionEx with the extended record
  DWORD major = 0;
  DWORD minor = 0;
  DWORD platformId = 2;            // VER_PLATFORM_WIN32_NT
  BYTE productType = 1;            // VER_NT_WORKSTATION
  WORD processorArchitecture = 9;  // PROCESSOR_ARCHITECTURE_AMD64
  bool serverR2 = false;           // SM_SERVERR2
  bool wow64 = false;
};

// The OS name Windows reports for a version record.
std::string WindowsOsName(const WindowsVersionRecord& version);

// The probe over the running Linux system.
class LinuxDeviceProbe : public DeviceProbe {
 public:
  struct Options {
    std::string root;       // prefix of /proc, /sys and /etc (a fake tree in tests)
    std::string ipEchoUrl;  // empty: no public-address download
  };
  LinuxDeviceProbe();
  explicit LinuxDeviceProbe(Options options);

  std::string OsName() override;
  void ScreenSize(int* width, int* height) override;
  std::uint64_t TotalMemory() override;
  std::vector<HardwareAddress> AdapterAddresses() override;
  std::string ProcessorName() override;
  int ProcessorCount() override;
  std::string ModuleDirectory() override;
  bool DownloadIpPage(const std::string& file) override;
  std::vector<GraphicsAdapterInfo> GraphicsAdapters() override;
  std::string ComputerName() override;
  std::string DnsDomain() override;
  std::string MachineId() override;
  std::string ProductUuidOutput() override;
  bool NewGuid(ProbeGuid* guid) override;
  platform::DeviceRequests& DiskDevices() override;

 private:
  std::string path(const char* kernelPath) const { return options_.root + kernelPath; }

  Options options_;
  std::unique_ptr<platform::LinuxDiskDevices> disks_;
};
