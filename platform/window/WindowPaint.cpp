// Repainting: an invalidated area collects per window until the queue hands out WM_PAINT
// (WindowManager::take); BeginPaint gives a cairo context on the window's frame, made or
// remade at the client size, and EndPaint hands the result to the backend.
#include <algorithm>

#include <cairo.h>

#include "platform/window/WinUser.h"
#include "platform/window/WindowBackend.h"
#include "platform/window/WindowFrame.h"
#include "platform/window/WindowManager.h"

using platform::window::CurrentWindowBackend;
using platform::window::WindowManager;
using platform::window::WindowState;

namespace {

// The bounding box of both rectangles.
RECT Union(const RECT& a, const RECT& b) {
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  // Any empty overlap comes back as all zeros.
  if (r.right <= r.left || r.bottom <= r.top) return RECT{0, 0, 0, 0};
  return r;
}

bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

// Areas are clipped to the client area and collected as one bounding box: invalidating {0,0,10,10}
// and then {20,20,30,30} leaves {0,0,30,30}. Returns TRUE for any native window, even when nothing
// was added.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL) {
  bool native = false;
  WindowManager::Instance().withState(hwnd, [&](WindowState& s) {
    if (!s.native) return;
    native = true;
    const RECT client{0, 0, s.width(), s.height()};
    const RECT area = rect != nullptr ? Intersect(*rect, client) : client;
    if (IsEmpty(area)) return;
    s.update = s.dirty ? Union(s.update, area) : area;
    s.dirty = true;
  });
  return native ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hwnd) {
  bool due = false;
  // An unknown window gives FALSE. The paint runs synchronously, and only when it is due.
  if (!WindowManager::Instance().withState(
          hwnd, [&](WindowState& s) { due = s.native && s.dirty && s.visible; }))
    return FALSE;
  if (due) SendMessage(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
  if (paint == nullptr) return nullptr;
  cairo_surface_t* frame = nullptr;
  RECT area{0, 0, 0, 0};
  WindowManager::Instance().withState(hwnd, [&](WindowState& s) {
    if (!s.native) return;
    // A frame is never smaller than 1 by 1.
    const int width = std::max(s.width(), 1);
    const int height = std::max(s.height(), 1);
    // A missing frame, or one whose size no longer matches, is remade, and the whole client area
    // is marked for repainting.
    if (s.frame == nullptr || cairo_image_surface_get_width(s.frame) != width ||
        cairo_image_surface_get_height(s.frame) != height) {
      if (s.frame != nullptr) cairo_surface_destroy(s.frame);
      s.frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
      // Recorded so that removeWindow can free the frame.
      s.releaseFrame = &cairo_surface_destroy;
      s.update = RECT{0, 0, width, height};
      s.dirty = true;
    }
    if (s.dirty) area = s.update;
    // Clearing dirty validates the area, which stops takePaint from offering WM_PAINT again.
    s.dirty = false;
    frame = s.frame;
    // The extra reference keeps the frame alive after the lock is released, even if the window
    // goes.
    cairo_surface_reference(frame);
  });
  *paint = PAINTSTRUCT{nullptr, FALSE, area};
  if (frame == nullptr) return nullptr;
  cairo_t* cr = cairo_create(frame);
  cairo_surface_destroy(frame);  // the context holds its own reference
  cairo_rectangle(cr, area.left, area.top, area.right - area.left, area.bottom - area.top);
  // When nothing was dirty the area is empty, so the clip allows no drawing.
  cairo_clip(cr);
  paint->hdc = cr;
  return cr;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
  if (paint == nullptr || paint->hdc == nullptr) return FALSE;
  auto* cr = static_cast<cairo_t*>(paint->hdc);
  // The surface is referenced before the context is destroyed, so it outlives the context.
  cairo_surface_t* frame = cairo_surface_reference(cairo_get_target(cr));
  cairo_destroy(cr);
  cairo_surface_flush(frame);
  // An empty paint area is not passed to the backend.
  if (!IsEmpty(paint->rcPaint)) CurrentWindowBackend().framePainted(hwnd, frame, paint->rcPaint);
  cairo_surface_destroy(frame);
  return TRUE;
}

namespace platform::window {

bool RenderWindow(HWND hwnd) {
  if (!InvalidateRect(hwnd, nullptr, FALSE)) return false;
  SendMessage(hwnd, WM_PAINT, 0, 0);
  return true;
}

// The caller owns the returned reference and must release it.
cairo_surface_t* WindowFrame(HWND hwnd) {
  cairo_surface_t* frame = nullptr;
  WindowManager::Instance().withState(hwnd, [&](WindowState& s) {
    if (s.frame != nullptr) frame = cairo_surface_reference(s.frame);
  });
  return frame;
}

// Repaints the whole window first, so the file holds current content.
bool SaveWindowScreenshot(HWND hwnd, const std::string& path) {
  if (!RenderWindow(hwnd)) return false;
  cairo_surface_t* frame = WindowFrame(hwnd);
  if (frame == nullptr) return false;
  const bool written = cairo_surface_write_to_png(frame, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(frame);
  return written;
}

}  // namespace platform::window
