/*
 * Sets the fill's width and places the light over the fill's head.
 */
#include "DuiKit/ProgressBar.h"

#include <algorithm>
#include <cmath>

#include "platform/skin/UIControl.h"

namespace {

constexpr int kLightSpan = 57;
constexpr int kLightLead = 7;

}  // namespace

void ProgressBar::ShowFill(int fill) {
  fill_->SetFixedWidth(fill);
  const int start = std::max(fill - kLightSpan, 0);
  const int width = fill - start;
  // Example: fill 30 gives a light 30 wide led by ceil(30 / 57 × 7) = 4; any fill of 57 or more
  // gives 7.
  const int lead =
      static_cast<int>(std::ceil(static_cast<double>(width) / kLightSpan * kLightLead));
  light_->SetFixedXY(SIZE{left_ + start + lead, lightTop_});
  light_->SetFixedWidth(width);
}
