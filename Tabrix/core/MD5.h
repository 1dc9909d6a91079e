#pragma once
// MD5 message digest (RFC 1321) of a byte range or of a whole file stream; the programs
// compare its hexadecimal text with the digests of their version lists.
#include <cstddef>
#include <cstdint>
#include <fstream>

#include "Tabrix/core/AutoString.h"

class MD5 {
 public:
  static constexpr std::size_t kDigestSize = 16;
  static constexpr std::size_t kHexSize = 2 * kDigestSize + 1;  // with the terminator

  MD5();
  MD5(const void* bytes, std::size_t length);
  // Reads the stream to its end, then closes it; a stream already in a failed state adds
  // nothing. Open it with platform::fs::OpenInputStream: raw bytes, and the path mapped
  // through the drive table and the code page like every other file.
  explicit MD5(std::ifstream& stream);

  void reset();
  void update(const void* bytes, std::size_t length);
  // The digest of everything added so far; the state is kept, so it may be asked again.
  const unsigned char* digest();

  // The digest as 32 lower-case hexadecimal digits.
  AString toString();
  static AString bytesToHexString(const void* bytes, std::size_t n);
  // Two lower-case hexadecimal digits per byte, high nibble first, then a terminator:
  // out holds at least 2 * n + 1 characters.
  static void writeHex(const void* bytes, std::size_t n, char* out);

 private:
  void addStream(std::ifstream& stream);

  std::uint32_t state_[4];
  std::uint32_t count_[2];  // bits added, low word first
  unsigned char block_[64];
  unsigned char digest_[kDigestSize];
  bool finalized_;
};
