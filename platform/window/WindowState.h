#pragma once
// What the window layer keeps of one window besides its queue: geometry, styles, visibility,
// the owner, the area waiting to be repainted and the ARGB32 frame painted into. Read and
// changed only under the window table's lock (WindowManager::withState).
// Internal to platform/: system code and tools never include it (scripts/check-layers.sh).
#include <cstdint>

#include "platform/window/WinUser.h"

typedef struct _cairo_surface cairo_surface_t;

namespace platform::window {

struct WindowState {
  bool native = false;       // false: a message-only window, no geometry and never painted
  RECT rect = {0, 0, 0, 0};  // screen
  DWORD style = 0;
  DWORD ex_style = 0;
  HWND owner = nullptr;
  bool visible = false;
  bool enabled = true;
  bool iconic = false;
  int64_t z = 0;  // stacking order among windows of the same band: higher is in front
  bool dirty = false;
  RECT update = {0, 0, 0, 0};        // client coordinates, valid while dirty
  cairo_surface_t* frame = nullptr;  // client-sized, made at the first paint
  // Set with the frame by the painting code, so the window table itself needs no cairo (a
  // program that only queues messages loads none of the drawing libraries).
  void (*releaseFrame)(cairo_surface_t*) = nullptr;
  bool has_region = false;
  HRGN__ region = {{0, 0, 0, 0}, 0, 0};  // valid while has_region

  int width() const { return rect.right - rect.left; }
  int height() const { return rect.bottom - rect.top; }
  bool topmost() const { return (ex_style & WS_EX_TOPMOST) != 0; }
};

// Stacking comparison: topmost windows first, then the higher z.
inline bool InFrontOf(const WindowState& a, const WindowState& b) {
  if (a.topmost() != b.topmost()) return a.topmost();
  return a.z > b.z;
}

}  // namespace platform::window
