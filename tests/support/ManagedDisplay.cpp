/*
 * Reads back, on an Xlib connection of its own, the properties the window manager and the GTK
 * backend set on X windows, and sends the client messages a task bar or pager would. Most queries
 * turn an HWND into its X window through XidOf, which first syncs the backend so that the window
 * and its latest properties are on the server; the ...Of variants skip that and take any X window.
 * Property reads go through LongsOf, which yields an empty list for a missing window, property,
 * type or format, so callers turn emptiness into nullopt, zeros or an empty list. The cairo
 * helpers read pixels from the root window.
 */
#include "tests/support/ManagedDisplay.h"

#include <cairo-xlib.h>
#include <cairo.h>

#include <algorithm>
#include <cstring>

#include "platform/window/GtkBackend.h"

// Last: Xlib's macros would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace testing_support {
namespace {

// The window's X window once the backend's requests so far have reached the server.
Window XidOf(HWND hwnd) {
  // The backend talks to the server on its own connection. Without this sync, a window just
  // created or changed there may not yet exist, or may still show its old properties, to this one.
  platform::window::GtkSyncDisplay();
  return platform::window::GtkWindowXid(hwnd);
}

// The 32-bit items of a property, up to the length (XLib hands them over as longs).
std::vector<unsigned long> LongsOf(Display* display, Window window, Atom property, Atom type,
                                   long length = 1024) {
  // The length counts 32-bit items, so the default reads up to 1024 of them and cuts a longer
  // property off there. On a 0 window, an absent property, or one of another type or format, the
  // list stays empty.
  std::vector<unsigned long> items;
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (window != 0 &&
      XGetWindowProperty(display, window, property, 0, length, False, type, &actual, &format,
                         &count, &after, &data) == Success &&
      data != nullptr && format == 32) {
    // Xlib keeps format-32 items in memory as unsigned longs whatever the size of long, so they
    // are read as longs, not as packed 4-byte words.
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    items.assign(values, values + count);
  }
  // Xlib may hand back a buffer even when the checks above fail, so it is freed on every path that
  // got one.
  if (data != nullptr) XFree(data);
  return items;
}

// The names of a list of atoms.
std::vector<std::string> NamesOf(Display* display, const std::vector<unsigned long>& atoms) {
  std::vector<std::string> names;
  for (unsigned long item : atoms) {
    // An atom the server cannot name yields null and is left out, so the result may hold fewer
    // names than atoms.
    char* name = XGetAtomName(display, item);
    if (name == nullptr) continue;
    names.emplace_back(name);
    XFree(name);
  }
  return names;
}

}  // namespace

// On failure display_ stays null, which open() reports; no other method checks it.
ManagedDisplay::ManagedDisplay() : display_(XOpenDisplay(nullptr)) {}

ManagedDisplay::~ManagedDisplay() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

// False lets the server create an atom it does not know yet, so every name gets an atom.
unsigned long ManagedDisplay::atom(const char* name) { return XInternAtom(display_, name, False); }

std::optional<long> ManagedDisplay::wmState(HWND hwnd) { return wmStateOf(XidOf(hwnd)); }

// WM_STATE's type is the WM_STATE atom itself, and its first item is the state. WithdrawnState is
// folded into nullopt like a missing property, so a window we hid reads as unmanaged.
std::optional<long> ManagedDisplay::wmStateOf(unsigned long window) {
  const Atom state = atom("WM_STATE");
  const std::vector<unsigned long> items = LongsOf(display_, window, state, state);
  if (items.empty() || items[0] == WithdrawnState) return std::nullopt;
  return static_cast<long>(items[0]);
}

std::vector<std::string> ManagedDisplay::netWmState(HWND hwnd) { return netWmStateOf(XidOf(hwnd)); }

std::vector<std::string> ManagedDisplay::netWmStateOf(unsigned long window) {
  return NamesOf(display_, LongsOf(display_, window, atom("_NET_WM_STATE"), XA_ATOM));
}

bool ManagedDisplay::hasNetWmState(HWND hwnd, const std::string& name) {
  return hasNetWmStateOf(XidOf(hwnd), name);
}

bool ManagedDisplay::hasNetWmStateOf(unsigned long window, const std::string& name) {
  const std::vector<std::string> names = netWmStateOf(window);
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Returns 0 both when the window has no X side and when it has no WM_TRANSIENT_FOR hint.
unsigned long ManagedDisplay::transientFor(HWND hwnd) {
  const Window window = XidOf(hwnd);
  Window owner = 0;
  if (window == 0 || !XGetTransientForHint(display_, window, &owner)) return 0;
  return owner;
}

// Read from the root window; empty when no window manager sets the property.
std::vector<unsigned long> ManagedDisplay::stacking() {
  return LongsOf(display_, DefaultRootWindow(display_), atom("_NET_CLIENT_LIST_STACKING"),
                 XA_WINDOW);
}

cairo_surface_t* ManagedDisplay::icon(HWND hwnd) {
  // Two items for width and height plus at most 256 × 256 pixels; a first icon with more pixels
  // arrives short and yields null.
  constexpr long kLargest = 2 + 256 * 256;
  const std::vector<unsigned long> items =
      LongsOf(display_, XidOf(hwnd), atom("_NET_WM_ICON"), XA_CARDINAL, kLargest);
  if (items.size() < 2) return nullptr;
  const auto width = static_cast<int>(items[0]);
  const auto height = static_cast<int>(items[1]);
  // For example, a 16 × 16 icon needs at least 2 + 256 items; any icons after the first in the
  // property are ignored.
  if (width <= 0 || height <= 0 || items.size() < 2 + static_cast<size_t>(width) * height)
    return nullptr;
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  // Flushed before the direct writes and marked dirty after them, as cairo needs when its memory
  // is touched directly.
  cairo_surface_flush(image);
  unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  // _NET_WM_ICON holds plain ARGB, cairo premultiplied ARGB.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto argb = static_cast<uint32_t>(items[2 + static_cast<size_t>(y) * width + x]);
      const uint32_t a = argb >> 24;
      // Rounds to the nearest value: with a = 128 and c = 255, (32640 + 127) / 255 gives 128; a =
      // 255 leaves c unchanged and a = 0 makes it 0.
      const auto scale = [a](uint32_t c) { return (c * a + 127) / 255; };
      const uint32_t pixel = a << 24 | scale(argb >> 16 & 0xFF) << 16 |
                             scale(argb >> 8 & 0xFF) << 8 | scale(argb & 0xFF);
      // Stored as a native-endian 32-bit word, which is the layout of cairo's ARGB32.
      std::memcpy(data + y * stride + 4 * x, &pixel, sizeof pixel);
    }
  }
  cairo_surface_mark_dirty(image);
  return image;
}

std::string ManagedDisplay::title(HWND hwnd) {
  std::string text;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Window window = XidOf(hwnd);
  // Asks for UTF8_STRING in 8-bit format, so count is in bytes, and 1024 units of 32 bits cap the
  // title at 4096 bytes. An absent or differently typed name leaves the text empty.
  if (window != 0 &&
      XGetWindowProperty(display_, window, atom("_NET_WM_NAME"), 0, 1024, False,
                         atom("UTF8_STRING"), &type, &format, &count, &after, &data) == Success &&
      data != nullptr && format == 8)
    text.assign(reinterpret_cast<const char*>(data), count);
  if (data != nullptr) XFree(data);
  return text;
}

// Client messages meant for the window manager go to the root window with the substructure masks,
// as EWMH asks, and the event names the target window. xclient.data.l holds five longs, so extra
// data is dropped and missing items stay 0. XFlush sends the message at once, since nothing else
// flushes this connection before the caller waits.
void ManagedDisplay::sendToRoot(unsigned long window, const char* type,
                                std::initializer_list<long> data) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = atom(type);
  event.xclient.format = 32;
  std::copy(data.begin(), data.begin() + std::min<std::size_t>(data.size(), 5),
            event.xclient.data.l);
  XSendEvent(display_, DefaultRootWindow(display_), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display_);
}

void ManagedDisplay::activateFromTaskbar(HWND hwnd) {
  constexpr long kFromPager = 2;  // the source a task bar or a pager names
  sendToRoot(XidOf(hwnd), "_NET_ACTIVE_WINDOW", {kFromPager, CurrentTime});
}

void ManagedDisplay::askForState(HWND hwnd, const char* state, const char* second) {
  askForStateOf(XidOf(hwnd), state, second);
}

void ManagedDisplay::askForStateOf(unsigned long window, const char* state, const char* second) {
  constexpr long kAdd = 1;
  constexpr long kFromPager = 2;
  platform::window::GtkSyncDisplay();
  // The items are the action, the first state atom, the second state atom or 0, and the source.
  sendToRoot(window, "_NET_WM_STATE",
             {kAdd, static_cast<long>(atom(state)),
              second != nullptr ? static_cast<long>(atom(second)) : 0L, kFromPager});
}

std::vector<std::string> ManagedDisplay::allowedActions(HWND hwnd) {
  return NamesOf(display_,
                 LongsOf(display_, XidOf(hwnd), atom("_NET_WM_ALLOWED_ACTIONS"), XA_ATOM));
}

// XGetWMNormalHints fails when the property is missing, and the flags tell which sizes were set. A
// window with only a minimum of 200 × 100 gives {200, 100} for the minimum and nullopt for the
// maximum.
std::optional<SIZE> ManagedDisplay::normalHintsSize(HWND hwnd, bool maximum) {
  const Window window = XidOf(hwnd);
  XSizeHints hints{};
  long supplied = 0;
  if (window == 0 || !XGetWMNormalHints(display_, window, &hints, &supplied)) return std::nullopt;
  if (maximum) {
    if ((hints.flags & PMaxSize) == 0) return std::nullopt;
    return SIZE{hints.max_width, hints.max_height};
  }
  if ((hints.flags & PMinSize) == 0) return std::nullopt;
  return SIZE{hints.min_width, hints.min_height};
}

std::optional<SIZE> ManagedDisplay::minimumSize(HWND hwnd) { return normalHintsSize(hwnd, false); }

std::optional<SIZE> ManagedDisplay::maximumSize(HWND hwnd) { return normalHintsSize(hwnd, true); }

// Translating the window's (0, 0) to the root gives its screen origin; the width and height come
// from its attributes. For example, origin (100, 50) and 400 × 300 give {100, 50, 500, 350}.
std::optional<RECT> ManagedDisplay::area(unsigned long window) {
  XWindowAttributes attributes{};
  int x = 0, y = 0;
  Window child = 0;
  if (window == 0 || !XGetWindowAttributes(display_, window, &attributes) ||
      !XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child))
    return std::nullopt;
  return RECT{x, y, x + attributes.width, y + attributes.height};
}

RECT ManagedDisplay::frameExtents(unsigned long window) {
  const std::vector<unsigned long> sides =
      LongsOf(display_, window, atom("_NET_FRAME_EXTENTS"), XA_CARDINAL);
  // Anything other than exactly four items, a missing property included, counts as no frame.
  if (sides.size() != 4) return RECT{0, 0, 0, 0};
  // The property lists left, right, top, bottom.
  return RECT{static_cast<LONG>(sides[0]), static_cast<LONG>(sides[2]), static_cast<LONG>(sides[1]),
              static_cast<LONG>(sides[3])};
}

// For example, area {100, 50, 500, 350} and extents 2, 2, 30, 2 give {98, 20, 502, 352}.
std::optional<RECT> ManagedDisplay::framedArea(unsigned long window) {
  std::optional<RECT> framed = area(window);
  if (!framed) return std::nullopt;
  const RECT frame = frameExtents(window);
  return RECT{framed->left - frame.left, framed->top - frame.top, framed->right + frame.right,
              framed->bottom + frame.bottom};
}

// The property holds x, y, width and height for each desktop, and only the first four items are
// used. For example, 0, 24, 1920, 1056 gives {0, 24, 1920, 1080}.
std::optional<RECT> ManagedDisplay::workArea() {
  const std::vector<unsigned long> area =
      LongsOf(display_, DefaultRootWindow(display_), atom("_NET_WORKAREA"), XA_CARDINAL);
  if (area.size() < 4) return std::nullopt;
  const auto x = static_cast<LONG>(area[0]);
  const auto y = static_cast<LONG>(area[1]);
  return RECT{x, y, x + static_cast<LONG>(area[2]), y + static_cast<LONG>(area[3])};
}

void ManagedDisplay::minimiseFromOutside(HWND hwnd) {
  // XIconifyWindow asks the window manager through the root window, as ICCCM describes, rather
  // than unmapping the window itself.
  XIconifyWindow(display_, XidOf(hwnd), DefaultScreen(display_));
  XFlush(display_);
}

uint32_t ManagedDisplay::pixel(POINT at) {
  // Synced so the backend's drawing has reached the server before the root window is read; a
  // failed read returns 0, the same as black.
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
  // The surface covers the root window at the screen's full size with its default visual, and it
  // is destroyed whatever the write returned.
  cairo_surface_t* root = cairo_xlib_surface_create(
      display_, DefaultRootWindow(display_), DefaultVisual(display_, screen),
      DisplayWidth(display_, screen), DisplayHeight(display_, screen));
  const bool saved = cairo_surface_write_to_png(root, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(root);
  return saved;
}

}  // namespace testing_support
