#pragma once
// Driver requests to a disk, the way the disk-serial readers send them on Windows: a device
// opened by its Windows name, then control codes with input and output bytes. The Linux
// answers: "\\.\PhysicalDrive0" is the first whole disk of /sys/block; the IDE/SMART
// identify requests go through HDIO_GET_IDENTITY; the storage-property query is answered
// with a descriptor image built from sysfs; SCSI miniport ports cannot be opened.
#include <memory>
#include <string>

#include "platform/os/system/WinTypes.h"

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;

constexpr DWORD SMART_GET_VERSION = 0x74080;     // also DFP_GET_VERSION
constexpr DWORD SMART_RCV_DRIVE_DATA = 0x7C088;  // also DFP_RECEIVE_DRIVE_DATA
constexpr DWORD IOCTL_SCSI_MINIPORT = 0x4D008;
constexpr DWORD IOCTL_SCSI_MINIPORT_IDENTIFY = 0x1B0501;
constexpr DWORD IOCTL_STORAGE_QUERY_PROPERTY = 0x2D1400;

namespace platform {

class DeviceHandle {
 public:
  virtual ~DeviceHandle() = default;
  // DeviceIoControl: false when the request fails; *returned is the bytes written to out.
  virtual bool Control(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size,
                       DWORD* returned) = 0;
};

class DeviceRequests {
 public:
  virtual ~DeviceRequests() = default;
  // Whether the system answering these requests is of the NT family.
  virtual bool IsNtPlatform() const = 0;
  // CreateFile of a device name; null when it cannot be opened.
  virtual std::unique_ptr<DeviceHandle> Open(const std::string& name, DWORD access,
                                             DWORD share) = 0;
};

class LinuxDiskDevices : public DeviceRequests {
 public:
  // sys_root and dev_root replace "/sys" and "/dev" (tests hand fake trees).
  explicit LinuxDiskDevices(std::string sys_root = "/sys", std::string dev_root = "/dev");

  bool IsNtPlatform() const override { return true; }
  std::unique_ptr<DeviceHandle> Open(const std::string& name, DWORD access, DWORD share) override;

  // Name of the first whole disk ("sda", "nvme0n1"), or empty.
  std::string FirstWholeDisk() const;

 private:
  std::string sys_root_;
  std::string dev_root_;
};

}  // namespace platform
