#include "Tabrix/core/MD5.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/Bytes.h"
#include "tests/support/TempDir.h"

namespace {

std::string Hex(MD5& md5) { return md5.toString().c_str(); }

std::string HexOf(const std::string& bytes) {
  MD5 md5(bytes.data(), bytes.size());
  return Hex(md5);
}

TEST(MD5, RfcTestSuite) {
  struct Case {
    const char* text;
    const char* digest;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"1234567890123456789012345678901234567890"
       "1234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) EXPECT_EQ(HexOf(c.text), c.digest) << '"' << c.text << '"';
}

TEST(MD5, PiecewiseUpdatesEqualOneRange) {
  const std::string bytes = testing_support::PseudorandomBytes(1000);
  const std::string whole = HexOf(bytes);
  for (std::size_t piece : {1u, 7u, 55u, 56u, 63u, 64u, 65u, 200u}) {
    MD5 md5;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      md5.update(bytes.data() + at, std::min(piece, bytes.size() - at));
    }
    EXPECT_EQ(Hex(md5), whole) << "pieces of " << piece;
  }
}

// An empty range may come without an address, for example the data of an empty buffer.
TEST(MD5, EmptyRangeWithoutAddressAddsNothing) {
  MD5 md5("ab", 2);
  md5.update(nullptr, 0);
  EXPECT_EQ(Hex(md5), HexOf("ab"));
}

TEST(MD5, DigestMayBeAskedAgainAndAfterMoreBytes) {
  MD5 md5("ab", 2);
  EXPECT_EQ(Hex(md5), HexOf("ab"));
  EXPECT_EQ(Hex(md5), HexOf("ab"));
  md5.update("c", 1);
  EXPECT_EQ(Hex(md5), HexOf("abc"));
  md5.reset();
  EXPECT_EQ(Hex(md5), HexOf(""));
}

TEST(MD5, FileStreamEqualsTheRangeAndIsClosed) {
  testing_support::TempDir dir;
  for (std::size_t length : {0u, 1024u, 3 * 1024u + 517u}) {
    const std::string bytes = testing_support::PseudorandomBytes(length);
    const std::string path = dir.file("data.bin");
    testing_support::WriteFile(path, bytes);
    std::ifstream stream(path, std::ios::binary);
    MD5 md5(stream);
    EXPECT_FALSE(stream.is_open()) << length;
    EXPECT_EQ(Hex(md5), HexOf(bytes)) << length;
  }
}

TEST(MD5, StreamThatFailedToOpenAddsNothing) {
  testing_support::TempDir dir;
  std::ifstream stream(dir.file("missing.bin"), std::ios::binary);
  MD5 md5(stream);
  EXPECT_EQ(Hex(md5), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(MD5, HexIsLowerCaseHighNibbleFirst) {
  const unsigned char bytes[] = {0x00, 0x0f, 0xa5, 0xff, 0x10};
  struct Case {
    std::size_t n;
    const char* hex;
  };
  // 2 * n + 1 bytes: inline in the string up to n = 3, in a block from n = 4 on.
  const Case cases[] = {{0, ""}, {3, "000fa5"}, {4, "000fa5ff"}, {5, "000fa5ff10"}};
  for (const Case& c : cases) {
    char hex[11];
    MD5::writeHex(bytes, c.n, hex);
    EXPECT_STREQ(hex, c.hex);
    EXPECT_STREQ(MD5::bytesToHexString(bytes, c.n).c_str(), c.hex);
  }
}

}  // namespace
