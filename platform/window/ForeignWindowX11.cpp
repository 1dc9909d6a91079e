// The foreign windows of an X display, through an Xlib connection of this layer's own (the
// display backend's connection belongs to its UI thread). Calls are serialised on it; a
// window that goes away under a call makes that call fail, never the process.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os/text/CodePage.h"
#include "platform/window/ForeignWindow.h"

namespace platform::window {
namespace {

// Xlib reports errors to one handler for the whole process. Ours takes the errors of our
// connection and hands every other one to the handler that was there before (the display
// backend's), so neither side sees the other's.
Display* gOurs = nullptr;
XErrorHandler gPrevious = nullptr;
bool gFailed = false;

int OnXError(Display* display, XErrorEvent* event) {
  if (display == gOurs) {
    gFailed = true;
    return 0;
  }
  return gPrevious != nullptr ? gPrevious(display, event) : 0;
}

class X11Windows final : public ForeignWindows {
 public:
  std::vector<ForeignWindowInfo> FindByClass(const char* className) override {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<ForeignWindowInfo> found;
    if (!Open() || className == nullptr) return found;
    for (::Window window : ClientsFrontFirst()) {
      XClassHint hint{};
      Begin();
      const bool named = XGetClassHint(display_, window, &hint) != 0;
      const bool matches =
          named && hint.res_class != nullptr && std::strcmp(hint.res_class, className) == 0;
      if (hint.res_name != nullptr) XFree(hint.res_name);
      if (hint.res_class != nullptr) XFree(hint.res_class);
      if (!End() || !matches) continue;
      found.push_back(ForeignWindowInfo{window, ProcessOf(window)});
    }
    return found;
  }

  bool GetRect(ForeignWindowId id, RECT* rect) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return Open() && RectOf(static_cast<::Window>(id), rect);
  }

  bool GetFrameExtents(ForeignWindowId id, RECT* extents) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const ::Window window = static_cast<::Window>(id);
    XWindowAttributes attributes{};
    Begin();
    const bool known = Open() && XGetWindowAttributes(display_, window, &attributes) != 0;
    if (!End() || !known) return false;
    *extents = FrameOf(window);
    return true;
  }

  bool SetTitle(ForeignWindowId id, const char* title) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Open() || title == nullptr) return false;
    const ::Window window = static_cast<::Window>(id);
    std::string utf8 = AnsiToUtf8(title);
    Begin();
    XChangeProperty(display_, window, Intern("_NET_WM_NAME"), Intern("UTF8_STRING"), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(utf8.data()),
                    static_cast<int>(utf8.size()));
    char* list[] = {utf8.data()};
    XTextProperty text{};
    if (Xutf8TextListToTextProperty(display_, list, 1, XStdICCTextStyle, &text) >= Success) {
      XSetWMName(display_, window, &text);
      XFree(text.value);
    }
    return End();
  }

  // The frame goes where the rectangle begins and the client area takes what the frame leaves.
  // A window manager is told the frame's corner with north-west gravity, whatever gravity the
  // window declares; without one there is no frame and the window itself is moved.
  bool Place(ForeignWindowId id, const RECT& rect) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Open() || rect.right <= rect.left || rect.bottom <= rect.top) return false;
    const ::Window window = static_cast<::Window>(id);
    const RECT client = ClientAreaOf(rect, FrameOf(window));
    const auto width = static_cast<long>(client.right - client.left);
    const auto height = static_cast<long>(client.bottom - client.top);
    const ::Atom moveResize = Intern("_NET_MOVERESIZE_WINDOW");
    const ::Window root = DefaultRootWindow(display_);
    const std::vector<unsigned long> supported = Property(root, Intern("_NET_SUPPORTED"), XA_ATOM);
    Begin();
    if (std::find(supported.begin(), supported.end(), moveResize) != supported.end()) {
      constexpr long kGivenFields = 0xF << 8;  // x, y, width and height
      constexpr long kFromPager = 2L << 12;
      XEvent request{};
      request.xclient.type = ClientMessage;
      request.xclient.window = window;
      request.xclient.message_type = moveResize;
      request.xclient.format = 32;
      request.xclient.data.l[0] = NorthWestGravity | kGivenFields | kFromPager;
      request.xclient.data.l[1] = rect.left;
      request.xclient.data.l[2] = rect.top;
      request.xclient.data.l[3] = width;
      request.xclient.data.l[4] = height;
      XSendEvent(display_, root, False, SubstructureRedirectMask | SubstructureNotifyMask,
                 &request);
    } else {
      XMoveResizeWindow(display_, window, rect.left, rect.top, static_cast<unsigned>(width),
                        static_cast<unsigned>(height));
    }
    XMapRaised(display_, window);
    return End();
  }

  bool GetTaskbarRect(RECT* rect) override {
    std::lock_guard<std::mutex> lock(mutex_);
    *rect = RECT{0, 0, 0, 0};
    if (!Open()) return false;
    const ::Atom dock = Intern("_NET_WM_WINDOW_TYPE_DOCK");
    for (::Window window : ClientsFrontFirst()) {
      const std::vector<unsigned long> types =
          Property(window, Intern("_NET_WM_WINDOW_TYPE"), XA_ATOM);
      if (std::find(types.begin(), types.end(), dock) != types.end() && RectOf(window, rect))
        return true;
    }
    *rect = RECT{0, 0, 0, 0};
    return false;
  }

 private:
  bool Open() {
    if (display_ != nullptr) {
      // Someone may have installed a handler since: keep ours in front of theirs.
      XErrorHandler current = XSetErrorHandler(&OnXError);
      if (current != &OnXError) gPrevious = current;
      return true;
    }
    if (tried_) return false;
    tried_ = true;
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) return false;
    gOurs = display_;
    XErrorHandler current = XSetErrorHandler(&OnXError);
    if (current != &OnXError) gPrevious = current;
    return true;
  }

  void Begin() { gFailed = false; }
  // True when no request since Begin failed.
  bool End() {
    XSync(display_, False);
    return !gFailed;
  }

  ::Atom Intern(const char* name) { return XInternAtom(display_, name, False); }

  // The 32-bit items of a window property of that type; empty when it is missing or the
  // window is gone.
  std::vector<unsigned long> Property(::Window window, ::Atom property, ::Atom type) {
    std::vector<unsigned long> items;
    ::Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Begin();
    const int status = XGetWindowProperty(display_, window, property, 0, 1 << 16, False, type,
                                          &actualType, &format, &count, &after, &data);
    const bool ok = End() && status == Success;
    if (ok && data != nullptr && format == 32 && actualType == type) {
      const auto* values = reinterpret_cast<const unsigned long*>(data);
      items.assign(values, values + count);
    }
    if (data != nullptr) XFree(data);
    return items;
  }

  DWORD ProcessOf(::Window window) {
    const std::vector<unsigned long> pid = Property(window, Intern("_NET_WM_PID"), XA_CARDINAL);
    return pid.empty() ? 0 : static_cast<DWORD>(pid.front());
  }

  // _NET_FRAME_EXTENTS as left, top, right, bottom (the property lists left, right, top,
  // bottom); all 0 when the window manager keeps none.
  RECT FrameOf(::Window window) {
    const std::vector<unsigned long> sides =
        Property(window, Intern("_NET_FRAME_EXTENTS"), XA_CARDINAL);
    if (sides.size() != 4) return RECT{0, 0, 0, 0};
    return RECT{static_cast<LONG>(sides[0]), static_cast<LONG>(sides[2]),
                static_cast<LONG>(sides[1]), static_cast<LONG>(sides[3])};
  }

  bool RectOf(::Window window, RECT* rect) {
    XWindowAttributes attributes{};
    int x = 0, y = 0;
    ::Window child = 0;
    Begin();
    const bool known = XGetWindowAttributes(display_, window, &attributes) != 0 &&
                       XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0,
                                             &x, &y, &child) != 0;
    if (!End() || !known) return false;
    *rect = RECT{x, y, x + attributes.width, y + attributes.height};
    return true;
  }

  // The window of a frame that holds the program's own window (a window manager's
  // reparenting), or the window itself.
  ::Window ClientOf(::Window window, int depth) {
    const ::Atom state = Intern("WM_STATE");
    ::Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Begin();
    XGetWindowProperty(display_, window, state, 0, 0, False, AnyPropertyType, &type, &format,
                       &count, &after, &data);
    if (data != nullptr) XFree(data);
    if (End() && type != 0) return window;
    if (depth == 0) return 0;
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int n = 0;
    Begin();
    const bool listed = XQueryTree(display_, window, &root, &parent, &children, &n) != 0;
    std::vector<::Window> inner;
    if (listed && children != nullptr) inner.assign(children, children + n);
    if (children != nullptr) XFree(children);
    if (!End()) return 0;
    for (auto it = inner.rbegin(); it != inner.rend(); ++it)
      if (::Window client = ClientOf(*it, depth - 1)) return client;
    return 0;
  }

  // The programs' top-level windows, front first: the window manager's stacking list when
  // there is one, else the root's children (or the program windows inside them).
  std::vector<::Window> ClientsFrontFirst() {
    const ::Window root = DefaultRootWindow(display_);
    std::vector<::Window> stack;
    for (unsigned long w : Property(root, Intern("_NET_CLIENT_LIST_STACKING"), XA_WINDOW))
      stack.push_back(static_cast<::Window>(w));
    if (stack.empty()) {
      ::Window rootReturn = 0, parent = 0;
      ::Window* children = nullptr;
      unsigned int n = 0;
      Begin();
      if (XQueryTree(display_, root, &rootReturn, &parent, &children, &n) != 0 &&
          children != nullptr)
        stack.assign(children, children + n);
      if (children != nullptr) XFree(children);
      End();
      for (::Window& w : stack) {
        XClassHint hint{};
        Begin();
        const bool named = XGetClassHint(display_, w, &hint) != 0;
        if (hint.res_name != nullptr) XFree(hint.res_name);
        if (hint.res_class != nullptr) XFree(hint.res_class);
        End();
        // An unnamed window may be a frame around a program's window; else it is itself one.
        if (!named) {
          if (const ::Window client = ClientOf(w, 2)) w = client;
        }
      }
    }
    std::reverse(stack.begin(), stack.end());  // X lists bottom first
    return stack;
  }

  std::mutex mutex_;
  Display* display_ = nullptr;
  bool tried_ = false;
};

}  // namespace

ForeignWindows& X11ForeignWindows() {
  // Never destroyed: watcher threads may still ask at exit.
  static X11Windows* windows = new X11Windows;
  return *windows;
}

}  // namespace platform::window
