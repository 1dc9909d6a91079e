#include "platform/os/PciNames.h"

#include <gtest/gtest.h>

namespace {

// The id database's library is loaded at the first question. Known ids get their names; ids
// the database lacks (a device newer than it) get libpci's numeric form, and the note libpci
// makes about them goes nowhere.
TEST(PciNames, NamesKnownIdsAndNumbersUnknownOnes) {
  EXPECT_EQ(platform::PciDeviceName(0x8086, 0x1237),
            "Intel Corporation 440FX - 82441FX PMC [Natoma]");
  EXPECT_EQ(platform::PciDeviceName(0x8086, 0xfffd), "Intel Corporation Device fffd");
  EXPECT_EQ(platform::PciDeviceName(0x7777, 0x0001), "Device 7777:0001");
}

}  // namespace
