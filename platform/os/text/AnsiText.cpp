/*
 * Walks ANSI text one character at a time. CharAt treats a lead byte followed by a valid trail
 * byte as one two-byte character and any other byte as one character. Every search, case fold and
 * cut here steps by CharAt, so a trail byte is never matched, lowered or split off.
 */
#include "platform/os/text/AnsiText.h"

#include "platform/os/text/AsciiCase.h"

namespace platform {
namespace {

bool IsLeadByte(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u >= 0x81 && u <= 0xFE;
}

// A lead byte makes a character only with a byte that can follow it: '/' and the other bytes
// below 0x40 never can, so text that is not GBK (UTF-8) keeps its separators.
bool IsTrailByte(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u >= 0x40 && u <= 0xFE && u != 0x7F;
}

// 2 for a double-byte character at i, else 1.
std::size_t CharAt(std::string_view text, std::size_t i) {
  // A lead byte at the text's end, or before a byte that cannot trail, counts as a single byte.
  return IsLeadByte(text[i]) && i + 1 < text.size() && IsTrailByte(text[i + 1]) ? 2 : 1;
}

}  // namespace

bool AnsiEqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); i += CharAt(a, i)) {
    if (CharAt(a, i) == 2) {
      // Double-byte characters compare exactly. b is split at a's boundaries, and the equal sizes
      // keep i + 1 inside b.
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
    } else if (LowerAscii(a[i]) != LowerAscii(b[i])) {
      return false;
    }
  }
  return true;
}

std::string AnsiLowerCase(std::string_view text) {
  std::string lower(text);
  for (std::size_t i = 0; i < lower.size(); i += CharAt(lower, i)) {
    // Only single bytes are lowered: a trail byte that looks like 'A' keeps its value.
    if (CharAt(lower, i) == 1) lower[i] = LowerAscii(lower[i]);
  }
  return lower;
}

std::size_t AnsiCutLength(std::string_view text, std::size_t max) {
  if (text.size() <= max) return text.size();
  std::size_t i = 0;
  while (i < max) {
    const std::size_t step = CharAt(text, i);
    // Stops before a character that would straddle max: with max 2 and "a" followed by one
    // double-byte character, the step at 1 would reach 3, so the cut is 1.
    if (i + step > max) break;
    i += step;
  }
  return i;
}

std::size_t AnsiFind(std::string_view text, char c) {
  for (std::size_t i = 0; i < text.size(); i += CharAt(text, i)) {
    if (text[i] == c) return i;
  }
  return std::string_view::npos;
}

std::size_t AnsiFindLast(std::string_view text, char c) {
  std::size_t last = std::string_view::npos;
  for (std::size_t i = 0; i < text.size(); i += CharAt(text, i)) {
    // The scan runs to the end, so the last standalone match wins.
    if (text[i] == c) last = i;
  }
  return last;
}

void AnsiSlashes(std::string* text) {
  for (std::size_t i = 0; i < text->size(); i += CharAt(*text, i)) {
    // A '\' that is the trail byte of a double-byte character is left as is, so that character
    // survives.
    if ((*text)[i] == '\\') (*text)[i] = '/';
  }
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace platform
