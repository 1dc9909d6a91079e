#pragma once
// Percent-encoding of URLs and form values, byte by byte: ASCII letters and digits and the
// bytes of keep are copied, a space becomes '+' when spaceAsPlus is set, and every other byte
// (bytes of 0x80 and above included) becomes '%' and two upper-case hex digits.
#include <string>
#include <string_view>

namespace platform {

std::string PercentEncode(std::string_view text, std::string_view keep, bool spaceAsPlus);

}  // namespace platform
