/*
 * Hashes a text into a stable 32-bit id. The text is laid out as little-endian 32-bit words,
 * padded with zero bytes and followed by two fixed words. Each word is folded into two running
 * states through multiply-and-fold mixes keyed by a rotating value, and the two states are XORed.
 * GenerateID adds an error line for texts that are too long.
 */
#include "Tabrix/core/TableTool.h"

#include <cstdint>
#include <cstring>

#include "Tabrix/core/Log.h"

namespace {

// The longest accepted text, rounded up to whole words, plus the two closing words.
constexpr std::size_t kWordBufferSize = 10256;

std::uint32_t RotateLeft1(std::uint32_t x) { return (x << 1) | (x >> 31); }

std::uint32_t LoadLE(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void StoreLE(std::uint32_t v, unsigned char* p) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// The text filled up with zero bytes to whole words, then the two constant words; answers
// the word count.
std::size_t PrepareWords(const char* text, std::size_t length, unsigned char* buffer) {
  // Words needed for the text: 5 bytes give n = 2, so 3 zero bytes pad to 8, the fixed words land
  // at offsets 8 and 12, and 4 is returned.
  std::size_t n = (length + 3) / 4;
  std::memcpy(buffer, text, length);
  std::memset(buffer + length, 0, 4 * n - length);
  StoreLE(0x9BE74448u, buffer + 4 * n);
  StoreLE(0x66F42C48u, buffer + 4 * n + 4);
  return n + 2;
}

// The two mixes fold a 64-bit product back into 32 bits with their own carry rules.
std::uint32_t MixA(std::uint32_t a, std::uint32_t t) {
  std::uint64_t product = static_cast<std::uint64_t>(a) * t;
  std::uint32_t h = static_cast<std::uint32_t>(product >> 32);
  std::uint32_t l = static_cast<std::uint32_t>(product);
  // The high half is added into the low half, plus 1 whenever it is non-zero; a carry out of 32
  // bits adds one more.
  std::uint64_t sum = static_cast<std::uint64_t>(l) + h + (h != 0 ? 1 : 0);
  std::uint32_t d = sum >> 32 != 0 ? 1 : 0;
  return static_cast<std::uint32_t>(sum) + d;
}

std::uint32_t MixB(std::uint32_t b, std::uint32_t u) {
  std::uint64_t product = static_cast<std::uint64_t>(b) * u;
  std::uint32_t h = static_cast<std::uint32_t>(product >> 32);
  std::uint32_t l = static_cast<std::uint32_t>(product);
  // The high half counts twice, its lost carry comes back as e, and a carry out of the final sum
  // adds 2.
  std::uint64_t doubled = static_cast<std::uint64_t>(h) + h;
  std::uint32_t e = doubled >> 32 != 0 ? 1 : 0;
  std::uint64_t sum = static_cast<std::uint64_t>(l) + static_cast<std::uint32_t>(doubled) + e;
  std::uint32_t y = static_cast<std::uint32_t>(sum);
  return sum >> 32 != 0 ? y + 2 : y;
}

}  // namespace

unsigned GenerateIDHash(const char* text) {
  if (text == nullptr) return 0;
  std::size_t length = strnlen(text, kMaxIdTextLength);
  // A 10239-byte text, the longest accepted, makes 2560 words plus two, or 10248 bytes, which fits
  // the stack buffer.
  if (length >= kMaxIdTextLength) return 0;

  unsigned char buffer[kWordBufferSize];
  std::size_t count = PrepareWords(text, length, buffer);

  std::uint32_t s = 0xF4FA8928u, a = 0x37A8470Eu, b = 0x7758B42Bu;
  for (std::size_t i = 0; i < count; ++i) {
    // s rotates by one bit per word, so the key k repeats every 32 words.
    s = RotateLeft1(s);
    std::uint32_t k = 0x267B0B11u ^ s;
    std::uint32_t w = LoadLE(buffer + 4 * i);
    a ^= w;
    b ^= w;
    std::uint32_t t = ((k + b) | 0x02040801u) & 0xBFEF7FDFu;
    std::uint32_t u = ((k + a) | 0x00804021u) & 0x7DFEFBFFu;
    a = MixA(a, t);
    b = MixB(b, u);
  }
  return a ^ b;
}

int TableTool::GenerateID(const char* text) {
  if (text == nullptr) return 0;
  // The hash's own length check is repeated here so the over-long text can be logged; the hash
  // would give 0 for it anyway.
  if (strnlen(text, kMaxIdTextLength) >= kMaxIdTextLength) {
    ErrorLine("Tabrix/Common", 135, "TableTool::GenerateID", "1024 * 10 too more length >%s", text);
    return 0;
  }
  return static_cast<int>(GenerateIDHash(text));
}
