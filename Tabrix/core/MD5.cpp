/*
 * Computes MD5 digests in pieces. update keeps a 64-bit bit count in count_, holds any partial
 * 64-byte block in block_, and hands whole blocks straight to Transform, which runs the four
 * 16-step rounds on the chaining state. digest pads a copy of the buffered tail, finishes it on a
 * copy of the state and caches the result in digest_ until the next update. Streams are fed
 * through update in 64 KiB reads, and the hex helpers format the 16-byte result.
 */
#include "Tabrix/core/MD5.h"

#include <cstring>

namespace {

// Stream reads bypass the stream's own small buffer at this size.
constexpr std::size_t kChunk = 64 * 1024;

// Every shift used here is between 4 and 23, so 32 - n never reaches a shift of 32, which would be
// undefined.
inline std::uint32_t RotateLeft(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Little-endian word load; compiles to a single load on little-endian machines.
inline std::uint32_t LoadLE(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Counterpart of LoadLE, low byte first; it writes both the padded bit count and the digest words.
inline void StoreLE(std::uint32_t v, unsigned char* p) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

using Word = std::uint32_t;

// Takes y's bit where x's bit is set and z's otherwise, in three operations instead of four.
inline Word F(Word x, Word y, Word z) { return z ^ (x & (y ^ z)); }
// The sum form lets the two halves of G run in parallel.
inline Word G(Word x, Word y, Word z) { return (x & z) + (y & ~z); }
inline Word H(Word x, Word y, Word z) { return x ^ y ^ z; }
inline Word I(Word x, Word y, Word z) { return y ^ (x | ~z); }

// One step: adds the round function, message word and constant to a, rotates by s, then adds b.
// The callers rotate the register order (a,b,c,d), (d,a,b,c), ... so each step updates the next
// register without moving any values.
#define MD5_STEP(f, a, b, c, d, x, s, t) a = b + RotateLeft(a + f(b, c, d) + (x) + (t), s)

// Digests count consecutive 64-byte blocks, keeping the state in locals across blocks and storing
// it back once at the end.
void Transform(std::uint32_t state[4], const unsigned char* blocks, std::size_t count) {
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (; count > 0; --count, blocks += 64) {
    std::uint32_t x[16];
    // Bytewise loads let blocks start at any address, including the unaligned pointer update
    // passes in.
    for (int i = 0; i < 16; ++i) x[i] = LoadLE(blocks + 4 * i);
    // Kept so they can be added back after the 64 steps; each block's result depends on the state
    // it started from.
    const std::uint32_t a0 = a, b0 = b, c0 = c, d0 = d;

    MD5_STEP(F, a, b, c, d, x[0], 7, 0xd76aa478);
    MD5_STEP(F, d, a, b, c, x[1], 12, 0xe8c7b756);
    MD5_STEP(F, c, d, a, b, x[2], 17, 0x242070db);
    MD5_STEP(F, b, c, d, a, x[3], 22, 0xc1bdceee);
    MD5_STEP(F, a, b, c, d, x[4], 7, 0xf57c0faf);
    MD5_STEP(F, d, a, b, c, x[5], 12, 0x4787c62a);
    MD5_STEP(F, c, d, a, b, x[6], 17, 0xa8304613);
    MD5_STEP(F, b, c, d, a, x[7], 22, 0xfd469501);
    MD5_STEP(F, a, b, c, d, x[8], 7, 0x698098d8);
    MD5_STEP(F, d, a, b, c, x[9], 12, 0x8b44f7af);
    MD5_STEP(F, c, d, a, b, x[10], 17, 0xffff5bb1);
    MD5_STEP(F, b, c, d, a, x[11], 22, 0x895cd7be);
    MD5_STEP(F, a, b, c, d, x[12], 7, 0x6b901122);
    MD5_STEP(F, d, a, b, c, x[13], 12, 0xfd987193);
    MD5_STEP(F, c, d, a, b, x[14], 17, 0xa679438e);
    MD5_STEP(F, b, c, d, a, x[15], 22, 0x49b40821);

    MD5_STEP(G, a, b, c, d, x[1], 5, 0xf61e2562);
    MD5_STEP(G, d, a, b, c, x[6], 9, 0xc040b340);
    MD5_STEP(G, c, d, a, b, x[11], 14, 0x265e5a51);
    MD5_STEP(G, b, c, d, a, x[0], 20, 0xe9b6c7aa);
    MD5_STEP(G, a, b, c, d, x[5], 5, 0xd62f105d);
    MD5_STEP(G, d, a, b, c, x[10], 9, 0x02441453);
    MD5_STEP(G, c, d, a, b, x[15], 14, 0xd8a1e681);
    MD5_STEP(G, b, c, d, a, x[4], 20, 0xe7d3fbc8);
    MD5_STEP(G, a, b, c, d, x[9], 5, 0x21e1cde6);
    MD5_STEP(G, d, a, b, c, x[14], 9, 0xc33707d6);
    MD5_STEP(G, c, d, a, b, x[3], 14, 0xf4d50d87);
    MD5_STEP(G, b, c, d, a, x[8], 20, 0x455a14ed);
    MD5_STEP(G, a, b, c, d, x[13], 5, 0xa9e3e905);
    MD5_STEP(G, d, a, b, c, x[2], 9, 0xfcefa3f8);
    MD5_STEP(G, c, d, a, b, x[7], 14, 0x676f02d9);
    MD5_STEP(G, b, c, d, a, x[12], 20, 0x8d2a4c8a);

    MD5_STEP(H, a, b, c, d, x[5], 4, 0xfffa3942);
    MD5_STEP(H, d, a, b, c, x[8], 11, 0x8771f681);
    MD5_STEP(H, c, d, a, b, x[11], 16, 0x6d9d6122);
    MD5_STEP(H, b, c, d, a, x[14], 23, 0xfde5380c);
    MD5_STEP(H, a, b, c, d, x[1], 4, 0xa4beea44);
    MD5_STEP(H, d, a, b, c, x[4], 11, 0x4bdecfa9);
    MD5_STEP(H, c, d, a, b, x[7], 16, 0xf6bb4b60);
    MD5_STEP(H, b, c, d, a, x[10], 23, 0xbebfbc70);
    MD5_STEP(H, a, b, c, d, x[13], 4, 0x289b7ec6);
    MD5_STEP(H, d, a, b, c, x[0], 11, 0xeaa127fa);
    MD5_STEP(H, c, d, a, b, x[3], 16, 0xd4ef3085);
    MD5_STEP(H, b, c, d, a, x[6], 23, 0x04881d05);
    MD5_STEP(H, a, b, c, d, x[9], 4, 0xd9d4d039);
    MD5_STEP(H, d, a, b, c, x[12], 11, 0xe6db99e5);
    MD5_STEP(H, c, d, a, b, x[15], 16, 0x1fa27cf8);
    MD5_STEP(H, b, c, d, a, x[2], 23, 0xc4ac5665);

    MD5_STEP(I, a, b, c, d, x[0], 6, 0xf4292244);
    MD5_STEP(I, d, a, b, c, x[7], 10, 0x432aff97);
    MD5_STEP(I, c, d, a, b, x[14], 15, 0xab9423a7);
    MD5_STEP(I, b, c, d, a, x[5], 21, 0xfc93a039);
    MD5_STEP(I, a, b, c, d, x[12], 6, 0x655b59c3);
    MD5_STEP(I, d, a, b, c, x[3], 10, 0x8f0ccc92);
    MD5_STEP(I, c, d, a, b, x[10], 15, 0xffeff47d);
    MD5_STEP(I, b, c, d, a, x[1], 21, 0x85845dd1);
    MD5_STEP(I, a, b, c, d, x[8], 6, 0x6fa87e4f);
    MD5_STEP(I, d, a, b, c, x[15], 10, 0xfe2ce6e0);
    MD5_STEP(I, c, d, a, b, x[6], 15, 0xa3014314);
    MD5_STEP(I, b, c, d, a, x[13], 21, 0x4e0811a1);
    MD5_STEP(I, a, b, c, d, x[4], 6, 0xf7537e82);
    MD5_STEP(I, d, a, b, c, x[11], 10, 0xbd3af235);
    MD5_STEP(I, c, d, a, b, x[2], 15, 0x2ad7d2bb);
    MD5_STEP(I, b, c, d, a, x[9], 21, 0xeb86d391);

    a += a0;
    b += b0;
    c += c0;
    d += d0;
  }
  state[0] = a;
  state[1] = b;
  state[2] = c;
  state[3] = d;
}

#undef MD5_STEP

}  // namespace

MD5::MD5() { reset(); }

MD5::MD5(const void* bytes, std::size_t length) {
  reset();
  update(bytes, length);
}

// addStream reads the stream to its end and then closes it, even when it arrives already failed.
MD5::MD5(std::ifstream& stream) {
  reset();
  addStream(stream);
}

// Loads the standard initial chaining values and a zero bit count; any cached digest no longer
// applies.
void MD5::reset() {
  state_[0] = 0x67452301;
  state_[1] = 0xefcdab89;
  state_[2] = 0x98badcfe;
  state_[3] = 0x10325476;
  count_[0] = count_[1] = 0;
  finalized_ = false;
}

void MD5::update(const void* bytes, std::size_t length) {
  // Cleared before the empty check, so even a zero-length update makes digest recompute.
  finalized_ = false;
  if (length == 0) return;  // the bytes may then be null, which no copy may be handed
  const auto* p = static_cast<const unsigned char*>(bytes);
  // Bytes waiting in block_: the bit count in bytes, mod 64. After 100 bytes, count_[0] is 800,
  // 800 >> 3 is 100, and 100 & 63 is 36.
  std::size_t used = (count_[0] >> 3) & 63;
  // The two words are joined into one 64-bit count so the carry reaches the high word; the total
  // wraps modulo 2^64.
  std::uint64_t bits = (static_cast<std::uint64_t>(count_[1]) << 32 | count_[0]) +
                       (static_cast<std::uint64_t>(length) << 3);
  count_[0] = static_cast<std::uint32_t>(bits);
  count_[1] = static_cast<std::uint32_t>(bits >> 32);

  // Tops up the partial block first. With 36 bytes waiting and 100 added, 28 complete the block,
  // one whole block of the remaining 72 goes to Transform below, and 8 are kept.
  if (used != 0) {
    std::size_t take = length < 64 - used ? length : 64 - used;
    std::memcpy(block_ + used, p, take);
    p += take;
    length -= take;
    // The buffer is still short of 64 bytes, and all of the input sits in it.
    if (used + take < 64) return;
    Transform(state_, block_, 1);
  }
  // Whole blocks are digested in place, without going through the block buffer.
  std::size_t blocks = length / 64;
  if (blocks != 0) {
    Transform(state_, p, blocks);
    p += blocks * 64;
    length -= blocks * 64;
  }
  // The leftover is under 64 bytes, and block_ is empty at this point, so it goes to its start.
  if (length != 0) std::memcpy(block_, p, length);
}

const unsigned char* MD5::digest() {
  if (finalized_) return digest_;
  // The tail is digested on copies, so the running state stays as it was.
  unsigned char tail[128];
  std::size_t used = (count_[0] >> 3) & 63;
  // Padding needs at least 9 bytes after the data: 0x80, then the 8-byte count. Up to 55 bytes fit
  // in one block. With used = 56 it takes two: 128 - 8 - 57 = 63 zero bytes.
  std::size_t padded = used < 56 ? 64 : 128;
  std::memcpy(tail, block_, used);
  tail[used] = 0x80;
  std::memset(tail + used + 1, 0, padded - 8 - used - 1);
  // The bit count goes last, low word first, each word little-endian.
  StoreLE(count_[0], tail + padded - 8);
  StoreLE(count_[1], tail + padded - 4);

  // Finishing on a copy leaves state_ able to take more updates after a digest.
  std::uint32_t state[4] = {state_[0], state_[1], state_[2], state_[3]};
  Transform(state, tail, padded / 64);
  for (int i = 0; i < 4; ++i) StoreLE(state[i], digest_ + 4 * i);
  finalized_ = true;
  return digest_;
}

AString MD5::toString() { return bytesToHexString(digest(), kDigestSize); }

AString MD5::bytesToHexString(const void* bytes, std::size_t n) {
  AString text;
  // Two digits per byte plus the terminator. The digits are written only when freshRoom returns a
  // buffer.
  char* room = text.freshRoom(2 * static_cast<long long>(n) + 1);
  if (room != nullptr) writeHex(bytes, n, room);
  return text;
}

void MD5::writeHex(const void* bytes, std::size_t n, char* out) {
  static const char kDigits[] = "0123456789abcdef";
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (std::size_t i = 0; i < n; ++i) {
    *out++ = kDigits[p[i] >> 4];
    *out++ = kDigits[p[i] & 15];
  }
  *out = '\0';
}

// The final short read sets the stream's failure bits but still reports its byte count, so the
// tail is added before the loop ends.
void MD5::addStream(std::ifstream& stream) {
  if (!stream.fail()) {
    char chunk[kChunk];
    while (stream) {
      stream.read(chunk, sizeof(chunk));
      std::streamsize got = stream.gcount();
      if (got > 0) update(chunk, static_cast<std::size_t>(got));
    }
  }
  stream.close();
}
