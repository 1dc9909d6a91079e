// Window regions: a rounded rectangle per window, kept in the window table and handed to the
// display, which shows only what lies inside it.
#include <algorithm>

#include "platform/window/WinUser.h"
#include "platform/window/WindowBackend.h"
#include "platform/window/WindowManager.h"

using platform::window::WindowManager;
using platform::window::WindowState;

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  // A plain rectangle is a rounded one with no ellipse.
  return CreateRoundRectRgn(left, top, right, bottom, 0, 0);
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseWidth,
                        int ellipseHeight) {
  // The corners are put in order, so (10, 10, 0, 0) gives the box {0, 0, 10, 10}.
  RECT box{std::min(left, right), std::min(top, bottom), std::max(left, right),
           std::max(top, bottom)};
  // An ellipse larger than the box is cut to it, as the system does.
  const int width = std::clamp(ellipseWidth, 0, static_cast<int>(box.right - box.left));
  const int height = std::clamp(ellipseHeight, 0, static_cast<int>(box.bottom - box.top));
  return new HRGN__{box, width, height};
}

BOOL DeleteObject(HRGN region) {
  // Deleting null does nothing, and the call then reports FALSE.
  delete region;
  return region != nullptr ? TRUE : FALSE;
}

BOOL PtInRegion(HRGN region, int x, int y) {
  if (region == nullptr) return FALSE;
  const RECT& b = region->box;
  // Right and bottom edges are exclusive.
  if (x < b.left || x >= b.right || y < b.top || y >= b.bottom) return FALSE;
  const double rx = region->ellipse_width / 2.0;
  const double ry = region->ellipse_height / 2.0;
  if (rx <= 0 || ry <= 0) return TRUE;
  // Pixel centres against the corner's quarter ellipse.
  const double px = x + 0.5;
  const double py = y + 0.5;
  // The nearest point of the box shrunk by the radii. With box {0,0,10,10} and a 4 by 4 ellipse,
  // pixel (0,0) gives dx = dy = -0.75 and a sum of 1.125, so it lies outside; pixel (1,1) gives
  // 0.125 and lies inside.
  const double cx = px < b.left + rx ? b.left + rx : px > b.right - rx ? b.right - rx : px;
  const double cy = py < b.top + ry ? b.top + ry : py > b.bottom - ry ? b.bottom - ry : py;
  const double dx = (px - cx) / rx;
  const double dy = (py - cy) / ry;
  return dx * dx + dy * dy <= 1.0 ? TRUE : FALSE;
}

int GetRgnBox(HRGN region, RECT* box) {
  if (region == nullptr || box == nullptr) return RGN_ERROR;
  *box = region->box;
  // COMPLEXREGION only when both ellipse sizes are positive, matching the plain-box test in
  // PtInRegion.
  return region->ellipse_width > 0 && region->ellipse_height > 0 ? COMPLEXREGION : SIMPLEREGION;
}

int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw) {
  bool native = false;
  WindowManager::Instance().withState(hwnd, [&](WindowState& s) {
    native = s.native;
    if (!native) return;
    // A null region takes the window's region away.
    s.has_region = region != nullptr;
    if (region != nullptr) s.region = *region;
  });
  if (!native) return 0;
  // The backend sees the region before it is freed.
  platform::window::CurrentWindowBackend().windowShaped(hwnd, region);
  // A non-native window returned earlier, so its region is not freed.
  delete region;  // the window's own from now on
  if (redraw) InvalidateRect(hwnd, nullptr, TRUE);
  return 1;
}

int GetWindowRgn(HWND hwnd, HRGN region) {
  // The region is copied into the caller's object, which must exist.
  if (region == nullptr) return RGN_ERROR;
  bool found = false;
  WindowManager::Instance().withState(hwnd, [&](WindowState& s) {
    found = s.native && s.has_region;
    if (found) *region = s.region;
  });
  if (!found) return RGN_ERROR;
  RECT box;
  return GetRgnBox(region, &box);
}
