#pragma once
// A skinned progress bar as every window with one draws it: a fill that grows with a value from
// the range's low end to its high end, and a light riding on the fill's head.
#include <type_traits>

class CControlUI;

// The fill's width for the value of [low, high] on a bar `width` pixels wide: the whole part of
// (value - low) / (high - low) x width, the value clamped into the range, computed exactly. An
// empty or reversed range shows an empty bar, as each window's percentage then reads 0.
template <class T>
int ProgressFill(T value, T low, T high, int width) {
  static_assert(std::is_integral_v<T>);
  if (!(low < high) || width <= 0) return 0;
  using Unsigned = std::make_unsigned_t<T>;
  // Differences of ordered values: exact in the unsigned type, whatever the signs.
  const auto above = [low](T v) { return static_cast<Unsigned>(v) - static_cast<Unsigned>(low); };
  const Unsigned span = above(high);
  const Unsigned done = value <= low ? 0 : value >= high ? span : above(value);
  return static_cast<int>(static_cast<unsigned __int128>(done) * static_cast<unsigned>(width) /
                          span);
}

class ProgressBar {
 public:
  // The bar's full width; where its fill starts and the light's top, in the light's parent.
  constexpr ProgressBar(int width, int left, int lightTop)
      : width_(width), left_(left), lightTop_(lightTop) {}

  // The layout's fill and light, which outlive the bar's use.
  void SetControls(CControlUI* fill, CControlUI* light) {
    fill_ = fill;
    light_ = light;
  }
  int Width() const { return width_; }

  // The bar for the value of [low, high] (ProgressFill); the fill's width.
  template <class T>
  int Show(T value, T low, T high) {
    const int fill = ProgressFill(value, low, high, width_);
    ShowFill(fill);
    return fill;
  }
  // The fill `fill` pixels wide, and the light over its last 57 pixels (all of a shorter fill),
  // moved ahead by up to 7 pixels as it grows.
  void ShowFill(int fill);

 private:
  int width_;
  int left_;
  int lightTop_;
  CControlUI* fill_ = nullptr;
  CControlUI* light_ = nullptr;
};
