#pragma once
// Skin packages made in the test: zip archives built with libzip in memory, solid PNG images,
// the toolkit's error lines caught, pixels read back and input delivered to windows.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/system/PlatformError.h"
#include "platform/window/WinUser.h"

typedef struct _cairo_surface cairo_surface_t;

namespace testing_support {

struct ZipEntry {
  std::string name;  // bytes as stored
  std::string bytes;
  bool utf8 = false;  // set the archive's UTF-8 flag for the name
  bool stored = false;
  const char* password = nullptr;  // encrypts the entry (AES-256)
};

// libzip refuses a second entry of one name: a test makes one by renaming in the bytes.
std::string MakeZip(const std::vector<ZipEntry>& entries);
// A PNG of one ARGB colour.
std::string SolidPng(int width, int height, uint32_t argb);
// A PNG whose four quadrants have the given colours (top-left, top-right, bottom-left,
// bottom-right).
std::string QuadrantPng(int width, int height, uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br);
// UTF-8 text from a u8 literal (plain literals here are compiled to GBK).
inline std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }
// A layout file: the XML declaration with a byte-order mark, then the text.
std::string Layout(const std::string& body);

// The premultiplied ARGB32 pixel; for opaque pixels the colour itself.
uint32_t PixelAt(cairo_surface_t* surface, int x, int y);
// The window rendered now, one pixel of its frame.
uint32_t WindowPixel(HWND hwnd, int x, int y);

// Catches the toolkit's (the platform layer's) error lines for one scope, then gives them back
// to the handler that had them.
class SkinErrors {
 public:
  SkinErrors();
  ~SkinErrors();
  SkinErrors(const SkinErrors&) = delete;
  SkinErrors& operator=(const SkinErrors&) = delete;
  // Lines as UTF-8 ("function: message").
  std::vector<std::string> lines() const;

 private:
  platform::PlatformErrorHandler previous_ = nullptr;
};

// Dispatches what waits in the calling thread's queue (paints included), until nothing does.
void PumpPending();
// A left click at a client point, then the queue pumped.
void ClickAt(HWND hwnd, POINT client);
// A key press (down and up), then the queue pumped.
void PressKey(HWND hwnd, WPARAM key, bool alt = false);

}  // namespace testing_support
