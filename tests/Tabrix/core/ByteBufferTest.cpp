/*
 * These tests cover ByteBuffer, a sized byte block that starts zeroed, resizes while keeping its
 * head bytes and filling new ones, and gives bounded access to single bits.
 */
#include "Tabrix/core/ByteBuffer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ByteBuffer, ResizeKeepsTheHeadAndFillsTheTail) {
  ByteBuffer bytes(3);
  EXPECT_EQ(bytes.size(), 3u);
  EXPECT_EQ(std::string(bytes.data(), 3), std::string(3, '\0'));
  bytes.data()[0] = 'a';
  // Growing from 3 to 5 keeps 'a' and the two zeros and fills only the two new bytes. Resizing to
  // 0 leaves null data, and a negative size gives an empty buffer.
  EXPECT_TRUE(bytes.resize(5, 'f'));
  EXPECT_EQ(std::string(bytes.data(), 5), std::string("a\0\0ff", 5));
  EXPECT_TRUE(bytes.resize(2));
  EXPECT_EQ(std::string(bytes.data(), 2), std::string("a\0", 2));
  EXPECT_TRUE(bytes.resize(0));
  EXPECT_EQ(bytes.size(), 0u);
  EXPECT_EQ(bytes.data(), nullptr);
  EXPECT_EQ(ByteBuffer(-1).size(), 0u);
}

TEST(ByteBuffer, BitsAreLeastSignificantFirstAndBounded) {
  ByteBuffer bits(2);
  struct Case {
    int bit;
    bool inside;
    unsigned char byte0;
    unsigned char byte1;  // after setting it
  };
  // Bit n is in byte n/8 under mask 1<<(n%8): bit 8 sets byte 1 to 0x01 and bit 15 sets it to
  // 0x80. Bits 16 and -1 lie outside two bytes, so set, test and clear all return false and both
  // bytes stay zero.
  const Case cases[] = {{0, true, 0x01, 0x00},  {7, true, 0x80, 0x00}, {8, true, 0x00, 0x01},
                        {15, true, 0x00, 0x80}, {16, false, 0, 0},     {-1, false, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(bits.setBit(c.bit), c.inside) << c.bit;
    EXPECT_EQ(static_cast<unsigned char>(bits.data()[0]), c.byte0) << c.bit;
    EXPECT_EQ(static_cast<unsigned char>(bits.data()[1]), c.byte1) << c.bit;
    EXPECT_EQ(bits.testBit(c.bit), c.inside) << c.bit;
    EXPECT_EQ(bits.clearBit(c.bit), c.inside) << c.bit;
    EXPECT_FALSE(bits.testBit(c.bit)) << c.bit;
  }
  ByteBuffer one(1);
  one.data()[0] = static_cast<char>(0xff);
  // With every bit set, bit 8 still reads false because a one-byte buffer holds only bits 0 to 7.
  EXPECT_FALSE(one.testBit(8));
}

}  // namespace
