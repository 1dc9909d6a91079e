/*
 * Checks that SignalSafeText writes chained text into a fixed caller buffer. Numbers are
 * space-padded to a width that includes the sign, hex is printed with 0x and lowercase digits, and
 * text that is cut off stays terminated.
 */
#include "platform/os/process/CrashHandler.h"

#include <gtest/gtest.h>

namespace {

TEST(SignalSafeText, PadsNumbersLikePrintfWidths) {
  char buf[64];
  platform::SignalSafeText t(buf, sizeof(buf));
  t.addInt(2021, 4).add("-").addInt(7, 2).add("|").addInt(-5, 3).add("|").addInt(0).add("|");
  t.addHex(0xC0000005u);
  EXPECT_STREQ(buf, "2021- 7| -5|0|0xc0000005");
}

TEST(SignalSafeText, StopsAtTheBufferEnd) {
  char buf[6];
  platform::SignalSafeText t(buf, sizeof(buf));
  t.add("abcdefgh");
  // Six bytes hold five characters and the terminator.
  EXPECT_STREQ(buf, "abcde");
  EXPECT_EQ(t.length(), 5u);
}

}  // namespace
