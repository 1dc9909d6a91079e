#pragma once
// The screen as a user meets it, for tests that run on either backend: pointer and keys go in
// and pixels come back at screen points. Without a display, input is delivered as the
// window layer takes it and pixels are read from the window frames (black where no window
// is); on the X display it is XTest input and the root window read back.
#include <chrono>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/window/WinUser.h"

typedef struct _cairo_surface cairo_surface_t;

namespace testing_support {

class ScreenDriver {
 public:
  virtual ~ScreenDriver() = default;

  virtual void click(POINT at) = 0;
  // The pointer goes there, no button held.
  virtual void move(POINT at) = 0;
  virtual void drag(POINT from, POINT to) = 0;
  // Press and release, to the window with the keyboard.
  virtual void key(WPARAM virtualKey) = 0;
  // What a window manager's close button sends the window.
  virtual void closeRequest(HWND hwnd) = 0;
  // 0xRRGGBB of what the screen shows there.
  virtual uint32_t pixel(POINT at) = 0;
  // What the screen shows in the area, as an RGB24 image the caller releases.
  virtual cairo_surface_t* capture(const RECT& area) = 0;
  // Whether a window holds the pointer grab, so that presses anywhere reach it.
  virtual bool pointerHeld() = 0;
  // Until the window's latest picture is on the screen (bounded); false at the bound.
  virtual bool shown(HWND hwnd) = 0;
  // Lets the timer clock run on: the virtual clock moves at once, a real one while waiting.
  virtual void passTime(unsigned milliseconds) = 0;

  // Runs the calling thread's messages until done() holds, within the shared bound.
  static bool WaitFor(const std::function<bool()>& done);
};

// The driver of the installed backend.
std::unique_ptr<ScreenDriver> MakeScreenDriver();

// The window as the screen shows it, once its latest picture is there (or the bound passed),
// into shot, which the caller releases; also written as the PNG file name in the folder.
// False when the picture never showed or the file could not be written.
bool CaptureWindow(ScreenDriver& screen, HWND hwnd, const std::string& folder,
                   const std::string& name, cairo_surface_t** shot);

// The opaque pixels of a skin image (of its columns fromX to toX) and how many of them a
// screenshot does not show at the offset (a channel further off than the tolerance).
struct ImageMatch {
  int opaque = 0;
  int differing = 0;
};
ImageMatch MatchImage(cairo_surface_t* shot, POINT at, cairo_surface_t* image, int fromX = 0,
                      int toX = INT_MAX, int tolerance = 0);
// Pixels of the shot within the rectangle close to the colour (each channel within 48).
int PixelsNear(cairo_surface_t* shot, const RECT& in, uint32_t rgb);

// Whether a window manager may give the window the keyboard: the input hint of its WM_HINTS.
// Only on the X display; nothing without one.
std::optional<bool> WindowTakesInput(HWND hwnd);

// The WM_CLASS ("instance.class") of each top-level window another process shows on the X
// display (found by its _NET_WM_PID), once it shows one within the bound; empty without a
// display or when none showed.
std::vector<std::string> WindowClassesOf(int pid, std::chrono::milliseconds bound);

}  // namespace testing_support
