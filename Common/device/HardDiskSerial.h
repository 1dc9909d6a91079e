#pragma once
// The serial of the machine's first physical disk, asked of the disk itself through four
// driver interfaces in turn: which of them answers depends on the driver and the user's
// rights. The first interface that gives a usable serial wins.
#include <cstddef>
#include <string>

#include "platform/os/system/DiskDevice.h"
#include "platform/os/system/WinTypes.h"

constexpr int kIdentifyBytes = 512;  // 256 little-endian words
constexpr size_t kDiskIdTextMax = 1023;

struct DiskIdContext {
  std::string serial;
  std::string diskModel;
};

// IDENTIFY words first..last as text: high byte then low byte of each word, blanks dropped,
// ended at a zero byte, trailing white space stripped.
std::string ConvertIdentifyWords(const BYTE* identify, int firstWord, int lastWord);
// Keeps serial (words 10-19) and model (27-46) when no serial is kept yet and the new one
// starts or ends (20th character) with a letter or digit.
void StoreIdentifyData(DiskIdContext& context, const BYTE* identify);
// The text at offset of a storage descriptor of which `returned` bytes are valid, read as
// hexadecimal character codes when it is one, else as plain text. An offset of 0, or at or
// past the returned bytes, gives an empty text; a text ends at the returned size.
std::string DecodeIdentifyString(const BYTE* descriptor, DWORD returned, DWORD offset, bool flip);

void ReadPhysicalDriveInNTWithAdminRights(DiskIdContext& context,
                                          platform::DeviceRequests& devices);
void ReadDriveThroughScsiMiniport(DiskIdContext& context, platform::DeviceRequests& devices);
void ReadPhysicalDriveInNTWithZeroRights(DiskIdContext& context, platform::DeviceRequests& devices);
void ReadPhysicalDriveInNTUsingSmart(DiskIdContext& context, platform::DeviceRequests& devices);

// Empties the serial and, on an NT system, tries the four readers in order while it is empty.
void ReadHardDiskSerial(DiskIdContext& context, platform::DeviceRequests& devices);
// Copies the serial into a zeroed 260-byte buffer (at most 259 characters) and answers 0;
// -1 with the buffer untouched when no serial was found.
int GetHardDiskSerial(DiskIdContext& context, char* serial, platform::DeviceRequests& devices);
