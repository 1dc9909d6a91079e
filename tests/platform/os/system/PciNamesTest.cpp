#include "platform/os/system/PciNames.h"

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

// The id database's library is loaded at the first question. Known ids get their names; ids
// the database lacks (a device newer than it) get libpci's numeric form, and the note libpci
// makes about them goes nowhere.
TEST(PciNames, NamesKnownIdsAndNumbersUnknownOnes) {
  EXPECT_EQ(platform::PciDeviceName(0x8086, 0x1237),
            "Intel Corporation 440FX - 82441FX PMC [Natoma]");
  EXPECT_EQ(platform::PciDeviceName(0x8086, 0xfffd), "Intel Corporation Device fffd");
  EXPECT_EQ(platform::PciDeviceName(0x7777, 0x0001), "Device 7777:0001");
}

// A list libpci cannot read to its end is fatal to libpci: the question ends with no name
// instead of going on in libpci with what it had read, and so does every later question of
// that list; the program and the other lists go on.
TEST(PciNames, AFatalLibpciErrorEndsTheQuestionsOfItsListOnly) {
  TempDir dir;
  const std::string list = "8086  Intel Corporation\n\t1237  Chipset\n";
  WriteFile(dir.file("good.ids"), list);
  WriteFile(dir.file("damaged.ids"), list + "not an id\n");
  platform::PciNames damaged(dir.file("damaged.ids"));
  EXPECT_EQ(damaged.DeviceName(0x8086, 0x1237), "");
  EXPECT_EQ(damaged.DeviceName(0x8086, 0x1237), "");
  platform::PciNames good(dir.file("good.ids"));
  EXPECT_EQ(good.DeviceName(0x8086, 0x1237), "Intel Corporation Chipset");
  EXPECT_EQ(platform::PciDeviceName(0x8086, 0x1237),
            "Intel Corporation 440FX - 82441FX PMC [Natoma]");
}

}  // namespace
