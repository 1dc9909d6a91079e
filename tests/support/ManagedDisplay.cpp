#include "tests/support/ManagedDisplay.h"

#include <cairo-xlib.h>
#include <cairo.h>

#include <algorithm>

#include "platform/window/GtkBackend.h"

// Last: Xlib's macros would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace testing_support {
namespace {

// The window's X window once the backend's requests so far have reached the server.
Window XidOf(HWND hwnd) {
  platform::window::GtkSyncDisplay();
  return platform::window::GtkWindowXid(hwnd);
}

// The 32-bit items of a property (XLib hands them over as longs).
std::vector<unsigned long> LongsOf(Display* display, Window window, Atom property, Atom type) {
  std::vector<unsigned long> items;
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (window != 0 &&
      XGetWindowProperty(display, window, property, 0, 1024, False, type, &actual, &format, &count,
                         &after, &data) == Success &&
      data != nullptr && format == 32) {
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    items.assign(values, values + count);
  }
  if (data != nullptr) XFree(data);
  return items;
}

}  // namespace

ManagedDisplay::ManagedDisplay() : display_(XOpenDisplay(nullptr)) {}

ManagedDisplay::~ManagedDisplay() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

unsigned long ManagedDisplay::atom(const char* name) { return XInternAtom(display_, name, False); }

std::optional<long> ManagedDisplay::wmState(HWND hwnd) {
  const Atom state = atom("WM_STATE");
  const std::vector<unsigned long> items = LongsOf(display_, XidOf(hwnd), state, state);
  if (items.empty() || items[0] == WithdrawnState) return std::nullopt;
  return static_cast<long>(items[0]);
}

std::vector<std::string> ManagedDisplay::netWmState(HWND hwnd) {
  std::vector<std::string> names;
  for (unsigned long item : LongsOf(display_, XidOf(hwnd), atom("_NET_WM_STATE"), XA_ATOM)) {
    char* name = XGetAtomName(display_, item);
    if (name == nullptr) continue;
    names.emplace_back(name);
    XFree(name);
  }
  return names;
}

bool ManagedDisplay::hasNetWmState(HWND hwnd, const std::string& name) {
  const std::vector<std::string> names = netWmState(hwnd);
  return std::find(names.begin(), names.end(), name) != names.end();
}

unsigned long ManagedDisplay::transientFor(HWND hwnd) {
  const Window window = XidOf(hwnd);
  Window owner = 0;
  if (window == 0 || !XGetTransientForHint(display_, window, &owner)) return 0;
  return owner;
}

std::vector<unsigned long> ManagedDisplay::stacking() {
  return LongsOf(display_, DefaultRootWindow(display_), atom("_NET_CLIENT_LIST_STACKING"),
                 XA_WINDOW);
}

void ManagedDisplay::sendToRoot(unsigned long window, const char* type, long data0, long data1) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = atom(type);
  event.xclient.format = 32;
  event.xclient.data.l[0] = data0;
  event.xclient.data.l[1] = data1;
  XSendEvent(display_, DefaultRootWindow(display_), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display_);
}

void ManagedDisplay::activateFromTaskbar(HWND hwnd) {
  constexpr long kFromPager = 2;  // the source a task bar or a pager names
  sendToRoot(XidOf(hwnd), "_NET_ACTIVE_WINDOW", kFromPager, CurrentTime);
}

void ManagedDisplay::minimiseFromOutside(HWND hwnd) {
  XIconifyWindow(display_, XidOf(hwnd), DefaultScreen(display_));
  XFlush(display_);
}

uint32_t ManagedDisplay::pixel(POINT at) {
  platform::window::GtkSyncDisplay();
  XImage* image =
      XGetImage(display_, DefaultRootWindow(display_), at.x, at.y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return 0;
  const auto value = static_cast<uint32_t>(XGetPixel(image, 0, 0) & 0xFFFFFF);
  XDestroyImage(image);
  return value;
}

bool ManagedDisplay::saveScreen(const std::string& path) {
  platform::window::GtkSyncDisplay();
  const int screen = DefaultScreen(display_);
  cairo_surface_t* root = cairo_xlib_surface_create(
      display_, DefaultRootWindow(display_), DefaultVisual(display_, screen),
      DisplayWidth(display_, screen), DisplayHeight(display_, screen));
  const bool saved = cairo_surface_write_to_png(root, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(root);
  return saved;
}

}  // namespace testing_support
