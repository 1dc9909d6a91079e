/*
 * Places a progress light by the same arithmetic as ProgressBar::ShowFill, as a free function of
 * the control and position.
 */
#include "DuiKit/ProgressLight.h"

#include <algorithm>
#include <cmath>

#include "platform/skin/UIControl.h"

namespace {

constexpr int kLightSpan = 57;
constexpr int kLightLead = 7;

}  // namespace

void PlaceProgressLight(CControlUI* light, int fill, int barLeft, int top) {
  const int start = std::max(fill - kLightSpan, 0);
  const int width = fill - start;
  // Example: fill 100 gives start 43, width 57, lead 7, x = barLeft + 50.
  const int lead =
      static_cast<int>(std::ceil(static_cast<double>(width) / kLightSpan * kLightLead));
  light->SetFixedXY(SIZE{barLeft + start + lead, top});
  light->SetFixedWidth(width);
}
