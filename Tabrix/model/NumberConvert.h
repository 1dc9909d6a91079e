#pragma once
// Number conversions with a defined result where a plain cast or scanf would have none: field
// infos and index keys share them so a value converts the same way wherever it meets a column.
#include <cmath>
#include <cstdlib>
#include <limits>

// Truncation toward zero; out-of-range values saturate and NaN gives 0.
template <class I>
I Truncate(double x) {
  if (std::isnan(x)) return 0;
  if (x <= static_cast<double>(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
  if (x >= static_cast<double>(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
  return static_cast<I>(x);
}

// sscanf "%llu": true only when a number was read; out is untouched otherwise.
inline bool TextToUInt64(const char* text, unsigned long long& out) {
  if (text == nullptr) return false;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (end == text) return false;
  out = value;
  return true;
}
