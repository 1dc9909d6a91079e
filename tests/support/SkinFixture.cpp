/*
 * Builds the inputs that skin tests feed the platform layer and reads back what it produced. Zip
 * archives are assembled in memory with libzip, PNG images are drawn with cairo and encoded into
 * strings, and layout text gets a byte-order mark and XML declaration. Pixels come from cairo
 * image surfaces or from a window's freshly rendered frame. SkinErrors installs a handler that
 * appends each platform error line to one shared, mutex-guarded list, which is cleared on
 * construction and returned by lines(). ClickAt and PressKey deliver input through the window
 * layer, then drain the queue so the handlers have run before the test checks.
 */
#include "tests/support/SkinFixture.h"

#include <cstring>
#include <mutex>

#include <cairo.h>
#include <zip.h>

#include "platform/os/system/PlatformError.h"
#include "platform/os/text/CodePage.h"
#include "platform/window/WindowFrame.h"
#include "platform/window/WindowInput.h"

namespace testing_support {
namespace {

// Catch and lines() both take this lock, so a reader never sees the vector halfway through an
// append.
std::mutex gErrorsMutex;
std::vector<std::string> gErrors;

// The file and line arguments are dropped; only the function name and the message, converted from
// ANSI to UTF-8, are kept.
void Catch(const char*, int, const char* function, const char* message) {
  std::lock_guard<std::mutex> lock(gErrorsMutex);
  gErrors.push_back(std::string(function) + ": " + platform::AnsiToUtf8(message));
}

// Reports success for every chunk, so cairo writes the whole PNG into the string.
cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Takes ownership of the surface and destroys it, so the caller must not touch it afterwards.
std::string Png(cairo_surface_t* surface) {
  std::string png;
  cairo_surface_write_to_png_stream(surface, Append, &png);
  cairo_surface_destroy(surface);
  return png;
}

// SOURCE replaces the pixels instead of blending, so a translucent colour such as 0x80FF0000 is
// stored with alpha 0x80 as given rather than composited.
void Fill(cairo_t* cr, double x, double y, double w, double h, uint32_t argb) {
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                        (argb & 0xFF) / 255.0, (argb >> 24) / 255.0);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
}

}  // namespace

std::string MakeZip(const std::vector<ZipEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  // Keeps the target alive past zip_close, which drops the archive's reference, so the finished
  // bytes can still be read below.
  zip_source_keep(target);
  zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  for (const ZipEntry& e : entries) {
    // With freep 0 the buffer is not copied, so e.bytes must stay valid until zip_close; the
    // caller's vector outlives the call.
    zip_source_t* data = zip_source_buffer(archive, e.bytes.data(), e.bytes.size(), 0);
    const zip_int64_t index =
        zip_file_add(archive, e.name.c_str(), data, e.utf8 ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_CP437);
    // A rejected entry, such as a duplicate name, leaves its source unowned, so it is freed here
    // and the entry is skipped.
    if (index < 0) {
      zip_source_free(data);
      continue;
    }
    if (e.stored) zip_set_file_compression(archive, index, ZIP_CM_STORE, 0);
    if (e.password != nullptr) zip_file_set_encryption(archive, index, ZIP_EM_AES_256, e.password);
  }
  // The archive is written into the target only here; reading earlier would yield nothing.
  zip_close(archive);
  std::string bytes;
  zip_source_open(target);
  char buffer[65536];
  for (zip_int64_t n; (n = zip_source_read(target, buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<size_t>(n));
  zip_source_close(target);
  zip_source_free(target);
  zip_error_fini(&error);
  return bytes;
}

std::string SolidPng(int width, int height, uint32_t argb) {
  return QuadrantPng(width, height, argb, argb, argb, argb);
}

std::string QuadrantPng(int width, int height, uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  // Halves are fractional, so an odd size splits the middle column or row between two colours.
  const double hw = width / 2.0;
  const double hh = height / 2.0;
  Fill(cr, 0, 0, hw, hh, tl);
  Fill(cr, hw, 0, width - hw, hh, tr);
  Fill(cr, 0, hh, hw, height - hh, bl);
  Fill(cr, hw, hh, width - hw, height - hh, br);
  cairo_destroy(cr);
  return Png(surface);
}

std::string Layout(const std::string& body) {
  return "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n" + body;
}

uint32_t PixelAt(cairo_surface_t* surface, int x, int y) {
  // Flushes first so that any pending drawing is in memory before the raw bytes are read;
  // out-of-range points give 0.
  cairo_surface_flush(surface);
  if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(surface) ||
      y >= cairo_image_surface_get_height(surface))
    return 0;
  uint32_t pixel;
  // The byte offset is y*stride + 4*x; for example x=3, y=2, stride 40 gives byte 92.
  std::memcpy(&pixel,
              cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface) +
                  4 * x,
              sizeof pixel);
  return pixel;
}

uint32_t WindowPixel(HWND hwnd, int x, int y) {
  // Renders first so the frame shows the window's current state; a missing frame also gives 0.
  platform::window::RenderWindow(hwnd);
  cairo_surface_t* frame = platform::window::WindowFrame(hwnd);
  if (frame == nullptr) return 0;
  const uint32_t pixel = PixelAt(frame, x, y);
  cairo_surface_destroy(frame);
  return pixel;
}

SkinErrors::SkinErrors() {
  std::lock_guard<std::mutex> lock(gErrorsMutex);
  // Clearing before the handler is installed means lines() reports only errors raised during this
  // scope.
  gErrors.clear();
  previous_ = platform::SetPlatformErrorHandler(Catch);
}

SkinErrors::~SkinErrors() { platform::SetPlatformErrorHandler(previous_); }

std::vector<std::string> SkinErrors::lines() const {
  std::lock_guard<std::mutex> lock(gErrorsMutex);
  return gErrors;
}

void PumpPending() {
  MSG msg;
  // The 10000 cap stops a message that keeps re-posting itself from looping for ever.
  for (int i = 0; i < 10000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    if (msg.message == WM_QUIT) {
      // Re-posts the quit so that an outer message loop still sees it.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    DispatchMessage(&msg);
  }
}

void ClickAt(HWND hwnd, POINT client) {
  // The move comes first, so the pointer position is known before the press, as it would be with a
  // real pointer.
  platform::window::DeliverMouse(hwnd, WM_MOUSEMOVE, 0, client);
  platform::window::DeliverMouse(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, client);
  platform::window::DeliverMouse(hwnd, WM_LBUTTONUP, 0, client);
  PumpPending();
}

void PressKey(HWND hwnd, WPARAM key, bool alt) {
  platform::window::DeliverKey(hwnd, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, key);
  platform::window::DeliverKey(hwnd, alt ? WM_SYSKEYUP : WM_KEYUP, key);
  PumpPending();
}

}  // namespace testing_support
