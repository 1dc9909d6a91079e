/*
 * Exercises the hard-disk serial readers against FakeDiskDevices and a fake sysfs tree. The
 * byte-level tests check how IDENTIFY words and descriptor strings become text and which serials
 * are kept. The reader tests check the exact request blocks each method sends and how answers land
 * in DiskIdContext, and the ReadHardDiskSerial tests check the order in which the readers are
 * tried. The Linux tests point LinuxDiskDevices at a temporary /sys and /dev to show which devices
 * open and where model and serial come from.
 */
#include "Common/device/HardDiskSerial.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/Common/device/FakeDeviceProbe.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::DescriptorImage;
using testing_support::FakeDiskDevices;
using testing_support::IdentifySector;

// Drive 0's device name, the one SetIdentify answers for.
const std::string kDrive0 = "\\\\.\\PhysicalDrive0";

std::vector<BYTE> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Words 10-19 hold the serial and words 27-46 the model; blanks are dropped wherever they stand.
TEST(ConvertIdentifyWords, DropsEveryBlankAndEndsAtAZeroByte) {
  auto sector = IdentifySector("  WD-WCC4E1234567   ", "WDC WD10EZEX-08WN4A0");
  EXPECT_EQ(ConvertIdentifyWords(sector.data(), 10, 19), "WD-WCC4E1234567");
  EXPECT_EQ(ConvertIdentifyWords(sector.data(), 27, 46), "WDCWD10EZEX-08WN4A0");

  // Reading stops at that zero byte, so only word 11's "WD" survives; word 10 held blanks.
  sector[2 * 12 + 1] = 0;  // high byte of word 12 (the fifth character)
  EXPECT_EQ(ConvertIdentifyWords(sector.data(), 10, 19), "WD");
  sector = IdentifySector("S3Z1NB0K123456\t\t\t\t\t\t", "");
  // Tabs are dropped like blanks.
  EXPECT_EQ(ConvertIdentifyWords(sector.data(), 10, 19), "S3Z1NB0K123456");
  EXPECT_EQ(ConvertIdentifyWords(sector.data(), 27, 46), "");
  sector = IdentifySector(
      "AB\x01\x7F"
      "CD",
      "");  // other bytes are kept as they come
  EXPECT_EQ(ConvertIdentifyWords(sector.data(), 10, 19),
            "AB\x01\x7F"
            "CD");
}

// A serial is kept only if the first or the last of its 20 characters is alphanumeric; when kept,
// the model is stored with its blanks removed.
TEST(StoreIdentifyData, KeepsASerialStartingOrEndingAlphanumeric) {
  const struct {
    std::string serial20;
    bool kept;
  } cases[] = {
      {"A-------------------", true},
      {"-------------------9", true},
      {"--------------------", false},
      {"-ABC", false},  // blanks fill it up: the 20th character is gone
      {"", false},
  };
  for (const auto& c : cases) {
    DiskIdContext context;
    auto sector = IdentifySector(c.serial20, "MODEL X");
    StoreIdentifyData(context, sector.data());
    EXPECT_EQ(!context.serial.empty(), c.kept) << c.serial20;
    if (c.kept) {
      EXPECT_EQ(context.diskModel, "MODELX");
    }
  }
  // A serial already in the context is not overwritten.
  DiskIdContext context;
  context.serial = "FIRST";
  auto sector = IdentifySector("SECOND", "M");
  StoreIdentifyData(context, sector.data());
  EXPECT_EQ(context.serial, "FIRST");
}

// Text at the offset is read as hex character codes when they give printable characters, otherwise
// kept as trimmed plain text; plain text holding a non-printable byte gives empty. flip swaps each
// decoded pair, e.g. "WX12" becomes "XW21".
TEST(DecodeIdentifyString, ReadsHexCharacterCodesOrPlainText) {
  const struct {
    std::string text;
    bool flip;
    const char* decoded;
  } cases[] = {
      {"5758", false, "WX"},
      {"5758    ", false, "WX"},  // blanks count as zero digits
      {"575", false, "W"},        // the unpaired digit is dropped
      {"57005800", false, "W"},   // a zero byte ends the text
      {"WD-WCAV51234567", false, "WD-WCAV51234567"},
      {"  S3Z1NB0K  ", false, "S3Z1NB0K"},
      {"ABCD1234", false, "ABCD1234"},  // 0xAB is not printable: plain text
      {"S3Z1\x01NB0K", false, ""},
      {"57583132", true, "XW21"},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    // Eight zero bytes put the text at offset 8, and a zero byte ends it.
    std::vector<BYTE> descriptor(8, 0);
    descriptor.insert(descriptor.end(), c.text.begin(), c.text.end());
    descriptor.push_back(0);
    EXPECT_EQ(
        DecodeIdentifyString(descriptor.data(), static_cast<DWORD>(descriptor.size()), 8, c.flip),
        c.decoded)
        << c.text;
  }
}

// Only the first 17 returned bytes count: an offset of 0, at 17 or beyond gives empty text, and a
// size of 14 cuts the serial at 14 - 8 = 6 characters.
TEST(DecodeIdentifyString, StaysWithinTheReturnedBytes) {
  std::vector<BYTE> descriptor = Bytes("........SERIAL123");
  descriptor.resize(64, 'Z');  // bytes past what the driver returned
  EXPECT_EQ(DecodeIdentifyString(descriptor.data(), 17, 0, false), "");
  EXPECT_EQ(DecodeIdentifyString(descriptor.data(), 17, 17, false), "");
  EXPECT_EQ(DecodeIdentifyString(descriptor.data(), 17, 5000, false), "");
  EXPECT_EQ(DecodeIdentifyString(descriptor.data(), 17, 8, false), "SERIAL123");
  EXPECT_EQ(DecodeIdentifyString(descriptor.data(), 14, 8, false), "SERIAL");
}

// Each case opens drive 0 once for read-write, sends the 24-byte version request and then one
// SMART_RCV_DRIVE_DATA whose 32-byte input names the command the map calls for; 528 output bytes
// are the 16 header bytes plus the 512-byte sector.
TEST(ReadPhysicalDriveInNTWithAdminRights, SendsTheIdentifyCommandTheDeviceMapAsksFor) {
  const struct {
    BYTE map;
    BYTE command;
  } cases[] = {{0x01, 0xEC}, {0x11, 0xA1}};
  for (const auto& c : cases) {
    FakeDiskDevices disks;
    disks.SetIdentify(c.map, IdentifySector("WD-WCC4E1234567", "WDC WD10EZEX"));
    DiskIdContext context;
    ReadPhysicalDriveInNTWithAdminRights(context, disks);
    EXPECT_EQ(context.serial, "WD-WCC4E1234567");
    EXPECT_EQ(context.diskModel, "WDCWD10EZEX");

    ASSERT_EQ(disks.opens.size(), 1u);
    EXPECT_EQ(disks.opens[0].access, GENERIC_READ | GENERIC_WRITE);
    EXPECT_EQ(disks.opens[0].share, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_EQ(disks.requests.size(), 2u);
    EXPECT_EQ(disks.requests[0].outSize, 24u);
    const auto& identify = disks.requests[1];
    EXPECT_EQ(identify.code, SMART_RCV_DRIVE_DATA);
    EXPECT_EQ(identify.outSize, 528u);
    std::vector<BYTE> expected(32, 0);
    expected[1] = 0x02;  // buffer size 512
    expected[5] = 1;     // sector count
    expected[9] = 0xA0;  // drive 0
    expected[10] = c.command;
    EXPECT_EQ(identify.in, expected);
  }
}

// A zero device map stops after the version request.
TEST(ReadPhysicalDriveInNTWithAdminRights, NoDriveInTheMapSendsNoIdentify) {
  FakeDiskDevices disks;
  disks.SetIdentify(0, IdentifySector("SN1", "M"));
  DiskIdContext context;
  ReadPhysicalDriveInNTWithAdminRights(context, disks);
  EXPECT_EQ(context.serial, "");
  EXPECT_EQ(disks.requests.size(), 1u);
}

// Scsi0 has no answers and fails to open, so both logged requests go to Scsi1, one per target; the
// sector sits 44 bytes into the answer.
TEST(ReadDriveThroughScsiMiniport, AsksTwoTargetsOfTwoControllers) {
  FakeDiskDevices disks;
  std::vector<BYTE> answer(28, 0);
  auto sector = IdentifySector("SCSI-SN-77", "SCSI MODEL");
  answer.resize(28 + 16);
  answer.insert(answer.end(), sector.begin(), sector.end());
  disks.SetAnswer("\\\\.\\Scsi1:", IOCTL_SCSI_MINIPORT, answer);
  DiskIdContext context;
  ReadDriveThroughScsiMiniport(context, disks);
  EXPECT_EQ(context.serial, "SCSI-SN-77");
  ASSERT_EQ(disks.opens.size(), 2u);
  EXPECT_EQ(disks.opens[0].device, "\\\\.\\Scsi0:");
  EXPECT_EQ(disks.opens[1].device, "\\\\.\\Scsi1:");
  ASSERT_EQ(disks.requests.size(), 2u);
  // Each 60-byte input carries header length 28, the signature text, timeout 10000, a control
  // code, length 529, command 0xEC at byte 38 and the target at byte 40; the output size 557 is 28
  // plus 529.
  for (BYTE target = 0; target < 2; ++target) {
    const auto& r = disks.requests[target];
    ASSERT_EQ(r.in.size(), 60u);
    EXPECT_EQ(r.outSize, 557u);
    EXPECT_EQ(r.in[0], 28);
    EXPECT_EQ(std::string(r.in.begin() + 4, r.in.begin() + 12), "SCSIDISK");
    EXPECT_EQ(r.in[12] | r.in[13] << 8, 10000);
    EXPECT_EQ(r.in[16] | r.in[17] << 8 | r.in[18] << 16, 0x1B0501);
    EXPECT_EQ(r.in[24] | r.in[25] << 8, 529);
    EXPECT_EQ(r.in[38], 0xEC);
    EXPECT_EQ(r.in[40], target);
  }
}

// With the model empty, and byte 54 zeroed too, the answer stores no serial.
TEST(ReadDriveThroughScsiMiniport, IgnoresAnAnswerWithoutModel) {
  FakeDiskDevices disks;
  std::vector<BYTE> answer(28 + 16, 0);
  auto sector = IdentifySector("SCSI-SN-77", "");
  sector[54] = 0;
  answer.insert(answer.end(), sector.begin(), sector.end());
  disks.SetAnswer("\\\\.\\Scsi0:", IOCTL_SCSI_MINIPORT, answer);
  DiskIdContext context;
  ReadDriveThroughScsiMiniport(context, disks);
  EXPECT_EQ(context.serial, "");
}

// This reader opens drive 0 with no access rights and sends a 12-byte zero query with 10000 output
// bytes; the hex serial of the descriptor is decoded and the product kept as text.
TEST(ReadPhysicalDriveInNTWithZeroRights, DecodesProductAndSerialOfTheDescriptor) {
  FakeDiskDevices disks;
  disks.SetAnswer(kDrive0, IOCTL_STORAGE_QUERY_PROPERTY,
                  DescriptorImage("Samsung SSD 860", "53335a314e42304b"));
  DiskIdContext context;
  ReadPhysicalDriveInNTWithZeroRights(context, disks);
  EXPECT_EQ(context.serial, "S3Z1NB0K");
  EXPECT_EQ(context.diskModel, "Samsung SSD 860");
  ASSERT_EQ(disks.opens.size(), 1u);
  EXPECT_EQ(disks.opens[0].access, 0u);
  ASSERT_EQ(disks.requests.size(), 1u);
  EXPECT_EQ(disks.requests[0].in, std::vector<BYTE>(12, 0));
  EXPECT_EQ(disks.requests[0].outSize, 10000u);
}

TEST(ReadPhysicalDriveInNTWithZeroRights, OffsetsPastTheReturnedBytesGiveNothing) {
  auto image = DescriptorImage("PRODUCT", "SERIAL0001");
  // Only the low byte of the serial offset is read, which is enough for these short texts.
  const DWORD serialAt = image[24];
  const struct {
    DWORD returned;
    const char* serial;
  } cases[] = {
      {static_cast<DWORD>(image.size()), "SERIAL0001"},
      {serialAt + 6, "SERIAL"},  // the text ends where the answer ends
      {serialAt, ""},
      {20, ""},  // even the serial offset lies beyond the answer
  };
  for (const auto& c : cases) {
    FakeDiskDevices disks;
    disks.SetAnswer(kDrive0, IOCTL_STORAGE_QUERY_PROPERTY, image, c.returned);
    DiskIdContext context;
    ReadPhysicalDriveInNTWithZeroRights(context, disks);
    EXPECT_EQ(context.serial, c.serial) << c.returned;
  }
  // Offsets that point past a full answer.
  auto wild = image;
  // Bytes 24-25 move the serial offset far past the 59-byte answer.
  wild[24] = 0x10;
  wild[25] = 0x27;  // 10000
  FakeDiskDevices disks;
  disks.SetAnswer(kDrive0, IOCTL_STORAGE_QUERY_PROPERTY, wild);
  DiskIdContext context;
  ReadPhysicalDriveInNTWithZeroRights(context, disks);
  EXPECT_EQ(context.serial, "");
}

// Device map 1 is enough; the 33-byte input carries only command 0xEC at byte 10, and the open
// also shares delete.
TEST(ReadPhysicalDriveInNTUsingSmart, SendsTheSmartIdentifyBlock) {
  FakeDiskDevices disks;
  disks.SetIdentify(1, IdentifySector("Z1D2", "ST"));
  DiskIdContext context;
  ReadPhysicalDriveInNTUsingSmart(context, disks);
  EXPECT_EQ(context.serial, "Z1D2");
  EXPECT_EQ(disks.opens[0].share, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  ASSERT_EQ(disks.requests.size(), 2u);
  std::vector<BYTE> expected(33, 0);
  expected[10] = 0xEC;
  EXPECT_EQ(disks.requests[1].in, expected);
  EXPECT_EQ(disks.requests[1].outSize, 545u);
}

// Drive 0's all-dash IDENTIFY serial is dropped and the SCSI controllers have no answers, so the
// descriptor supplies the serial; the opens show drive 0, both controllers, then drive 0 again.
// The stale value does not survive the call.
TEST(ReadHardDiskSerial, GoesOnToTheNextReaderWhileNoSerialIsKept) {
  FakeDiskDevices disks;
  disks.SetIdentify(1, IdentifySector("--------------------", "M"));
  disks.SetAnswer(kDrive0, IOCTL_STORAGE_QUERY_PROPERTY, DescriptorImage("P", "WD-123"));
  DiskIdContext context;
  context.serial = "stale";
  ReadHardDiskSerial(context, disks);
  EXPECT_EQ(context.serial, "WD-123");
  std::vector<std::string> opened;
  for (const auto& o : disks.opens) opened.push_back(o.device);
  EXPECT_EQ(opened, (std::vector<std::string>{kDrive0, "\\\\.\\Scsi0:", "\\\\.\\Scsi1:", kDrive0}));
}

// With nt false no device is opened, even though drive 0 has an answer.
TEST(ReadHardDiskSerial, AsksNothingOutsideTheNtFamily) {
  FakeDiskDevices disks;
  disks.nt = false;
  disks.SetAnswer(kDrive0, IOCTL_STORAGE_QUERY_PROPERTY, DescriptorImage("P", "WD-123"));
  DiskIdContext context;
  ReadHardDiskSerial(context, disks);
  EXPECT_EQ(context.serial, "");
  EXPECT_TRUE(disks.opens.empty());
}

// A 300-character serial is cut to 259, leaving room for the terminator in MAX_PATH; when no
// reader finds a serial it returns -1 without writing the buffer.
TEST(GetHardDiskSerial, CopiesAtMost259CharactersOrLeavesTheBuffer) {
  FakeDiskDevices disks;
  const std::string longSerial = "S" + std::string(299, '7');
  disks.SetAnswer(kDrive0, IOCTL_STORAGE_QUERY_PROPERTY, DescriptorImage("P", longSerial));
  DiskIdContext context;
  char buffer[MAX_PATH] = {};
  ASSERT_EQ(GetHardDiskSerial(context, buffer, disks), 0);
  EXPECT_EQ(std::string(buffer), longSerial.substr(0, 259));

  FakeDiskDevices none;
  char untouched[MAX_PATH];
  std::memset(untouched, 'q', sizeof(untouched));
  EXPECT_EQ(GetHardDiskSerial(context, untouched, none), -1);
  EXPECT_EQ(untouched[0], 'q');
}

// The Linux answers over a fake sysfs: the first whole disk, read without access rights.
class LinuxDisksTest : public ::testing::Test {
 protected:
  void Put(const std::string& path, const std::string& text) {
    testing_support::PutTreeFile(root.path(), path, text);
  }
  testing_support::TempDir root;
};

// Devices such as dm-0, loop0, ram0, sr0 and zram0 are skipped, so with only those no disk exists
// and drive 0 cannot open; of sda and sdb, sda wins though it was created last.
TEST_F(LinuxDisksTest, FirstWholeDiskSkipsVirtualAndOpticalDevices) {
  for (const char* name : {"dm-0", "loop0", "ram0", "sr0", "zram0"})
    std::filesystem::create_directories(root.path() + "/sys/block/" + name);
  platform::LinuxDiskDevices devices(root.path() + "/sys", root.path() + "/dev");
  EXPECT_EQ(devices.FirstWholeDisk(), "");
  EXPECT_EQ(devices.Open(kDrive0, 0, FILE_SHARE_READ), nullptr);
  std::filesystem::create_directories(root.path() + "/sys/block/sdb");
  std::filesystem::create_directories(root.path() + "/sys/block/sda");
  EXPECT_EQ(devices.FirstWholeDisk(), "sda");
}

TEST_F(LinuxDisksTest, DescriptorCarriesTheSysfsModelAndSerial) {
  // The trailing blank and newline are trimmed from the model, the newline from the serial.
  Put("/sys/block/sda/device/model", "Samsung SSD 860 \n");
  Put("/sys/block/sda/device/serial", "S3Z1NB0K123456\n");
  platform::LinuxDiskDevices devices(root.path() + "/sys", root.path() + "/dev");
  DiskIdContext context;
  ReadHardDiskSerial(context, devices);  // the readers that need rights cannot open
  EXPECT_EQ(context.serial, "S3Z1NB0K123456");
  EXPECT_EQ(context.diskModel, "Samsung SSD 860");
}

// Without a serial file the serial is read from vpd_pg80.
TEST_F(LinuxDisksTest, SerialFallsBackToTheVpdPage) {
  Put("/sys/block/sda/device/model", "VIRTUAL-DISK");
  Put("/sys/block/sda/device/vpd_pg80", std::string("\x00\x80\x00\x08QM000017", 12));
  platform::LinuxDiskDevices devices(root.path() + "/sys", root.path() + "/dev");
  DiskIdContext context;
  ReadPhysicalDriveInNTWithZeroRights(context, devices);
  EXPECT_EQ(context.serial, "QM000017");
}

// Only drive 0 maps to the first disk; other drive numbers and SCSI names fail, and read access
// needs a real /dev node.
TEST_F(LinuxDisksTest, OnlyTheFirstPhysicalDriveCanBeOpened) {
  std::filesystem::create_directories(root.path() + "/sys/block/sda");
  platform::LinuxDiskDevices devices(root.path() + "/sys", root.path() + "/dev");
  EXPECT_NE(devices.Open(kDrive0, 0, 0), nullptr);
  EXPECT_EQ(devices.Open("\\\\.\\PhysicalDrive1", 0, 0), nullptr);
  EXPECT_EQ(devices.Open("\\\\.\\Scsi0:", GENERIC_READ | GENERIC_WRITE, 0), nullptr);
  EXPECT_EQ(devices.Open(kDrive0, GENERIC_READ, 0), nullptr);  // no /dev/sda here
}

}  // namespace
