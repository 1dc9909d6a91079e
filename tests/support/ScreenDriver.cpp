/*
 * Drives the screen for UI tests in one of two ways, chosen by MakeScreenDriver from whether the
 * GTK display is up. HeadlessScreen hands mouse, key and close messages straight to the headless
 * backend's windows and reads pixels from their painted frames. XvfbScreen injects input through
 * the XTest extension on a connection of its own and reads pixels back from the root window. Both
 * implement the same ScreenDriver calls, so a test written against them runs on either. The free
 * functions query X windows directly and compare captured images with expected ones.
 */
#include "tests/support/ScreenDriver.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/window/GtkBackend.h"
#include "platform/window/HeadlessBackend.h"
#include "platform/window/WindowFrame.h"
#include "platform/window/WindowInput.h"
#include "tests/support/Eventually.h"
#include "tests/support/SkinFixture.h"

namespace testing_support {
namespace {

class HeadlessScreen final : public ScreenDriver {
 public:
  // The move comes first so the window sees the pointer arrive before the press; each message
  // looks up the window under the point again.
  void click(POINT at) override {
    Mouse(WM_MOUSEMOVE, 0, at);
    Mouse(WM_LBUTTONDOWN, MK_LBUTTON, at);
    Mouse(WM_LBUTTONUP, 0, at);
  }

  void move(POINT at) override { Mouse(WM_MOUSEMOVE, 0, at); }

  // The window is looked up once, at the start point, so every step of the drag reaches it even
  // when the pointer leaves it. For example, a drag from (10, 10) to (30, 50) passes (20, 30) on
  // the way.
  void drag(POINT from, POINT to) override {
    const HWND hwnd = platform::window::WindowFromScreenPoint(from);
    Deliver(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, from);
    Deliver(hwnd, WM_MOUSEMOVE, MK_LBUTTON, POINT{(from.x + to.x) / 2, (from.y + to.y) / 2});
    Deliver(hwnd, WM_MOUSEMOVE, MK_LBUTTON, to);
    Deliver(hwnd, WM_LBUTTONUP, 0, to);
  }

  void key(WPARAM virtualKey) override {
    // Each message goes to whatever has the focus when it is sent.
    platform::window::DeliverKey(GetFocus(), WM_KEYDOWN, virtualKey);
    platform::window::DeliverKey(GetFocus(), WM_KEYUP, virtualKey);
  }

  void closeRequest(HWND hwnd) override { platform::window::DeliverCloseRequest(hwnd); }

  // Reads the pixel from the painted frame of the window shown there, at the point's offset from
  // the window's top-left; 0 without a window or a frame.
  uint32_t pixel(POINT at) override {
    const HWND hwnd = platform::window::WindowShownAt(at);
    RECT r;
    if (hwnd == nullptr || !GetWindowRect(hwnd, &r)) return 0;
    cairo_surface_t* frame = platform::window::WindowFrame(hwnd);
    if (frame == nullptr) return 0;
    cairo_surface_flush(frame);
    uint32_t p = 0;
    std::memcpy(&p,
                cairo_image_surface_get_data(frame) +
                    (at.y - r.top) * cairo_image_surface_get_stride(frame) + 4 * (at.x - r.left),
                sizeof p);
    cairo_surface_destroy(frame);
    return p & 0xFFFFFF;  // premultiplied over black, as a screen without alpha shows it
  }

  // Built one pixel at a time through pixel(), so points outside any window read 0, black.
  cairo_surface_t* capture(const RECT& area) override {
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, area.right - area.left,
                                                        area.bottom - area.top);
    unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (LONG y = area.top; y < area.bottom; ++y) {
      for (LONG x = area.left; x < area.right; ++x) {
        const uint32_t p = pixel(POINT{x, y});
        std::memcpy(data + (y - area.top) * stride + 4 * (x - area.left), &p, sizeof p);
      }
    }
    cairo_surface_mark_dirty(image);
    return image;
  }

  bool pointerHeld() override { return platform::window::PointerGrabWindow() != nullptr; }

  // Queued messages are dispatched first so that pending show and hide requests have taken effect.
  bool shown(HWND hwnd) override {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    return IsWindowVisible(hwnd) != FALSE;
  }

  void passTime(unsigned milliseconds) override {
    // Moves the backend's clock forward, so timers due within the span fire without real waiting.
    platform::window::HeadlessBackend::Instance().advanceClock(milliseconds);
  }

 private:
  static void Deliver(HWND hwnd, UINT message, WPARAM keys, POINT at) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    // The message gets the point relative to the window's top-left and, separately, the screen
    // point. For example, a window at (100, 40) and a screen point (130, 60) give (30, 20).
    platform::window::DeliverMouse(hwnd, message, keys, POINT{at.x - r.left, at.y - r.top}, &at);
  }
  static void Mouse(UINT message, WPARAM keys, POINT at) {
    Deliver(platform::window::WindowFromScreenPoint(at), message, keys, at);
  }
};

// Only these keys and capital letters are mapped, and 'C' becomes XK_c because letter keysyms are
// lower case; anything else becomes NoSymbol.
KeySym KeySymOf(WPARAM virtualKey) {
  switch (virtualKey) {
    case VK_ESCAPE:
      return XK_Escape;
    case VK_RETURN:
      return XK_Return;
    case VK_F4:
      return XK_F4;
    case VK_BACK:
      return XK_BackSpace;
    case VK_MENU:
      return XK_Alt_L;
    default:
      return virtualKey >= 'A' && virtualKey <= 'Z' ? XK_a + (virtualKey - 'A') : NoSymbol;
  }
}

// Input goes through the X server, so the window manager and any pointer grab take part as they
// would with real devices.
class XvfbScreen final : public ScreenDriver {
 public:
  XvfbScreen() : display_(XOpenDisplay(nullptr)) {}
  ~XvfbScreen() override {
    if (display_ != nullptr) XCloseDisplay(display_);
  }

  void click(POINT at) override {
    // Screen -1 is the pointer's current screen, and the flush sends the events at once.
    XTestFakeMotionEvent(display_, -1, at.x, at.y, CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XFlush(display_);
  }

  void move(POINT at) override {
    XTestFakeMotionEvent(display_, -1, at.x, at.y, CurrentTime);
    XFlush(display_);
  }

  void drag(POINT from, POINT to) override {
    XTestFakeMotionEvent(display_, -1, from.x, from.y, CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeMotionEvent(display_, -1, (from.x + to.x) / 2, (from.y + to.y) / 2, CurrentTime);
    XTestFakeMotionEvent(display_, -1, to.x, to.y, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XFlush(display_);
  }

  void key(WPARAM virtualKey) override {
    const KeyCode code = XKeysymToKeycode(display_, KeySymOf(virtualKey));
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XFlush(display_);
  }

  // The message a window manager sends when its close button is pressed, sent straight to the
  // window; client messages reach a window without any event mask.
  void closeRequest(HWND hwnd) override {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = platform::window::GtkWindowXid(hwnd);
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, event.xclient.window, False, NoEventMask, &event);
    XFlush(display_);
  }

  uint32_t pixel(POINT at) override {
    // The round trip makes sure this connection's queued requests are done before the read.
    XSync(display_, False);
    XImage* image =
        XGetImage(display_, DefaultRootWindow(display_), at.x, at.y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return 0;
    const auto value = static_cast<uint32_t>(XGetPixel(image, 0, 0));
    XDestroyImage(image);
    return value & 0xFFFFFF;
  }

  cairo_surface_t* capture(const RECT& area) override {
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    XSync(display_, False);
    XImage* shot =
        XGetImage(display_, DefaultRootWindow(display_), area.left, area.top,
                  static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
    // A failed read leaves the new surface blank, so the caller still gets an image of the size
    // asked for.
    if (shot == nullptr) return image;
    unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const auto p = static_cast<uint32_t>(XGetPixel(shot, x, y) & 0xFFFFFF);
        std::memcpy(data + y * stride + 4 * x, &p, sizeof p);
      }
    }
    XDestroyImage(shot);
    cairo_surface_mark_dirty(image);
    return image;
  }

  // The server refuses a second client's grab while another holds one.
  bool pointerHeld() override {
    platform::window::GtkSyncDisplay();
    const int status = XGrabPointer(display_, DefaultRootWindow(display_), False, ButtonPressMask,
                                    GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    // A won grab is released at once and synced so the pointer is free again. Statuses other than
    // AlreadyGrabbed, such as a frozen or unviewable root, count as not held.
    if (status == GrabSuccess) {
      XUngrabPointer(display_, CurrentTime);
      XSync(display_, False);
    }
    return status == AlreadyGrabbed;
  }

  bool shown(HWND hwnd) override {
    // The picture painted last must have been drawn after anything still queued is painted.
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    // The frames are counted before the repaint; the result is true only when a new frame appears
    // within WaitFor's bound.
    const uint64_t before = platform::window::GtkFramesShown(hwnd);
    InvalidateRect(hwnd, nullptr, FALSE);
    const bool drawn = WaitFor([&] { return platform::window::GtkFramesShown(hwnd) > before; });
    platform::window::GtkSyncDisplay();
    return drawn;
  }

  // Time on the X display is real, so nothing is advanced.
  void passTime(unsigned) override {}

 private:
  Display* display_;
};

}  // namespace

bool ScreenDriver::WaitFor(const std::function<bool()>& done) {
  // The shared bound: a loaded machine (CI runs suites side by side) may take many seconds to
  // map a window, and a wait that holds is never the slower for it.
  return platform::window::PumpMessages(done, kEventuallyBound);
}

// Picks XvfbScreen once the GTK backend has its display, and HeadlessScreen otherwise.
std::unique_ptr<ScreenDriver> MakeScreenDriver() {
  if (platform::window::GtkDisplayStarted()) return std::make_unique<XvfbScreen>();
  return std::make_unique<HeadlessScreen>();
}

std::optional<bool> WindowTakesInput(HWND hwnd) {
  const unsigned long xid = platform::window::GtkWindowXid(hwnd);
  if (xid == 0) return std::nullopt;
  // Synced so the backend's hints reach the server before this fresh connection reads them;
  // nullopt comes back when the window has no X side or no display opens.
  platform::window::GtkSyncDisplay();
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return std::nullopt;
  bool input = true;  // what a window manager assumes of a window that says nothing
  // The hint's input field counts only when the InputHint flag is set.
  if (XWMHints* hints = XGetWMHints(display, xid)) {
    if ((hints->flags & InputHint) != 0) input = hints->input != False;
    XFree(hints);
  }
  XCloseDisplay(display);
  return input;
}

// Looks at the direct children of the root for windows whose _NET_WM_PID is pid and collects their
// WM_CLASS as "name.class"; the query runs through Eventually with the given bound until one is
// found.
std::vector<std::string> WindowClassesOf(int pid, std::chrono::milliseconds bound) {
  std::vector<std::string> classes;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return classes;
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  auto ownerOf = [&](Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long owner = -1;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr && format == 32 && count == 1)
      owner = *reinterpret_cast<long*>(data);
    if (data != nullptr) XFree(data);
    return owner;
  };
  Eventually(
      [&] {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
          return false;
        for (unsigned i = 0; i < count; ++i) {
          XClassHint hint{};
          if (ownerOf(children[i]) != pid || !XGetClassHint(display, children[i], &hint)) continue;
          classes.push_back(std::string(hint.res_name) + "." + hint.res_class);
          XFree(hint.res_name);
          XFree(hint.res_class);
        }
        if (children != nullptr) XFree(children);
        return !classes.empty();
      },
      bound);
  XCloseDisplay(display);
  return classes;
}

bool CaptureWindow(ScreenDriver& screen, HWND hwnd, const std::string& folder,
                   const std::string& name, cairo_surface_t** shot) {
  // shown() comes first so the capture holds the latest painted picture.
  const bool shown = screen.shown(hwnd);
  RECT at{};
  GetWindowRect(hwnd, &at);
  *shot = screen.capture(at);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const std::string file = (std::filesystem::path(folder) / name).string();
  // *shot holds the capture whatever happens to the file, and the result is true only when the PNG
  // was written and the window reported shown.
  return cairo_surface_write_to_png(*shot, file.c_str()) == CAIRO_STATUS_SUCCESS && shown;
}

// Counts each pixel of image whose top byte is 0xFF, in columns fromX up to toX capped at its
// width, and compares it with the shot pixel at `at` plus the same offset. A pixel differs when
// any colour byte is off by more than tolerance: with a tolerance of 8, 0xFF102030 against
// 0x00102A30 differs by 10 in the middle byte.
ImageMatch MatchImage(cairo_surface_t* shot, POINT at, cairo_surface_t* image, int fromX, int toX,
                      int tolerance) {
  ImageMatch match;
  toX = std::min(toX, cairo_image_surface_get_width(image));
  for (int y = 0; y < cairo_image_surface_get_height(image); ++y) {
    for (int x = fromX; x < toX; ++x) {
      const uint32_t want = PixelAt(image, x, y);
      if ((want >> 24) != 0xFF) continue;
      ++match.opaque;
      const uint32_t got = PixelAt(shot, at.x + x, at.y + y);
      // Only the three low bytes are compared, so the shot's top byte never matters.
      for (int shift : {0, 8, 16}) {
        if (std::abs(static_cast<int>((got >> shift) & 0xFF) -
                     static_cast<int>((want >> shift) & 0xFF)) > tolerance) {
          ++match.differing;
          break;
        }
      }
    }
  }
  return match;
}

// Counts the pixels in the rectangle whose three colour bytes each lie within 48 of rgb's. For
// example, with rgb 0x808080 a pixel 0xA07050 differs by 32, 16 and 48, so it counts.
int PixelsNear(cairo_surface_t* shot, const RECT& in, uint32_t rgb) {
  const auto channel = [](uint32_t v, int shift) { return static_cast<int>((v >> shift) & 0xFF); };
  int count = 0;
  for (LONG y = in.top; y < in.bottom; ++y) {
    for (LONG x = in.left; x < in.right; ++x) {
      const uint32_t p = PixelAt(shot, x, y);
      if (std::abs(channel(p, 16) - channel(rgb, 16)) <= 48 &&
          std::abs(channel(p, 8) - channel(rgb, 8)) <= 48 &&
          std::abs(channel(p, 0) - channel(rgb, 0)) <= 48)
        ++count;
    }
  }
  return count;
}

}  // namespace testing_support
