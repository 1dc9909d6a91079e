#include "Tabrix/core/AutoString.h"

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "Tabrix/core/Assertx.h"
#include "Tabrix/core/PoolAllocator.h"
#include "platform/os/text/CodePage.h"

namespace {

// A block is {u16 use count, i32 capacity} followed by the characters; strings point at the
// characters. The header is unaligned, hence memcpy.
constexpr int kHeader = 6;
constexpr int kInlineRoom = 8;

unsigned short UseOf(const char* chars) {
  unsigned short use;
  std::memcpy(&use, chars - kHeader, sizeof(use));
  return use;
}

void SetUse(char* chars, unsigned short use) { std::memcpy(chars - kHeader, &use, sizeof(use)); }

int CapacityOf(const char* chars) {
  int capacity;
  std::memcpy(&capacity, chars - kHeader + 2, sizeof(capacity));
  return capacity;
}

char* NewBlock(int capacity) {
  auto* block =
      static_cast<char*>(PoolAllocator::Alloc(static_cast<std::size_t>(capacity) + kHeader));
  if (block == nullptr) return nullptr;
  std::memset(block, 0, static_cast<std::size_t>(capacity) + kHeader);
  char* chars = block + kHeader;
  SetUse(chars, 1);
  std::memcpy(block + 2, &capacity, sizeof(capacity));
  return chars;
}

void CheckRoom(long long n) {
  if (n + kHeader >= INT_MAX)
    AssertRaise("Tabrix/AutoString", 357, "AString::Alloc", "s<INT_MAX", "字符空间不能大于[%d]",
                INT_MAX - kHeader);
}

// The text, its terminator and one further zero unit; empty when the code page is unknown.
Array<char16_t> WideOf(const char* text, unsigned int codePage) {
  Array<char16_t> wide;
  platform::Encoding from;
  if (!platform::EncodingOfCodePage(codePage, &from)) return wide;
  std::string bytes;
  platform::ConvertEncoding(from, platform::Encoding::Utf16,
                            std::string_view(text, std::strlen(text) + 1), &bytes);
  unsigned int units = static_cast<unsigned int>(bytes.size() / 2);
  if (units == 0 || !wide.resize(units + 1)) return wide;
  std::memcpy(&wide[0], bytes.data(), units * 2);
  return wide;
}

// The close delimiter that ends the block opened at start (nesting counted), or null.
const char* BlockEnd(const char* start, char open, char close) {
  int depth = 0;
  for (const char* p = start + 1; *p != '\0'; ++p) {
    if (*p == close && depth == 0) return p;
    if (*p == open) ++depth;
    else if (*p == close) --depth;
  }
  return nullptr;
}

}  // namespace

AString& AString::operator=(const AString& other) {
  if (this == &other) return *this;
  if (isBlock() && other.isBlock() && blockChars() == other.blockChars()) return *this;
  release();
  if (other.isBlock()) {
    std::memcpy(static_cast<void*>(this), &other, sizeof(AString));
    AddUse();
  } else {
    std::memcpy(mData, other.mData, sizeof(mData));
  }
  return *this;
}

AString& AString::operator=(AString&& other) noexcept {
  if (this != &other) {
    release();
    take(other);
  }
  return *this;
}

void AString::assign(const char* text) {
  if (text == nullptr) {
    release();
    return;
  }
  setChars(text, static_cast<long long>(std::strlen(text)));
}

void AString::assign(const char* text, int len) {
  if (text == nullptr) {
    release();
    return;
  }
  setChars(text,
           static_cast<long long>(strnlen(text, len > 0 ? static_cast<std::size_t>(len) : 0)));
}

// The text may lie inside this string's own characters, so it moves with memmove in place,
// and a new block is filled before the old share goes.
void AString::setChars(const char* text, long long len) {
  const long long n = len + 1;
  CheckRoom(n);
  if (isBlock()) {
    char* chars = blockChars();
    if (UseOf(chars) == 1 && CapacityOf(chars) >= n) {
      std::memmove(chars, text, static_cast<std::size_t>(len));
      chars[len] = '\0';
      return;
    }
  } else if (n <= kInlineRoom) {
    std::memmove(mData, text, static_cast<std::size_t>(len));
    std::memset(mData + len, 0, static_cast<std::size_t>(kInlineRoom - len));
    return;
  }
  AString fresh;
  char* room = fresh.freshRoom(n);
  if (room != nullptr) {
    std::memcpy(room, text, static_cast<std::size_t>(len));
    room[len] = '\0';
  }
  *this = std::move(fresh);
}

void AString::Alloc(int n) {
  CheckRoom(n);
  release();
  if (n <= kInlineRoom) return;
  char* chars = NewBlock(n);
  if (chars != nullptr) setBlock(chars);
}

char* AString::freshRoom(long long n) {
  CheckRoom(n);
  Alloc(static_cast<int>(n));
  return n <= kInlineRoom || isBlock() ? data() : nullptr;
}

// The last share frees the block.
void AString::dropShare() {
  char* chars = blockChars();
  unsigned short use = UseOf(chars);
  if (use <= 1) PoolAllocator::Free(chars - kHeader);
  else SetUse(chars, static_cast<unsigned short>(use - 1));
}

void AString::AddUse() {
  if (!isBlock()) return;
  char* chars = blockChars();
  unsigned short use = UseOf(chars);
  if (use >= 0xFFFF)
    AssertRaise("Tabrix/AutoString", 381, "AString::AddUse", "Use()<=0xFFFF",
                "引用数量不可超过 0xFFFF");
  SetUse(chars, static_cast<unsigned short>(use + 1));
}

unsigned short AString::useCount() const { return isBlock() ? UseOf(blockChars()) : 0; }

int AString::capacity() const { return isBlock() ? CapacityOf(blockChars()) : 9; }

// A shared or full block moves to a new block of exactly the needed size; the added text is
// copied before the old share goes, since it may be this string's own characters.
AString& AString::append(const char* text) {
  if (text == nullptr || *text == '\0') return *this;
  const long long cur = length();
  const long long add = static_cast<long long>(std::strlen(text));
  const long long total = cur + add + 1;
  bool inPlace = isBlock() ? UseOf(blockChars()) == 1 && CapacityOf(blockChars()) >= total
                           : total <= kInlineRoom;
  if (inPlace) {
    char* chars = data();
    std::memmove(chars + cur, text, static_cast<std::size_t>(add));
    chars[total - 1] = '\0';
    return *this;
  }
  AString fresh;
  char* room = fresh.freshRoom(total);
  if (room == nullptr) return *this;
  std::memcpy(room, c_str(), static_cast<std::size_t>(cur));
  std::memcpy(room + cur, text, static_cast<std::size_t>(add));
  room[total - 1] = '\0';
  return *this = std::move(fresh);
}

AString& AString::operator+=(int value) {
  char text[32];
  return append(IntToString(value, text));
}

AString& AString::operator+=(float value) {
  char text[64];  // "%f" of the largest float takes 46 characters
  std::snprintf(text, sizeof(text), "%f", static_cast<double>(value));
  return append(text);
}

AString& AString::operator+=(unsigned long long value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%llu", value);
  return append(text);
}

// Formats into a new string and swaps it in, so arguments may point into this string.
const char* AString::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  const int n = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  AString fresh;
  if (n > 0) {
    char* room = fresh.freshRoom(static_cast<long long>(n) + 1);
    if (room != nullptr) std::vsnprintf(room, static_cast<std::size_t>(n) + 1, format, args);
  }
  va_end(args);
  *this = std::move(fresh);
  return c_str();
}

bool AString::operator==(const char* text) const {
  return std::strcmp(c_str(), text != nullptr ? text : "") == 0;
}

unsigned int AString::hashCode() const { return HashText(c_str()); }

unsigned int HashText(const char* text) {
  unsigned int h = 1;
  unsigned int k = 4;
  if (text == nullptr) return h;
  for (auto* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    h ^= (k + (h & 63)) * *p + (h << 8);
    k += 3;
  }
  return h;
}

char* IntToString(int value, char* buffer) {
  std::snprintf(buffer, 32, "%d", value);
  return buffer;
}

char* FloatToString(float value, char* buffer) {
  std::snprintf(buffer, 32, "%.7f", static_cast<double>(value));
  return buffer;
}

// Walks the text once; the result is that of cutting pieces off a working copy with SplitLeft.
int AString::Split(const char* text, Array<AString>& out, const char* separator, int maxCount) {
  AString working(text);  // taken before out is cleared: text may be one of its items
  out.clear(false);
  const std::size_t sepLen = separator != nullptr ? std::strlen(separator) : 0;
  const char* rest = working.c_str();
  for (;;) {
    const char* at = sepLen != 0 ? std::strstr(rest, separator) : nullptr;
    if (maxCount > 0 && out.size() >= static_cast<unsigned int>(maxCount - 1)) {
      if (at != nullptr || *rest != '\0') out.push_back(AString(rest));
      break;
    }
    if (at == nullptr) {
      if (*rest != '\0') out.push_back(AString(rest));
      break;
    }
    AString piece;
    piece.assign(rest, static_cast<int>(at - rest));
    out.push_back(std::move(piece));
    rest = at + sepLen;
  }
  return static_cast<int>(out.size());
}

AString AString::SplitLeft(const char* separator) {
  AString left;
  if (separator == nullptr || *separator == '\0') return left;
  const char* chars = c_str();
  const char* at = std::strstr(chars, separator);
  if (at == nullptr) return left;
  left.assign(chars, static_cast<int>(at - chars));
  assign(at + std::strlen(separator));
  return left;
}

AString AString::SplitBlock(char open, char close, bool keepDelimiters, bool* found) {
  if (found != nullptr) *found = false;
  AString block;
  if (open == '\0' || close == '\0') return block;
  const char* start = std::strchr(c_str(), open);
  const char* end = start != nullptr ? BlockEnd(start, open, close) : nullptr;
  if (end == nullptr) return block;
  if (keepDelimiters) block.assign(start, static_cast<int>(end - start + 1));
  else block.assign(start + 1, static_cast<int>(end - start - 1));
  assign(end + 1);
  if (found != nullptr) *found = true;
  return block;
}

bool AString::NextBlock(const char*& cursor, char open, char close, AString& block) {
  const char* start = std::strchr(cursor, open);
  const char* end = start != nullptr ? BlockEnd(start, open, close) : nullptr;
  if (end == nullptr) return false;
  block.assign(start + 1, static_cast<int>(end - start - 1));
  cursor = end + 1;
  return true;
}

// Gives a shared block's text a block of its own; false when the pool gives nothing.
bool AString::makePrivate() {
  if (!isBlock() || UseOf(blockChars()) <= 1) return true;
  const int n = length() + 1;
  AString own;
  char* room = own.freshRoom(n);
  if (room == nullptr) return false;
  std::memcpy(room, c_str(), static_cast<std::size_t>(n));
  *this = std::move(own);
  return true;
}

int AString::replace(char from, char to) {
  int count = 0;
  for (const char* p = c_str(); *p != '\0'; ++p) count += *p == from;
  if (count == 0 || from == to || !makePrivate()) return count;
  for (char* p = data(); *p != '\0'; ++p)
    if (*p == from) *p = to;
  return count;
}

// Rebuilt into a new string, so sharers keep the old text and a match at the very end counts.
int AString::replace(const char* pattern, const char* with) {
  if (pattern == nullptr || *pattern == '\0') return 0;
  if (with == nullptr) with = "";
  const long long patLen = static_cast<long long>(std::strlen(pattern));
  const long long withLen = static_cast<long long>(std::strlen(with));
  const char* chars = c_str();
  int count = 0;
  for (const char* at = std::strstr(chars, pattern); at != nullptr;
       at = std::strstr(at + patLen, pattern))
    ++count;
  if (count == 0) return 0;

  AString fresh;
  char* out = fresh.freshRoom(length() + count * (withLen - patLen) + 1);
  if (out == nullptr) return 0;
  const char* rest = chars;
  for (const char* at = std::strstr(rest, pattern); at != nullptr;
       at = std::strstr(rest, pattern)) {
    std::memcpy(out, rest, static_cast<std::size_t>(at - rest));
    out += at - rest;
    std::memcpy(out, with, static_cast<std::size_t>(withLen));
    out += withLen;
    rest = at + patLen;
  }
  std::strcpy(out, rest);
  *this = std::move(fresh);
  return count;
}

Array<char16_t> AString::toWide(unsigned int codePage) const { return WideOf(c_str(), codePage); }

void AString::fromWide(const char16_t* wide) {
  release();
  if (wide == nullptr) return;
  std::size_t units = 0;
  while (wide[units] != 0) ++units;
  std::string bytes;
  platform::ConvertEncoding(platform::Encoding::Utf16, platform::Encoding::Ansi,
                            std::string_view(reinterpret_cast<const char*>(wide), units * 2),
                            &bytes);
  setChars(bytes.c_str(), static_cast<long long>(bytes.size()));
}

// Unit by unit, so a surrogate pair becomes two three-byte sequences. Every unit takes at most
// 3 bytes, so measuring first gives the exact room.
AString AString::getUTF8(const char* text, unsigned int codePage) {
  AString utf8;
  if (text == nullptr) return utf8;
  Array<char16_t> wide = WideOf(text, codePage);
  long long bytes = 0;
  for (unsigned int i = 0; i < wide.size() && wide[i] != 0; ++i)
    bytes += EncodeUTF8(wide[i], nullptr);
  char* out = utf8.freshRoom(bytes + 1);
  if (out == nullptr) return utf8;
  for (unsigned int i = 0; i < wide.size() && wide[i] != 0; ++i) out += EncodeUTF8(wide[i], out);
  *out = '\0';
  return utf8;
}

AString AString::getANSI(const char* utf8) {
  AString ansi;
  if (utf8 == nullptr) return ansi;
  const int len = static_cast<int>(std::strlen(utf8));
  const int units = DecodeUTF8(utf8, len, nullptr, 0);
  Array<char16_t> wide;
  if (!wide.resize(static_cast<unsigned int>(units) + 1)) return ansi;
  DecodeUTF8(utf8, len, &wide[0], units);
  ansi.fromWide(&wide[0]);
  return ansi;
}

const char* AString::toANSI() {
  *this = getANSI(c_str());
  return c_str();
}

int EncodeUTF8(char16_t unit, char* out) {
  if (unit < 0x80) {
    if (out != nullptr) out[0] = static_cast<char>(unit);
    return 1;
  }
  if (unit < 0x800) {
    if (out != nullptr) {
      out[0] = static_cast<char>(0xC0 + (unit >> 6));
      out[1] = static_cast<char>(0x80 + (unit & 0x3F));
    }
    return 2;
  }
  if (out != nullptr) {
    out[0] = static_cast<char>(0xE0 + (unit >> 12));
    out[1] = static_cast<char>(0x80 + ((unit >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 + (unit & 0x3F));
  }
  return 3;
}

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Bytes a lead byte announces and the range its first continuation byte must fall in, so that
// overlong forms, surrogates and values above U+10FFFF are never well formed; 0 for a byte
// that cannot start a character.
int SequenceSize(unsigned char lead, unsigned char* low, unsigned char* high) {
  *low = 0x80;
  *high = 0xBF;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead == 0xE0) *low = 0xA0;
  if (lead == 0xED) *high = 0x9F;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead == 0xF0) *low = 0x90;
  if (lead == 0xF4) *high = 0x8F;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

// A malformed sequence becomes one U+FFFD for its longest well-formed start (at least one
// byte); a character above U+FFFF becomes a surrogate pair, never a cut-down unit.
int DecodeUTF8(const char* src, int len, char16_t* dst, int maxUnits) {
  auto* s = reinterpret_cast<const unsigned char*>(src);
  int units = 0;
  for (int i = 0; i < len;) {
    unsigned char low, high;
    const int size = SequenceSize(s[i], &low, &high);
    int taken = 1;
    uint32_t point = size == 1 ? s[i] : s[i] & (0x7F >> size);
    while (size > 1 && taken < size && i + taken < len) {
      const unsigned char c = s[i + taken];
      if (c < low || c > high) break;
      point = point << 6 | (c & 0x3F);
      low = 0x80;
      high = 0xBF;
      ++taken;
    }
    // A well-formed start cut off by the end of the bytes ends the decoding.
    if (size > 1 && taken < size && i + taken == len) break;
    const bool whole = size > 0 && taken == size;
    const int needed = whole && point > 0xFFFF ? 2 : 1;
    if (maxUnits > 0 && units + needed > maxUnits) break;
    if (dst != nullptr) {
      if (!whole) {
        dst[units] = kReplacement;
      } else if (needed == 2) {
        dst[units] = static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10));
        dst[units + 1] = static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
      } else {
        dst[units] = static_cast<char16_t>(point);
      }
    }
    units += needed;
    i += taken;
  }
  return units;
}
