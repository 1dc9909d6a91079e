#pragma once
// A picture decoded from PNG bytes (a resource of the program), drawn unscaled into a window's
// frame while the window paints: what a layered window built from an image needs.
#include <memory>
#include <string>
#include <string_view>

#include "platform/window/WinUser.h"

typedef struct _cairo_surface cairo_surface_t;

namespace platform::window {

class Picture {
 public:
  // Null when the bytes are no PNG image.
  static std::unique_ptr<Picture> FromPng(std::string_view png);
  ~Picture();
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  int width() const;
  int height() const;
  // Draws the picture with its top-left corner at (x, y) over what the frame holds, its own
  // alpha scaled by opacity (255: as it is). What falls outside the frame is cut.
  void draw(HDC dc, int x, int y, BYTE opacity) const;

 private:
  explicit Picture(cairo_surface_t* image) : image_(image) {}
  cairo_surface_t* image_;
};

// Sets every pixel of the area to the colour, alpha included (0x00000000 clears it to
// transparent, 0xFF000000 is opaque black), whatever the frame held.
void FillFrame(HDC dc, const RECT& area, DWORD argb);

// The PNG bytes as an ARGB32 image (a new reference), or null with the reason in error.
cairo_surface_t* DecodePng(std::string_view png, std::string* error = nullptr);

}  // namespace platform::window
