#include "platform/skin/SkinRender.h"

#include <algorithm>

#include <cairo.h>

#include "platform/skin/ImageDescriptor.h"
#include "platform/skin/SkinPackage.h"

namespace platform::skin {
namespace {

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// The part of the rectangle that lies on the image.
RECT OnImage(const RECT& r, cairo_surface_t* image) {
  return RECT{std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0),
              std::min<LONG>(r.right, cairo_image_surface_get_width(image)),
              std::min<LONG>(r.bottom, cairo_image_surface_get_height(image))};
}

// Draws the source part of the image into the destination: stretched, or repeated along an
// axis that tiles. Corners pass no tiling and keep their size because source and destination
// match. Only what lies on the image is read: corners wider than it leave parts outside.
void DrawPart(cairo_t* cr, cairo_surface_t* image, const RECT& asked, const RECT& dst, bool xtile,
              bool ytile) {
  const RECT src = OnImage(asked, image);
  if (Width(src) <= 0 || Height(src) <= 0 || Width(dst) <= 0 || Height(dst) <= 0) return;
  cairo_surface_t* part =
      cairo_surface_create_for_rectangle(image, src.left, src.top, Width(src), Height(src));
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(part);
  cairo_pattern_set_extend(pattern, xtile || ytile ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
  const double sx = xtile ? 1.0 : static_cast<double>(Width(src)) / Width(dst);
  const double sy = ytile ? 1.0 : static_cast<double>(Height(src)) / Height(dst);
  cairo_matrix_t matrix;
  cairo_matrix_init_scale(&matrix, sx, sy);
  cairo_matrix_translate(&matrix, -dst.left, -dst.top);
  cairo_pattern_set_matrix(pattern, &matrix);
  cairo_save(cr);
  cairo_rectangle(cr, dst.left, dst.top, Width(dst), Height(dst));
  cairo_clip(cr);
  cairo_set_source(cr, pattern);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_pattern_destroy(pattern);
  cairo_surface_destroy(part);
}

}  // namespace

void DrawColor(cairo_t* cr, const RECT& rect, uint32_t argb) {
  if ((argb >> 24) == 0 || Width(rect) <= 0 || Height(rect) <= 0) return;
  cairo_save(cr);
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                        (argb & 0xFF) / 255.0, (argb >> 24) / 255.0);
  cairo_rectangle(cr, rect.left, rect.top, Width(rect), Height(rect));
  cairo_fill(cr);
  cairo_restore(cr);
}

void DrawImage(cairo_t* cr, const SkinPackage* package, std::string_view descriptor,
               const RECT& rect) {
  if (package == nullptr || descriptor.empty()) return;
  const ImageDescriptor d = ParseImageDescriptor(descriptor);
  cairo_surface_t* image = package->Image(d.file, d.mask);
  if (image == nullptr) return;
  const RECT whole{0, 0, cairo_image_surface_get_width(image),
                   cairo_image_surface_get_height(image)};
  const RECT src = OnImage(d.source.value_or(whole), image);
  const RECT& c = d.corner;
  const bool nine = c.left > 0 || c.top > 0 || c.right > 0 || c.bottom > 0;
  if (!nine) {
    DrawPart(cr, image, src, rect, d.xtiled, d.ytiled);
    return;
  }
  // Nine parts: columns and rows of the source and the destination, borders unscaled.
  const LONG sx[4] = {src.left, src.left + c.left, src.right - c.right, src.right};
  const LONG sy[4] = {src.top, src.top + c.top, src.bottom - c.bottom, src.bottom};
  const LONG dx[4] = {rect.left, rect.left + c.left, rect.right - c.right, rect.right};
  const LONG dy[4] = {rect.top, rect.top + c.top, rect.bottom - c.bottom, rect.bottom};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      const bool middle = row == 1 && col == 1;
      DrawPart(cr, image, RECT{sx[col], sy[row], sx[col + 1], sy[row + 1]},
               RECT{dx[col], dy[row], dx[col + 1], dy[row + 1]}, middle && d.xtiled,
               middle && d.ytiled);
    }
  }
}

}  // namespace platform::skin
