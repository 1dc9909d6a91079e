#pragma once
// The value formats of layout attributes, as the toolkit reads them: lenient by design, since
// layouts and the code hand values over as text.
// Internal to platform/: system code and tools never include it (scripts/check-layers.sh).
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/window/WinUser.h"

namespace platform::skin {

// An optional "-" and the leading decimal digits; saturates at the int32 range; no digits: 0.
// "305,125" reads as 305.
int ParseInt(std::string_view text);
// True only for exactly "true".
bool ParseBool(std::string_view text);
// ARGB: an optional "#" and hexadecimal digits up to the first other character, saturating.
uint32_t ParseColor(std::string_view text);
// Four integers separated by commas; missing parts are 0.
RECT ParseRect(std::string_view text);
// Two integers separated by a comma; a missing part is 0.
SIZE ParseSize(std::string_view text);

// Places, sizes and margins of controls are kept within this many pixels, far beyond any
// window (the window layer bounds those), so that sums and differences of a few of them stay
// inside int whatever a layout says.
constexpr int kMaxCoordinate = 1 << 20;
// The value clamped to [-kMaxCoordinate, kMaxCoordinate].
LONG ClampCoordinate(int64_t value);
RECT ClampRect(int64_t left, int64_t top, int64_t right, int64_t bottom);
RECT ClampRect(const RECT& rect);

// key="value" pairs separated by blanks (a Default element's list). Reading stops at the first
// pair that does not parse.
std::vector<std::pair<std::string, std::string>> ParseAttributeList(std::string_view text);

// Horizontal and vertical alignment from an "align"/"valign" value: the last of the words
// (searched in this order) that the value contains wins; none: the given default.
enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };
HAlign ParseHAlign(std::string_view text, HAlign fallback);
VAlign ParseVAlign(std::string_view text, VAlign fallback);

}  // namespace platform::skin
