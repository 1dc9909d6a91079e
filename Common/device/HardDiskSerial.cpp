/*
 * Reads the first physical disk's serial and model through four driver requests tried in order.
 * Each request builds its block byte by byte at fixed offsets and hands the IDENTIFY sector or
 * storage descriptor it gets back to shared decoders. DiskIdContext is the only shared state: the
 * first reader to store a usable serial fills it, and later readers leave it alone.
 * GetHardDiskSerial runs the chain and copies the result out.
 */
#include "Common/device/HardDiskSerial.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kPhysicalDrive0 = "\\\\.\\PhysicalDrive0";
constexpr int kDrive = 0;  // only the first disk is ever asked
constexpr DWORD kVersionAnswer = 24;
constexpr DWORD kCommandIn = 32;    // SENDCMDINPARAMS without its one-byte buffer
constexpr DWORD kCommandOut = 528;  // SENDCMDOUTPARAMS with the IDENTIFY sector
constexpr DWORD kCommandOutHeader = 16;
constexpr DWORD kMiniportHeader = 28;  // SRB_IO_CONTROL
constexpr DWORD kMiniportIn = 60;
constexpr DWORD kMiniportOut = 557;
constexpr DWORD kSmartIn = 33;
constexpr DWORD kSmartBlock = 545;
constexpr DWORD kDescriptorBuffer = 10000;
constexpr BYTE kAtaIdentify = 0xEC;
constexpr BYTE kAtapiIdentify = 0xA1;

// Offsets in a SENDCMDINPARAMS block.
constexpr int kBufferSizeAt = 0;
constexpr int kSectorCountAt = 5;
constexpr int kDriveHeadAt = 9;
constexpr int kCommandAt = 10;
constexpr int kDriveNumberAt = 12;

// Stores little-endian, so a block has the same layout whatever the host order: PutDword(at, 512)
// writes 00 02 00 00.
void PutDword(BYTE* at, DWORD value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(value >> (8 * i));
}

DWORD GetDword(const BYTE* at) {
  return static_cast<DWORD>(at[0]) | static_cast<DWORD>(at[1]) << 8 |
         static_cast<DWORD>(at[2]) << 16 | static_cast<DWORD>(at[3]) << 24;
}

bool IsAlnum(const std::string& text, size_t i) {
  return i < text.size() && std::isalnum(static_cast<unsigned char>(text[i]));
}

// The serial's first or twentieth character must be a letter or digit; otherwise it is refused and
// the next reader gets a turn.
bool UsableSerial(const std::string& serial) { return IsAlnum(serial, 0) || IsAlnum(serial, 19); }

std::string Clipped(std::string text) {
  if (text.size() > kDiskIdTextMax) text.resize(kDiskIdTextMax);
  return text;
}

bool IsPrintable(unsigned char c) { return c >= 0x20 && c < 0x7F; }

bool IsSpace(unsigned char c) { return std::isspace(c) != 0; }

// The hexadecimal reading of a descriptor text; false when it is not one.
bool DecodeHexText(const BYTE* text, size_t length, std::string* out) {
  std::string bytes;
  int digits = 0;
  int value = 0;
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(std::tolower(text[i]));
    // White space counts as the digit 0, so a padded field still decodes.
    if (IsSpace(c)) c = '0';
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return false;
    }
    // Every two digits make one character code, and a code that is neither zero nor printable
    // ASCII means the text is not hex: "3132" gives "12" while "0A31" fails. An odd last digit is
    // dropped.
    value = value * 16 + digit;
    if (++digits == 2) {
      if (value != 0 && !IsPrintable(static_cast<unsigned char>(value))) return false;
      bytes.push_back(static_cast<char>(value));
      digits = 0;
      value = 0;
    }
  }
  // A decoded zero byte ends the text, as it would end a C string.
  *out = bytes.substr(0, bytes.find('\0'));
  return true;
}

std::string StripSpace(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsSpace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && IsSpace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

std::string StripTrailingSpace(const std::string& text) {
  size_t end = text.size();
  while (end > 0 && IsSpace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(0, end);
}

// Sends one request with fixed-size in and out buffers; an empty input goes as a null pointer with
// length 0, and the byte count returned is not used.
bool Ask(platform::DeviceHandle& device, DWORD code, const std::vector<BYTE>& in,
         std::vector<BYTE>& out) {
  DWORD returned = 0;
  return device.Control(code, in.empty() ? nullptr : in.data(), static_cast<DWORD>(in.size()),
                        out.data(), static_cast<DWORD>(out.size()), &returned);
}

}  // namespace

std::string ConvertIdentifyWords(const BYTE* identify, int firstWord, int lastWord) {
  std::string text;
  for (int w = firstWord; w <= lastWord; ++w) {
    // Each word's high byte comes first, so bytes 'B','A' in a word give "AB". Blanks are dropped
    // anywhere, not just at the ends, and a zero byte ends the text early.
    for (BYTE c : {identify[2 * w + 1], identify[2 * w]}) {
      if (c == '\0') return StripTrailingSpace(text);
      if (c != ' ') text.push_back(static_cast<char>(c));
    }
  }
  return StripTrailingSpace(text);
}

void StoreIdentifyData(DiskIdContext& context, const BYTE* identify) {
  // Words 10-19 give at most 20 serial characters, and words 27-46 at most 40 model characters.
  std::string serial = ConvertIdentifyWords(identify, 10, 19);
  std::string model = ConvertIdentifyWords(identify, 27, 46);
  // The first usable serial is kept, and the model is stored only together with it, from the same
  // answer.
  if (!context.serial.empty() || !UsableSerial(serial)) return;
  context.serial = Clipped(serial);
  context.diskModel = Clipped(model);
}

std::string DecodeIdentifyString(const BYTE* descriptor, DWORD returned, DWORD offset, bool flip) {
  // An offset of 0 means the descriptor has no such field.
  if (offset == 0 || offset >= returned) return std::string();
  const BYTE* text = descriptor + offset;
  size_t length = 0;
  while (offset + length < returned && text[length] != '\0') ++length;

  std::string result;
  // The hex reading is tried first; otherwise every character must be printable ASCII, or the
  // whole field comes back empty.
  if (!DecodeHexText(text, length, &result)) {
    for (size_t i = 0; i < length; ++i)
      if (!IsPrintable(text[i])) return std::string();
    result.assign(reinterpret_cast<const char*>(text), length);
  }
  // With flip, characters swap in pairs: "BADC" becomes "ABCD", and an odd last character stays.
  if (flip)
    for (size_t i = 0; i + 1 < result.size(); i += 2) std::swap(result[i], result[i + 1]);
  return StripSpace(result);
}

void ReadPhysicalDriveInNTWithAdminRights(DiskIdContext& context,
                                          platform::DeviceRequests& devices) {
  auto device = devices.Open(kPhysicalDrive0, GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE);
  if (!device) return;
  std::vector<BYTE> version(kVersionAnswer, 0);
  if (!Ask(*device, SMART_GET_VERSION, {}, version)) return;
  // Byte 3 of the version answer maps the IDE devices; zero means none, so no identify is sent.
  const BYTE deviceMap = version[3];
  if (deviceMap == 0) return;

  std::vector<BYTE> command(kCommandIn, 0);
  // Asks for one 512-byte sector from drive 0. kDrive 0 selects the head value 0xA0 (0xB0 is for
  // an odd drive number), and bit 0x10 of the map picks the ATAPI identify 0xA1 over the ATA one,
  // 0xEC.
  PutDword(&command[kBufferSizeAt], kIdentifyBytes);
  command[kSectorCountAt] = 1;
  command[kDriveHeadAt] = (kDrive & 1) != 0 ? 0xB0 : 0xA0;
  command[kCommandAt] = ((deviceMap >> kDrive) & 0x10) != 0 ? kAtapiIdentify : kAtaIdentify;
  command[kDriveNumberAt] = kDrive;
  std::vector<BYTE> answer(kCommandOut, 0);
  if (!Ask(*device, SMART_RCV_DRIVE_DATA, command, answer)) return;
  // The sector follows the 16-byte SENDCMDOUTPARAMS header in the 528-byte answer.
  StoreIdentifyData(context, &answer[kCommandOutHeader]);
}

void ReadDriveThroughScsiMiniport(DiskIdContext& context, platform::DeviceRequests& devices) {
  // Tries SCSI ports 0 and 1 and targets 0 and 1 on each; every answered target goes to
  // StoreIdentifyData, which keeps only the first usable serial.
  for (int controller = 0; controller < 2; ++controller) {
    char name[32];
    std::snprintf(name, sizeof(name), "\\\\.\\Scsi%d:", controller);
    auto device =
        devices.Open(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (!device) continue;
    for (int target = 0; target < 2; ++target) {
      // The 60-byte request is a 28-byte SRB_IO_CONTROL header with signature "SCSIDISK" and the
      // identify control code, followed by a SENDCMDINPARAMS block whose command and drive bytes
      // sit 28 bytes further on. The length field, 557 - 28 = 529, covers everything after the
      // header.
      std::vector<BYTE> request(kMiniportIn, 0);
      PutDword(&request[0], kMiniportHeader);
      std::memcpy(&request[4], "SCSIDISK", 8);
      PutDword(&request[12], 10000);
      PutDword(&request[16], IOCTL_SCSI_MINIPORT_IDENTIFY);
      PutDword(&request[24], kMiniportOut - kMiniportHeader);
      request[kMiniportHeader + kCommandAt] = kAtaIdentify;
      request[kMiniportHeader + kDriveNumberAt] = static_cast<BYTE>(target);
      std::vector<BYTE> answer(kMiniportOut, 0);
      if (!Ask(*device, IOCTL_SCSI_MINIPORT, request, answer)) continue;
      const BYTE* identify = &answer[kMiniportHeader + kCommandOutHeader];
      // An answer whose first byte of word 27 is zero is taken as having no model and is skipped.
      if (identify[2 * 27] != 0) StoreIdentifyData(context, identify);
    }
  }
}

void ReadPhysicalDriveInNTWithZeroRights(DiskIdContext& context,
                                         platform::DeviceRequests& devices) {
  // Access 0 opens the disk for queries only, so this reader asks for no read or write rights.
  auto device = devices.Open(kPhysicalDrive0, 0, FILE_SHARE_READ | FILE_SHARE_WRITE);
  if (!device) return;
  std::vector<BYTE> query(12, 0);  // device property, standard query
  std::vector<BYTE> descriptor(kDescriptorBuffer, 0);
  DWORD returned = 0;
  if (!device->Control(IOCTL_STORAGE_QUERY_PROPERTY, query.data(), static_cast<DWORD>(query.size()),
                       descriptor.data(), static_cast<DWORD>(descriptor.size()), &returned))
    return;
  // The count is clamped to the buffer, so the offset checks below cannot run past it.
  if (returned > kDescriptorBuffer) returned = kDescriptorBuffer;
  // Offsets at 16 (product) and 24 (serial) count only within the bytes returned.
  const DWORD productAt = returned >= 20 ? GetDword(&descriptor[16]) : 0;
  const DWORD serialAt = returned >= 28 ? GetDword(&descriptor[24]) : 0;
  std::string product = DecodeIdentifyString(descriptor.data(), returned, productAt, false);
  std::string serial = DecodeIdentifyString(descriptor.data(), returned, serialAt, false);
  // Follows the same keep-first rule as StoreIdentifyData, with the product text as the model.
  if (!context.serial.empty() || !UsableSerial(serial)) return;
  context.serial = Clipped(serial);
  context.diskModel = Clipped(product);
}

void ReadPhysicalDriveInNTUsingSmart(DiskIdContext& context, platform::DeviceRequests& devices) {
  // Also shares delete access. The version query only has to succeed; its device map is not read.
  auto device = devices.Open(kPhysicalDrive0, GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  if (!device) return;
  std::vector<BYTE> version(kVersionAnswer, 0);
  if (!Ask(*device, SMART_GET_VERSION, {}, version)) return;
  // A 33-byte block with only the ATA identify command set; the buffer size and drive number stay
  // 0.
  std::vector<BYTE> command(kSmartIn, 0);
  command[kCommandAt] = kAtaIdentify;
  std::vector<BYTE> answer(kSmartBlock, 0);
  if (!Ask(*device, SMART_RCV_DRIVE_DATA, command, answer)) return;
  StoreIdentifyData(context, &answer[kCommandOutHeader]);
}

void ReadHardDiskSerial(DiskIdContext& context, platform::DeviceRequests& devices) {
  // Emptying first makes the chain run even when the context already holds a serial; a non-NT
  // system returns with it empty.
  context.serial.clear();
  if (!devices.IsNtPlatform()) return;
  using Reader = void (*)(DiskIdContext&, platform::DeviceRequests&);
  // The loop stops at the first reader that leaves a serial, so later readers run only when
  // earlier ones found none.
  for (Reader read : {ReadPhysicalDriveInNTWithAdminRights, ReadDriveThroughScsiMiniport,
                      ReadPhysicalDriveInNTWithZeroRights, ReadPhysicalDriveInNTUsingSmart}) {
    read(context, devices);
    if (!context.serial.empty()) return;
  }
}

int GetHardDiskSerial(DiskIdContext& context, char* serial, platform::DeviceRequests& devices) {
  ReadHardDiskSerial(context, devices);
  if (context.serial.empty()) return -1;
  // The buffer must hold MAX_PATH bytes. A serial of up to 1023 characters after Clipped is cut to
  // 259 and zero-ended, so a 300-character one keeps its first 259.
  size_t n = context.serial.size() < MAX_PATH - 1 ? context.serial.size() : MAX_PATH - 1;
  std::memcpy(serial, context.serial.data(), n);
  serial[n] = '\0';
  return 0;
}
