#include "DuiKit/BoxText.h"

#include <algorithm>
#include <vector>

#include "platform/skin/UIContainer.h"
#include "platform/skin/UIManager.h"
#include "platform/window/Display.h"

namespace {

std::string MoreLine(std::size_t count) { return "另有" + std::to_string(count) + "项未列出"; }

}  // namespace

SIZE MeasureBoxText(const CPaintManagerUI* pm, int font, const std::string& text, LONG width) {
  if (pm == nullptr || text.empty() || width <= 0) return SIZE{0, 0};
  const SIZE extent = pm->MeasureText(font, text.c_str(), static_cast<int>(width));
  return SIZE{std::min(extent.cx, width), extent.cy};
}

BoxText FitBoxText(const CPaintManagerUI* pm, int font, const std::string& text, LONG width,
                   LONG height, BoxList list) {
  // Where each line after the first starts; the text shown is the lines before one of them.
  std::vector<std::size_t> starts;
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
    starts.push_back(at + 1);
  const std::size_t lines = starts.size() + 1;
  auto cut = [&](std::size_t kept) {  // the first kept lines (1..lines) and the items left out
    const std::size_t left = lines - kept + list.unlisted;
    BoxText shown{kept == lines ? text : text.substr(0, starts[kept - 1]), {}};
    if (left > 0) {
      if (kept == lines) shown.text.push_back('\n');
      shown.text += MoreLine(left);
    }
    shown.extent = MeasureBoxText(pm, font, shown.text, width);
    return shown;
  };
  BoxText whole = cut(lines);
  if (whole.extent.cy <= height || starts.empty()) return whole;
  // A line more never makes the text lower: the most lines that fit, by halving; the lines
  // before the first item and that item always.
  std::size_t low = std::min(lines, list.firstItem + 1);
  std::size_t high = lines - 1;
  while (low < high) {
    const std::size_t middle = (low + high + 1) / 2;
    if (cut(middle).extent.cy <= height) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return cut(low);
}

void SetBoxTextHeight(CControlUI* text, LONG height) {
  const LONG grow = height - text->GetFixedHeight();
  const LONG below = text->GetFixedXY().cy + text->GetFixedHeight();
  if (auto* parent = dynamic_cast<CContainerUI*>(text->GetParent())) {
    for (int i = 0; i < parent->GetCount(); ++i) {
      CControlUI* control = parent->GetItemAt(i);
      const SIZE at = control->GetFixedXY();
      if (control != text && at.cy >= below) control->SetFixedXY(SIZE{at.cx, at.cy + grow});
    }
  }
  text->SetFixedHeight(height);
}

LONG BoxTextRoom(LONG areaHeight, LONG windowHeight) {
  RECT work{0, 0, 0, 0};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  return areaHeight + std::max<LONG>(0, (work.bottom - work.top) - windowHeight);
}
