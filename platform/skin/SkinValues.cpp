/*
 * Reads the lenient textual values of layout attributes (integers, booleans, colours, rectangles,
 * sizes, alignments and key="value" lists) and clamps coordinates into ±kMaxCoordinate. ReadInt is
 * the shared integer reader, and ReadInts chains it across commas for rectangles and sizes. No
 * parser reports an error: malformed input yields zeros, the given default or a shorter list.
 */
#include "platform/skin/SkinValues.h"

#include <algorithm>
#include <climits>

namespace platform::skin {
namespace {

// Reads one integer at pos (see ParseInt) and moves pos past its digits.
int ReadInt(std::string_view text, size_t* pos) {
  size_t i = *pos;
  const bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // The magnitude grows in int64 and is capped at INT_MAX + 1 after each digit, so long runs
    // cannot overflow. "-2147483648" and "-99999999999" both read as INT_MIN, and any larger
    // positive value gives INT_MAX.
    value = value * 10 + (text[i] - '0');
    if (value > int64_t{INT_MAX} + 1) value = int64_t{INT_MAX} + 1;
  }
  *pos = i;
  if (negative) return static_cast<int>(-value);
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

// Reads up to count integers, each after the next comma.
std::vector<int> ReadInts(std::string_view text, size_t count) {
  // Values start at 0, so parts missing after the last comma stay 0: "1,2" read as a rect gives
  // {1,2,0,0}. Text after the digits is skipped up to the comma, so "1px,2" gives 1 and 2. A blank
  // after a comma makes that part 0, because ReadInt expects a digit or "-" first: "1, 2" gives 1
  // and 0.
  std::vector<int> values(count, 0);
  size_t pos = 0;
  for (size_t k = 0; k < count; ++k) {
    values[k] = ReadInt(text, &pos);
    pos = text.find(',', pos);
    if (pos == std::string_view::npos) break;
    ++pos;
  }
  return values;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

int ParseInt(std::string_view text) {
  size_t pos = 0;
  return ReadInt(text, &pos);
}

bool ParseBool(std::string_view text) { return text == "true"; }

uint32_t ParseColor(std::string_view text) {
  size_t i = !text.empty() && text[0] == '#' ? 1 : 0;
  uint64_t value = 0;
  // Reading stops at the first non-hex character, and the 64-bit value is capped at UINT32_MAX, so
  // more than eight digits give 0xFFFFFFFF. Six digits such as "#FF0000" give 0x00FF0000, whose
  // alpha is 0.
  for (int digit; i < text.size() && (digit = HexDigit(text[i])) >= 0; ++i) {
    value = value * 16 + digit;
    if (value > UINT32_MAX) value = UINT32_MAX;
  }
  return static_cast<uint32_t>(value);
}

RECT ParseRect(std::string_view text) {
  const std::vector<int> v = ReadInts(text, 4);
  return RECT{v[0], v[1], v[2], v[3]};
}

SIZE ParseSize(std::string_view text) {
  const std::vector<int> v = ReadInts(text, 2);
  return SIZE{v[0], v[1]};
}

LONG ClampCoordinate(int64_t value) {
  return static_cast<LONG>(std::clamp<int64_t>(value, -kMaxCoordinate, kMaxCoordinate));
}

RECT ClampRect(int64_t left, int64_t top, int64_t right, int64_t bottom) {
  return RECT{ClampCoordinate(left), ClampCoordinate(top), ClampCoordinate(right),
              ClampCoordinate(bottom)};
}

RECT ClampRect(const RECT& rect) { return ClampRect(rect.left, rect.top, rect.right, rect.bottom); }

std::vector<std::pair<std::string, std::string>> ParseAttributeList(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  size_t i = 0;
  for (;;) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    const size_t key = i;
    while (i < text.size() && text[i] != '=' && !IsBlank(text[i])) ++i;
    if (i == key || i + 1 >= text.size() || text[i] != '=' || text[i + 1] != '"') break;
    const size_t value = i + 2;
    const size_t end = text.find('"', value);
    if (end == std::string_view::npos) break;
    pairs.emplace_back(std::string(text.substr(key, i - key)),
                       std::string(text.substr(value, end - value)));
    i = end + 1;
  }
  return pairs;
}

HAlign ParseHAlign(std::string_view text, HAlign fallback) {
  HAlign align = fallback;
  // Later tests override earlier ones, and matching is by substring, so "left right" gives Right.
  if (text.find("left") != std::string_view::npos) align = HAlign::Left;
  if (text.find("center") != std::string_view::npos) align = HAlign::Center;
  if (text.find("right") != std::string_view::npos) align = HAlign::Right;
  return align;
}

VAlign ParseVAlign(std::string_view text, VAlign fallback) {
  VAlign align = fallback;
  // Only "vcenter" selects Center, so a plain "center" leaves the fallback. "top vcenter" gives
  // Center.
  if (text.find("top") != std::string_view::npos) align = VAlign::Top;
  if (text.find("vcenter") != std::string_view::npos) align = VAlign::Center;
  if (text.find("bottom") != std::string_view::npos) align = VAlign::Bottom;
  return align;
}

}  // namespace platform::skin
