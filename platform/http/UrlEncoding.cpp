/*
 * Builds the encoded text in one pass, reserving three bytes per input byte, the most any byte
 * takes.
 */
#include "platform/http/UrlEncoding.h"

namespace platform {

std::string PercentEncode(std::string_view text, std::string_view keep, bool spaceAsPlus) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (const char c : text) {
    // Unsigned, so bytes of 0x80 and above compare and index kHex as 128 to 255, not as negative
    // values.
    const unsigned char byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                       (byte >= '0' && byte <= '9') || keep.find(c) != std::string_view::npos;
    if (plain) {
      out += c;
    } else if (byte == ' ' && spaceAsPlus) {
      out += '+';
    } else {
      out += '%';
      // High half, then low half: byte 0xE9 gives "%E9".
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

}  // namespace platform
