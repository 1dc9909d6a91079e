/*
 * Checks the MD5 class against known digests, against the same bytes fed in pieces, at lengths
 * around the 56-byte and 64-byte block points, on streams opened through a drive-letter table, and
 * checks its hex helpers. Most checks compare with HexOf, which hashes a whole string in one
 * constructor call, so the one-range path is the reference for the incremental update path. Hex
 * reads the digest without ending the object, so a test can read it, add bytes and read it again.
 * The MD5File fixture maps drive T to a temporary folder for each test and clears the table
 * afterwards, so the stream tests only run inside it.
 */
#include "Tabrix/core/MD5.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/os/files/FileSystem.h"
#include "platform/os/paths/DriveTable.h"
#include "tests/support/Bytes.h"
#include "tests/support/TempDir.h"

namespace {

// Copies the digest text into a std::string; reading it leaves the object open to further updates,
// as DigestMayBeAskedAgainAndAfterMoreBytes checks.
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
  // The text is printed in quotes on failure, so the empty case shows as "" and not as nothing.
  for (const Case& c : cases) EXPECT_EQ(HexOf(c.text), c.digest) << '"' << c.text << '"';
}

TEST(MD5, PiecewiseUpdatesEqualOneRange) {
  const std::string bytes = testing_support::PseudorandomBytes(1000);
  const std::string whole = HexOf(bytes);
  // The piece sizes straddle 56, where the length no longer fits in the same block, and 64, the
  // block size. Most do not divide 1000, so the last piece is short: for 64, 1000 = 15 * 64 + 40;
  // for 7, it is 6 bytes.
  for (std::size_t piece : {1u, 7u, 55u, 56u, 63u, 64u, 65u, 200u}) {
    MD5 md5;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      // std::min trims the final piece so the read never passes the end of bytes.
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
  // Reading the digest must not finish the running state: "ab", then the digest, then "c" must
  // give the digest of "abc".
  md5.update("c", 1);
  EXPECT_EQ(Hex(md5), HexOf("abc"));
  // reset returns to the starting state, so the digest equals that of zero bytes.
  md5.reset();
  EXPECT_EQ(Hex(md5), HexOf(""));
}

// Lengths around the tail's turn into a second block (56) and around whole blocks.
TEST(MD5, LengthsAroundTheBlockBoundaries) {
  struct Case {
    std::size_t length;  // the bytes 0, 1, ..., length - 1
    const char* digest;
  };
  const Case cases[] = {
      {55, "6912ee65fff2d9f9ce2508cddf8bcda0"},  {56, "51fdd1acda72405dfdfa03fcb85896d7"},
      {57, "5320ef4c17ef34a0cf2db763338d25eb"},  {63, "48a6295221902e8e0938f773a7185e72"},
      {64, "b2d3f56bc197fd985d5965079b5e7148"},  {65, "8bd7053801c768420faf816fadba971c"},
      {119, "1c772251899a7ff007400b888d6b2042"}, {120, "b7ba1efc6022e9ed272f00b8831e26e6"},
  };
  for (const Case& c : cases) {
    std::string bytes;
    // The bytes are 0, 1, 2 and so on, cast to char; no value wraps for lengths up to 120.
    for (std::size_t i = 0; i < c.length; ++i) bytes.push_back(static_cast<char>(i));
    EXPECT_EQ(HexOf(bytes), c.digest) << c.length;
    MD5 bytewise;
    // Feeding one byte at a time makes update cross each block point itself, unlike the
    // single-range call above.
    for (char b : bytes) bytewise.update(&b, 1);
    EXPECT_EQ(Hex(bytewise), c.digest) << c.length << " byte by byte";
  }
}

class MD5File : public ::testing::Test {
 protected:
  // Drive T resolves to the temporary folder; the destructor clears the table so later tests see
  // no mapping.
  MD5File() { platform::fs::SetDriveTable({{'T', dir_.path()}}); }
  ~MD5File() override { platform::fs::ResetDriveTable(); }
  testing_support::TempDir dir_;
};

TEST_F(MD5File, StreamOpenedOnADriveEqualsTheRangeAndIsClosed) {
  for (std::size_t length : {0u, 1024u, 3 * 1024u + 517u}) {
    const std::string bytes = testing_support::PseudorandomBytes(length);
    // The name is D6 D0 in GBK and E4 B8 AD in UTF-8 on the disk.
    testing_support::WriteFile(dir_.file("\xE4\xB8\xAD.bin"), bytes);
    std::ifstream stream;
    // The open goes through the drive mapping and the name conversion together; ASSERT stops this
    // test if the open fails.
    ASSERT_TRUE(platform::fs::OpenInputStream("T:\\\xD6\xD0.bin", stream)) << length;
    MD5 md5(stream);
    // Building MD5 from the stream reads all of its bytes and closes it, so the caller's stream is
    // no longer open.
    EXPECT_FALSE(stream.is_open()) << length;
    EXPECT_EQ(Hex(md5), HexOf(bytes)) << length;
  }
}

TEST_F(MD5File, StreamThatFailedToOpenAddsNothing) {
  // One path names a missing file on the mapped drive, the other a drive with no mapping; both
  // leave the stream unopened.
  for (const char* path : {"T:\\missing.bin", "Q:\\unknown-drive.bin"}) {
    std::ifstream stream;
    EXPECT_FALSE(platform::fs::OpenInputStream(path, stream)) << path;
    MD5 md5(stream);
    // The expected value is the zero-byte digest, the same as the empty-text case in RfcTestSuite.
    EXPECT_EQ(Hex(md5), "d41d8cd98f00b204e9800998ecf8427e") << path;
  }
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
    // Sized for the largest case, n = 5: ten digits plus the terminator that STREQ needs.
    char hex[11];
    // Each byte becomes two lower-case digits, high nibble first: 0xa5 gives "a5" and 0x0f gives
    // "0f".
    MD5::writeHex(bytes, c.n, hex);
    EXPECT_STREQ(hex, c.hex);
    EXPECT_STREQ(MD5::bytesToHexString(bytes, c.n).c_str(), c.hex);
  }
}

}  // namespace
