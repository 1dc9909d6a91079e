/*
 * Serves Windows disk driver requests from Linux. LinuxDiskDevices::Open maps only
 * "\\.\PhysicalDrive0" to the first whole disk in sys_root/block, and opens its device node
 * read-only unless the requested access is zero. The LinuxDisk it returns answers Control by code.
 * SMART_GET_VERSION gets a fixed version record. SMART_RCV_DRIVE_DATA gets the kernel's identify
 * block behind a 16-byte header. IOCTL_STORAGE_QUERY_PROPERTY gets a descriptor built from the
 * sysfs model, serial and removable files. The first two need the open descriptor, while the
 * property query reads only sysfs. Any other code fails.
 */
#include "platform/os/system/DiskDevice.h"

#include <fcntl.h>
#include <linux/hdreg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <string_view>
#include <utility>

#include "platform/os/system/SystemInfo.h"

namespace platform {
namespace {

constexpr DWORD kIdentifySize = 512;
constexpr DWORD kCommandOutHeader = 16;   // SENDCMDOUTPARAMS up to its buffer
constexpr DWORD kVersionAnswerSize = 24;  // GETVERSIONINPARAMS
constexpr DWORD kDescriptorHeader = 40;   // STORAGE_DEVICE_DESCRIPTOR, rounded up

// Rejects the empty name and any name that starts with a listed prefix, such as "loop0" or "dm-1";
// "sda" and "nvme0n1" pass.
bool IsWholeDiskName(std::string_view name) {
  for (std::string_view skipped : {"loop", "ram", "zram", "dm-", "sr"})
    if (name.substr(0, skipped.size()) == skipped) return false;
  return !name.empty();
}

// Stores the value little-endian: 0x228 becomes the bytes 28 02 00 00.
void PutDword(unsigned char* at, DWORD value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Cuts the trailing whitespace first; an all-blank text has no last non-blank character, so the
// whole string is erased and the result is empty.
std::string Trimmed(std::string text) {
  size_t end = text.find_last_not_of(" \t\r\n");
  text.erase(end == std::string::npos ? 0 : end + 1);
  size_t begin = text.find_first_not_of(" \t\r\n");
  return begin == std::string::npos ? std::string() : text.substr(begin);
}

// The unit serial of a SCSI VPD page 0x80: a four-byte header, the length in bytes 2 and 3.
std::string VpdSerial(const std::string& page) {
  // Byte 1 is the page code, so a page shorter than its header or with another code yields no
  // serial; substr clamps a length that runs past the data.
  if (page.size() < 4 || static_cast<unsigned char>(page[1]) != 0x80) return std::string();
  size_t length = (static_cast<unsigned char>(page[2]) << 8) | static_cast<unsigned char>(page[3]);
  return page.substr(4, length);
}

class LinuxDisk : public DeviceHandle {
 public:
  // fd is -1 for a handle opened with zero access, and the destructor then closes nothing.
  LinuxDisk(int fd, std::string sys_dir) : fd_(fd), sys_dir_(std::move(sys_dir)) {}
  ~LinuxDisk() override {
    if (fd_ >= 0) ::close(fd_);
  }

  bool Control(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size,
               DWORD* returned) override {
    // Zeroing *returned first means a failed request reports no bytes; a null output buffer fails
    // every code.
    if (returned != nullptr) *returned = 0;
    if (out == nullptr) return false;
    auto* answer = static_cast<unsigned char*>(out);
    DWORD written = 0;
    bool ok = false;
    switch (code) {
      case SMART_GET_VERSION:
        ok = Version(answer, out_size, &written);
        break;
      case SMART_RCV_DRIVE_DATA:
        ok = Identify(answer, out_size, &written);
        break;
      case IOCTL_STORAGE_QUERY_PROPERTY:
        ok = Descriptor(in, in_size, answer, out_size, &written);
        break;
      default:
        break;
    }
    if (ok && returned != nullptr) *returned = written;
    return ok;
  }

 private:
  // Opened without access rights (no descriptor): only the property query answers, as on
  // Windows.
  bool Version(unsigned char* out, DWORD size, DWORD* written) {
    if (fd_ < 0 || size < kVersionAnswerSize) return false;
    std::memset(out, 0, kVersionAnswerSize);
    out[0] = 1;                    // version
    out[1] = 1;                    // revision
    out[3] = 1;                    // device map: one drive, ATA
    PutDword(out + 4, 0x1 | 0x4);  // CAP_ATA_ID_CMD | CAP_SMART_CMD
    *written = kVersionAnswerSize;
    return true;
  }

  bool Identify(unsigned char* out, DWORD size, DWORD* written) {
    // The buffer must hold the 16-byte header plus the 512-byte block, 528 bytes in all; a smaller
    // buffer or a refused HDIO_GET_IDENTITY fails the request.
    if (fd_ < 0 || size < kCommandOutHeader + kIdentifySize) return false;
    unsigned char id[kIdentifySize] = {};
    if (::ioctl(fd_, HDIO_GET_IDENTITY, id) != 0) return false;
    // libata hands the text words (serial 10-19, firmware 23-26, model 27-46) in reading
    // order; the drive's own order carries each word's first character in its high byte.
    for (auto [first, last] : {std::pair{10, 19}, std::pair{23, 26}, std::pair{27, 46}})
      for (int w = first; w <= last; ++w) std::swap(id[2 * w], id[2 * w + 1]);
    // The header is zero except its first DWORD, the block size 512, which puts the block at
    // offset 16.
    std::memset(out, 0, kCommandOutHeader);
    PutDword(out, kIdentifySize);
    std::memcpy(out + kCommandOutHeader, id, kIdentifySize);
    *written = kCommandOutHeader + kIdentifySize;
    return true;
  }

  bool Descriptor(const void* in, DWORD in_size, unsigned char* out, DWORD size, DWORD* written) {
    unsigned char query[8] = {};
    // The first eight input bytes hold the property id and the query type; only the all-zero pair
    // is answered.
    if (in == nullptr || in_size < sizeof(query)) return false;
    std::memcpy(query, in, sizeof(query));
    // Only the standard query of the device property is answered.
    for (unsigned char b : query)
      if (b != 0) return false;
    std::string image = DescriptorImage();
    // A short buffer receives the first size bytes of the image and still succeeds, and *written
    // reports only the bytes copied.
    DWORD n = static_cast<DWORD>(image.size() < size ? image.size() : size);
    std::memcpy(out, image.data(), n);
    *written = n;
    return true;
  }

  std::string DescriptorImage() const {
    std::string model, serial, page;
    // The serial comes from device/serial and falls back to VPD page 0x80 only when that file
    // cannot be read.
    ReadSystemFile(sys_dir_ + "/device/model", &model, 4096);
    if (!ReadSystemFile(sys_dir_ + "/device/serial", &serial, 4096) &&
        ReadSystemFile(sys_dir_ + "/device/vpd_pg80", &page, 4096))
      serial = VpdSerial(page);
    model = Trimmed(model);
    serial = Trimmed(serial);
    std::string removable;
    ReadSystemFile(sys_dir_ + "/removable", &removable, 64);

    std::string image(kDescriptorHeader, '\0');
    auto* header = reinterpret_cast<unsigned char*>(image.data());
    // Offset 10 is the removable flag, set only when sysfs removable reads "1" after trimming.
    header[10] = Trimmed(removable) == "1" ? 1 : 0;
    // Each string is appended with its terminating zero and its offset is stored in the header:
    // model at 16, serial at 24. A model "ABC" lands at 40, so the serial starts at 44. Appending
    // may reallocate, so header is reloaded after each append.
    if (!model.empty()) {
      PutDword(header + 16, static_cast<DWORD>(image.size()));
      image.append(model.c_str(), model.size() + 1);
      header = reinterpret_cast<unsigned char*>(image.data());
    }
    if (!serial.empty()) {
      PutDword(header + 24, static_cast<DWORD>(image.size()));
      image.append(serial.c_str(), serial.size() + 1);
      header = reinterpret_cast<unsigned char*>(image.data());
    }
    // Both fields hold the final size: with "ABC" and serial "X1" this is 40 + 4 + 3 = 47.
    PutDword(header, static_cast<DWORD>(image.size()));      // version
    PutDword(header + 4, static_cast<DWORD>(image.size()));  // size
    return image;
  }

  int fd_;
  std::string sys_dir_;
};

}  // namespace

LinuxDiskDevices::LinuxDiskDevices(std::string sys_root, std::string dev_root)
    : sys_root_(std::move(sys_root)), dev_root_(std::move(dev_root)) {}

// Takes the first acceptable name in the order ListSystemFolder returns them, and returns empty
// when none passes.
std::string LinuxDiskDevices::FirstWholeDisk() const {
  for (const std::string& name : ListSystemFolder(sys_root_ + "/block"))
    if (IsWholeDiskName(name)) return name;
  return std::string();
}

std::unique_ptr<DeviceHandle> LinuxDiskDevices::Open(const std::string& name, DWORD access,
                                                     DWORD share) {
  // Drive 0 is the only name that opens; every other drive number or port name gives null.
  if (name != "\\\\.\\PhysicalDrive0") return nullptr;
  std::string disk = FirstWholeDisk();
  if (disk.empty()) return nullptr;
  int fd = -1;
  // With zero access no device is opened, so the handle answers only the property query; share is
  // not used.
  if (access != 0) {
    // The identify request only reads; the disk is never opened for writing.
    fd = ::open((dev_root_ + "/" + disk).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
  }
  return std::make_unique<LinuxDisk>(fd, sys_root_ + "/block/" + disk);
}

}  // namespace platform
