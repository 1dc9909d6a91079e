/*
 * Decodes PNG bytes into cairo image surfaces through a stream reader over the caller's buffer. It
 * paints those surfaces, or a plain colour, into a frame whose HDC is a cairo context. Picture
 * owns one decoded surface and releases it when destroyed.
 */
#include "platform/window/Picture.h"

#include <cairo.h>

#include <cstring>

namespace platform::window {
namespace {

// The read position within the caller's bytes, which must outlive the decode.
struct PngReader {
  std::string_view bytes;
  size_t offset;
};

cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length) {
  auto* reader = static_cast<PngReader*>(closure);
  // offset never passes size, so the subtraction cannot wrap. With 100 bytes at offset 96, a read
  // of 8 leaves only 4 and fails.
  if (reader->bytes.size() - reader->offset < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, reader->bytes.data() + reader->offset, length);
  reader->offset += length;
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

cairo_surface_t* DecodePng(std::string_view png, std::string* error) {
  PngReader reader{png, 0};
  // cairo returns a surface even when decoding fails, so the status decides the result.
  cairo_surface_t* image = cairo_image_surface_create_from_png_stream(ReadPng, &reader);
  const cairo_status_t status = cairo_surface_status(image);
  if (status == CAIRO_STATUS_SUCCESS) return image;
  if (error != nullptr) *error = cairo_status_to_string(status);
  // The failed surface is released too, and only null reaches the caller.
  cairo_surface_destroy(image);
  return nullptr;
}

std::unique_ptr<Picture> Picture::FromPng(std::string_view png) {
  cairo_surface_t* image = DecodePng(png);
  if (image == nullptr) return nullptr;
  // Picture takes over the surface's reference, and ~Picture drops it.
  return std::unique_ptr<Picture>(new Picture(image));
}

Picture::~Picture() { cairo_surface_destroy(image_); }

int Picture::width() const { return cairo_image_surface_get_width(image_); }

int Picture::height() const { return cairo_image_surface_get_height(image_); }

void Picture::draw(HDC dc, int x, int y, BYTE opacity) const {
  if (dc == nullptr) return;
  auto* cr = static_cast<cairo_t*>(dc);
  // save and restore keep this operator and source out of the caller's later drawing.
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_set_source_surface(cr, image_, x, y);
  // For example, opacity 128 paints at about 0.502 of the image's own alpha.
  cairo_paint_with_alpha(cr, opacity / 255.0);
  cairo_restore(cr);
}

void FillFrame(HDC dc, const RECT& area, DWORD argb) {
  if (dc == nullptr) return;
  auto* cr = static_cast<cairo_t*>(dc);
  cairo_save(cr);
  // SOURCE replaces the pixels, alpha included, instead of blending over them.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  // For example, 0x80FF0000 gives red 1.0, green 0, blue 0 and alpha 128/255.
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                        (argb & 0xFF) / 255.0, ((argb >> 24) & 0xFF) / 255.0);
  cairo_rectangle(cr, area.left, area.top, area.right - area.left, area.bottom - area.top);
  cairo_fill(cr);
  cairo_restore(cr);
}

}  // namespace platform::window
