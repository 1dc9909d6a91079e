/*
 * Implements the disk-request fakes and the byte builders that tests use to feed the device-probe
 * code. FakeDiskDevices::Open records every open and returns a FakeDisk only for device names that
 * have answers. Each FakeDisk::Control then records its request and copies the stored answer for
 * its device and control code. IdentifySector, CommandAnswer and DescriptorImage build those
 * answers, and SetIdentify wires two of them to drive 0. The probe's download and UUID methods
 * count their calls and replay what the test set.
 */
#include "tests/Common/device/FakeDeviceProbe.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "tests/support/TempDir.h"

namespace testing_support {
namespace {

// Handle for one named device; it holds a reference to its FakeDiskDevices, so it must not outlive
// that owner.
class FakeDisk : public platform::DeviceHandle {
 public:
  FakeDisk(FakeDiskDevices& owner, std::string name) : owner_(owner), name_(std::move(name)) {}

  // The request is recorded before any answer is looked up, so unanswered codes still appear in
  // requests. On a hit it copies at most outSize bytes, e.g. a 540-byte answer into a 528-byte
  // buffer copies 528.
  bool Control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
               DWORD* returned) override {
    DiskRequest request{name_, code, {}, outSize};
    if (in != nullptr)
      request.in.assign(static_cast<const BYTE*>(in), static_cast<const BYTE*>(in) + inSize);
    owner_.requests.push_back(request);
    // operator[] inserts an empty code map for an unknown device, so a lookup here can grow
    // answers.
    auto& byCode = owner_.answers[name_];
    auto it = byCode.find(code);
    if (it == byCode.end()) return false;
    const auto& bytes = it->second.bytes;
    DWORD n = static_cast<DWORD>(std::min<size_t>(bytes.size(), outSize));
    std::memcpy(out, bytes.data(), n);
    *returned = it->second.returned.value_or(n);
    return true;
  }

 private:
  FakeDiskDevices& owner_;
  std::string name_;
};

// Writes text into consecutive 16-bit words from firstWord, the earlier character of each pair in
// the high (odd) byte; text is padded with blanks or cut to chars, which must be even. E.g.
// firstWord 10 and "AB" put 'A' at byte 21 and 'B' at byte 20.
void PutText(std::vector<BYTE>& sector, int firstWord, const std::string& text, size_t chars) {
  std::string padded = text;
  padded.resize(chars, ' ');
  for (size_t i = 0; i < chars; i += 2) {
    size_t w = firstWord + i / 2;
    sector[2 * w + 1] = static_cast<BYTE>(padded[i]);
    sector[2 * w] = static_cast<BYTE>(padded[i + 1]);
  }
}

}  // namespace

std::unique_ptr<platform::DeviceHandle> FakeDiskDevices::Open(const std::string& name, DWORD access,
                                                              DWORD share) {
  opens.push_back({name, access, share});
  // Names without answers fail to open, which is how tests model absent devices.
  if (answers.find(name) == answers.end()) return nullptr;
  return std::make_unique<FakeDisk>(*this, name);
}

// Byte 3 of the 24-byte version answer carries the device map; the readers use it to choose
// whether and how to send IDENTIFY.
void FakeDiskDevices::SetIdentify(BYTE deviceMap, const std::vector<BYTE>& sector) {
  std::vector<BYTE> version(24, 0);
  version[3] = deviceMap;
  SetAnswer("\\\\.\\PhysicalDrive0", SMART_GET_VERSION, version);
  SetAnswer("\\\\.\\PhysicalDrive0", SMART_RCV_DRIVE_DATA, CommandAnswer(sector));
}

void PutTreeFile(const std::string& root, const std::string& path, const std::string& text) {
  // root and path are joined as plain strings, so path should start with '/'.
  std::filesystem::path full = root + path;
  std::filesystem::create_directories(full.parent_path());
  WriteFile(full.string(), text);
}

// The serial fills words 10-19 and the model words 27-46 of the 512 zero bytes.
std::vector<BYTE> IdentifySector(const std::string& serial20, const std::string& model40) {
  std::vector<BYTE> sector(512, 0);
  PutText(sector, 10, serial20, 20);
  PutText(sector, 27, model40, 40);
  return sector;
}

// Sixteen header bytes with a little-endian size of 512 in bytes 0-1, so the sector starts at
// offset 16.
std::vector<BYTE> CommandAnswer(const std::vector<BYTE>& sector) {
  std::vector<BYTE> answer(16, 0);
  answer[0] = 0x00;
  answer[1] = 0x02;  // buffer size 512
  answer.insert(answer.end(), sector.begin(), sector.end());
  return answer;
}

// Header fields are little-endian 32-bit: the product offset at 16 and the serial offset at 24,
// each written just before its zero-terminated text is appended, then the total size at 0 and 4.
// E.g. "P" and "WD-123" give offsets 40 and 42 and size 49.
std::vector<BYTE> DescriptorImage(const std::string& product, const std::string& serial) {
  std::vector<BYTE> image(40, 0);
  auto put = [&](size_t at, size_t value) {
    for (int i = 0; i < 4; ++i) image[at + i] = static_cast<BYTE>(value >> (8 * i));
  };
  put(16, image.size());
  image.insert(image.end(), product.begin(), product.end());
  image.push_back(0);
  put(24, image.size());
  image.insert(image.end(), serial.begin(), serial.end());
  image.push_back(0);
  put(0, image.size());
  put(4, image.size());
  return image;
}

bool FakeDeviceProbe::DownloadIpPage(const std::string& file) {
  // The counter is atomic and the file list is appended under the mutex, allowing calls from more
  // than one thread.
  ++downloads;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    downloadFiles.push_back(file);
  }
  if (!ipPage) return false;
  std::string path = file;
  // Backslashes become slashes so a Windows-style path names a real file on the test host.
  std::replace(path.begin(), path.end(), '\\', '/');
  WriteFile(path, *ipPage);
  return true;
}

std::string FakeDeviceProbe::ProductUuidOutput() {
  ++uuidQueries;
  // Each query consumes one queued output; once the queue is empty every further query returns
  // empty text.
  if (uuidOutputs.empty()) return std::string();
  std::string out = uuidOutputs.front();
  uuidOutputs.pop_front();
  return out;
}

}  // namespace testing_support
