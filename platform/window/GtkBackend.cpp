#include "platform/window/GtkBackend.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/os/text/CodePage.h"
#include "platform/window/Display.h"
#include "platform/window/GtkFolderChooser.h"
#include "platform/window/WindowBackend.h"
#include "platform/window/WindowInput.h"
#include "platform/window/WindowManager.h"

namespace platform::window {
namespace {

// The native side of one window.
struct Native {
  HWND hwnd = nullptr;
  GtkWidget* widget = nullptr;
  GtkIMContext* im = nullptr;
  cairo_surface_t* frame = nullptr;  // the last painted frame, referenced
  GtkWidget* children = nullptr;     // native child widgets over the frame, made on demand
  bool layered = false;
  bool rgba = false;           // made with the alpha visual: only then may the compositor blend it
  bool click_through = false;  // an empty input shape: presses reach the window below
  bool has_region = false;     // the window's own region, for a window that is not layered
  HRGN__ region = {{0, 0, 0, 0}, 0, 0};
  uint64_t shown = 0;  // frames drawn to the screen
  bool owned = false;  // an owned window stays out of the task bar, as on Windows
  bool modal = false;  // runs modally over its owner
  // Minimised as the window layer last asked or the window manager last reported; a change
  // the window manager makes by itself reaches the window as its system command.
  bool iconic = false;
  // When the window layer last asked the window manager to minimise or restore (server
  // time): what it reported before is history, whenever it is read.
  std::optional<guint32> asked_at;
  // The request waits until the window manager has taken the shown window on: asked before,
  // the state it first gives the window would come after the request and read as its own.
  bool deferred = false;
};

WPARAM KeyOf(guint keyval) {
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return 'A' + (keyval - GDK_KEY_a);
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return 'A' + (keyval - GDK_KEY_A);
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return '0' + (keyval - GDK_KEY_0);
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12) return VK_F1 + (keyval - GDK_KEY_F1);
  switch (keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      return VK_RETURN;
    case GDK_KEY_Escape:
      return VK_ESCAPE;
    case GDK_KEY_BackSpace:
      return VK_BACK;
    case GDK_KEY_Tab:
      return VK_TAB;
    case GDK_KEY_Delete:
      return VK_DELETE;
    case GDK_KEY_Left:
      return VK_LEFT;
    case GDK_KEY_Right:
      return VK_RIGHT;
    case GDK_KEY_Up:
      return VK_UP;
    case GDK_KEY_Down:
      return VK_DOWN;
    case GDK_KEY_Home:
      return VK_HOME;
    case GDK_KEY_End:
      return VK_END;
    case GDK_KEY_Page_Up:
      return VK_PRIOR;
    case GDK_KEY_Page_Down:
      return VK_NEXT;
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R:
      return VK_SHIFT;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R:
      return VK_CONTROL;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
      return VK_MENU;
    default:
      return 0;
  }
}

WPARAM MouseKeys(guint state) {
  WPARAM keys = 0;
  if (state & GDK_BUTTON1_MASK) keys |= MK_LBUTTON;
  if (state & GDK_BUTTON3_MASK) keys |= MK_RBUTTON;
  if (state & GDK_SHIFT_MASK) keys |= MK_SHIFT;
  if (state & GDK_CONTROL_MASK) keys |= MK_CONTROL;
  return keys;
}

POINT Client(double x, double y) { return POINT{static_cast<LONG>(x), static_cast<LONG>(y)}; }

// The region of a frame's pixels whose alpha puts them inside the window's shape, as bands
// of runs (what the X shape extension takes).
cairo_region_t* ShapeOf(cairo_surface_t* frame, unsigned threshold) {
  cairo_surface_flush(frame);
  const int width = cairo_image_surface_get_width(frame);
  const int height = cairo_image_surface_get_height(frame);
  const int stride = cairo_image_surface_get_stride(frame);
  const unsigned char* data = cairo_image_surface_get_data(frame);
  std::vector<cairo_rectangle_int_t> runs;
  for (int y = 0; y < height; ++y) {
    int start = -1;
    for (int x = 0; x <= width; ++x) {
      bool inside = false;
      if (x < width) {
        uint32_t pixel;
        std::memcpy(&pixel, data + y * stride + 4 * x, sizeof pixel);
        inside = (pixel >> 24) >= threshold;
      }
      if (inside && start < 0) start = x;
      if (!inside && start >= 0) {
        runs.push_back(cairo_rectangle_int_t{start, y, x - start, 1});
        start = -1;
      }
    }
  }
  return cairo_region_create_rectangles(runs.data(), static_cast<int>(runs.size()));
}

class GtkBackend final : public WindowBackend {
 public:
  GtkBackend() : start_(std::chrono::steady_clock::now()), ui_(std::this_thread::get_id()) {
    GdkScreen* screen = gdk_screen_get_default();
    composited_ = gdk_screen_is_composited(screen);
    // A compositor may start or stop while the launcher runs.
    g_signal_connect(screen, "composited-changed", G_CALLBACK(&GtkBackend::OnComposited), this);
    PublishMonitors();
    // A panel that starts, ends or moves after us changes the work area the window manager
    // keeps on the root window.
    GdkWindow* root = gdk_screen_get_root_window(screen);
    gdk_window_set_events(
        root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_PROPERTY_CHANGE_MASK));
    gdk_window_add_filter(root, &GtkBackend::OnRootEvent, this);
  }

  bool composited() const override { return composited_.load(); }

  uint64_t timerNow() const override {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start_)
                                     .count());
  }

  // The display's thread waits in GLib (its events, a timer's due time, a wake-up); others
  // on their condition.
  void waitForWork(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                   std::optional<uint64_t> timerDue, std::optional<RealTime> deadline) override {
    std::optional<RealTime> until = deadline;
    if (timerDue) {
      const uint64_t now = timerNow();
      const RealTime due = std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(*timerDue > now ? *timerDue - now : 0);
      if (!until || due < *until) until = due;
    }
    if (std::this_thread::get_id() != ui_) {
      if (until) {
        wake.wait_until(lock, *until);
      } else {
        wake.wait(lock);
      }
      return;
    }
    // Nothing shown waits to draw: no first frame is coming to release the queued work.
    if (!firstFrame_ && !afterFirstFrame_.empty() && !AwaitingFirstFrame()) RunAfterFirstFrame();
    GSource* timeout = nullptr;
    if (until) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(*until - std::chrono::steady_clock::now());
      timeout = g_timeout_source_new(static_cast<guint>(std::max<int64_t>(left.count(), 0)));
      g_source_set_callback(
          timeout, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
      g_source_attach(timeout, nullptr);
    }
    lock.unlock();
    g_main_context_iteration(nullptr, TRUE);
    lock.lock();
    if (timeout != nullptr) {
      g_source_destroy(timeout);
      g_source_unref(timeout);
    }
  }

  void wakeUp() override { g_main_context_wakeup(nullptr); }

  void windowCreated(HWND hwnd, const WindowState& state, const char* title) override {
    if (std::this_thread::get_id() != ui_) return;
    auto native = std::make_unique<Native>();
    native->hwnd = hwnd;
    // A window every click passes through (the logo over a game) stays out of the window
    // manager's hands: the frame one puts around it (openbox's) would take those clicks.
    const bool clickThrough = ClicksPassThrough(state.ex_style);
    GtkWidget* widget = gtk_window_new(clickThrough ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
    native->widget = widget;
    gtk_window_set_decorated(GTK_WINDOW(widget), FALSE);
    gtk_widget_set_app_paintable(widget, TRUE);
    gtk_window_set_title(GTK_WINDOW(widget),
                         platform::AnsiToUtf8(title != nullptr ? title : "").c_str());
    gtk_widget_add_events(widget, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                      GDK_POINTER_MOTION_MASK | GDK_SCROLL_MASK |
                                      GDK_SMOOTH_SCROLL_MASK | GDK_KEY_PRESS_MASK |
                                      GDK_KEY_RELEASE_MASK | GDK_LEAVE_NOTIFY_MASK |
                                      GDK_FOCUS_CHANGE_MASK | GDK_PROPERTY_CHANGE_MASK);
    native->im = gtk_im_multicontext_new();
    native->owned = state.owner != nullptr;
    // The window manager keeps an owned window above its owner and minimises it with it; one
    // above every window (an overlay on the game) needs the first and must not get the second.
    Native* owner = Find(state.owner);
    if (owner != nullptr && (state.ex_style & WS_EX_TOPMOST) == 0)
      gtk_window_set_transient_for(GTK_WINDOW(widget), GTK_WINDOW(owner->widget));
    Connect(native.get());
    {
      std::lock_guard<std::mutex> guard(mutex_);
      windows_[hwnd] = std::move(native);
    }
    windowStyled(hwnd, state.style, state.ex_style);
    windowPlaced(hwnd, state.rect);
  }

  void windowDestroyed(HWND hwnd) override {
    std::unique_ptr<Native> native;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      auto it = windows_.find(hwnd);
      if (it == windows_.end()) return;
      native = std::move(it->second);
      windows_.erase(it);
    }
    if (grab_ == native.get()) ReleaseGrab();
    g_signal_handlers_disconnect_by_data(native->im, native.get());
    g_signal_handlers_disconnect_by_data(native->widget, native.get());
    gtk_im_context_set_client_window(native->im, nullptr);
    g_object_unref(native->im);
    gtk_widget_destroy(native->widget);
    if (native->frame != nullptr) cairo_surface_destroy(native->frame);
  }

  void windowPlaced(HWND hwnd, const RECT& rect) override {
    Native* native = Find(hwnd);
    if (native == nullptr) return;
    const int width = std::max<int>(rect.right - rect.left, 1);
    const int height = std::max<int>(rect.bottom - rect.top, 1);
    gtk_widget_set_size_request(native->widget, width, height);
    // The frame is painted at the window's size, and only the program sizes its windows: equal
    // minimum and maximum sizes, so that no window manager offers to maximise or resize one.
    GdkGeometry fixed{};
    fixed.min_width = fixed.max_width = width;
    fixed.min_height = fixed.max_height = height;
    gtk_window_set_geometry_hints(
        GTK_WINDOW(native->widget), nullptr, &fixed,
        static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
    gtk_window_resize(GTK_WINDOW(native->widget), width, height);
    gtk_window_move(GTK_WINDOW(native->widget), rect.left, rect.top);
  }

  void windowShown(HWND hwnd, bool visible, bool activate) override {
    Native* native = Find(hwnd);
    if (native == nullptr) return;
    if (!visible) {
      gtk_widget_hide(native->widget);
      return;
    }
    GtkWindow* window = GTK_WINDOW(native->widget);
    const bool focus = activate && gtk_window_get_accept_focus(window);
    gtk_window_set_focus_on_map(window, focus);
    gtk_widget_show(native->widget);
    if (focus) gtk_window_present(window);
  }

  void windowStyled(HWND hwnd, DWORD, DWORD exStyle) override {
    Native* native = Find(hwnd);
    if (native == nullptr) return;
    GtkWindow* window = GTK_WINDOW(native->widget);
    gtk_window_set_keep_above(window, (exStyle & WS_EX_TOPMOST) != 0);
    const bool skip = (exStyle & WS_EX_TOOLWINDOW) != 0 || native->owned;
    gtk_window_set_skip_taskbar_hint(window, skip);
    gtk_window_set_skip_pager_hint(window, skip);
    // Without a window manager only the backend moves the X focus: such a window is never
    // presented, and the focus the pointer lends it is ignored (OnFocus).
    const bool focusable = (exStyle & WS_EX_NOACTIVATE) == 0;
    gtk_window_set_accept_focus(window, focusable);
    if (!focusable) gtk_window_set_focus_on_map(window, FALSE);
    native->layered = (exStyle & WS_EX_LAYERED) != 0;
    const bool clickThrough = ClicksPassThrough(exStyle);
    if (clickThrough != native->click_through) {
      native->click_through = clickThrough;
      // GTK keeps a copy and sets it again whenever the window is realized.
      cairo_region_t* none = clickThrough ? cairo_region_create() : nullptr;
      gtk_widget_input_shape_combine_region(native->widget, none);
      if (none != nullptr) cairo_region_destroy(none);
    }
    // Per-pixel alpha needs a compositor; the visual can only change before the window shows.
    if (native->layered && composited_ && !gtk_widget_get_realized(native->widget)) {
      if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gdk_screen_get_default())) {
        gtk_widget_set_visual(native->widget, rgba);
        native->rgba = true;
      }
    }
  }

  void windowRestacked(HWND hwnd, HWND insertAfter) override {
    Native* native = Find(hwnd);
    if (native == nullptr) return;
    GdkWindow* window = gtk_widget_get_window(native->widget);
    if (window == nullptr) return;
    if (insertAfter == HWND_BOTTOM) {
      gdk_window_lower(window);
    } else {
      gdk_window_raise(window);
    }
  }

  void windowIconified(HWND hwnd, bool iconic) override {
    Native* native = Find(hwnd);
    if (native == nullptr || native->iconic == iconic) return;  // the window manager did it
    native->iconic = iconic;
    GdkWindow* window = gtk_widget_get_window(native->widget);
    native->deferred =
        window != nullptr && gtk_widget_get_visible(native->widget) && !ManagedIconic(window);
    if (!native->deferred) AskWindowManager(native);
  }

  // The hint the window manager reads; GTK's own modal state would also hold every other
  // window of the process under its grab, where the window layer disables only the owner.
  void windowModal(HWND hwnd, bool modal) override {
    Native* native = Find(hwnd);
    if (native == nullptr) return;
    native->modal = modal;
    if (GdkWindow* window = gtk_widget_get_window(native->widget))
      gdk_window_set_modal_hint(window, modal);
  }

  void windowFocused(HWND hwnd) override {
    // A focus the server reports is not asserted back: by then it may have moved on, and two
    // windows shown together would take it from each other for ever.
    if (hwnd == reported_) return;
    Native* native = Find(hwnd);
    if (native != nullptr && gtk_widget_get_visible(native->widget) &&
        gtk_window_get_accept_focus(GTK_WINDOW(native->widget)))
      gtk_window_present(GTK_WINDOW(native->widget));
  }

  void windowIcon(HWND hwnd, const std::string& png) override {
    Native* native = Find(hwnd);
    if (native == nullptr) return;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(),
                                nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      gtk_window_set_icon(GTK_WINDOW(native->widget), gdk_pixbuf_loader_get_pixbuf(loader));
    } else {
      gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
  }

  void framePainted(HWND hwnd, cairo_surface_t* frame, const RECT& area) override {
    Native* native = Find(hwnd);
    if (native == nullptr) return;
    if (native->frame != frame) {
      if (native->frame != nullptr) cairo_surface_destroy(native->frame);
      native->frame = cairo_surface_reference(frame);
    }
    if (native->layered) ApplyShape(native);
    gtk_widget_queue_draw_area(native->widget, area.left, area.top, area.right - area.left,
                               area.bottom - area.top);
  }

  // The X pointer grab of a popup, with owner events: a press on one of the process's windows
  // goes to that window as ever, one anywhere else to the popup.
  bool pointerGrabbed(HWND hwnd, bool grab) override {
    Native* native = Find(hwnd);
    if (native == nullptr) return true;  // no native side: nothing for the display to route
    if (grab_ != nullptr && (grab_ != native || grab)) ReleaseGrab();
    if (!grab) return true;
    GdkWindow* window = gtk_widget_get_window(native->widget);
    if (window == nullptr || !gdk_window_is_visible(window)) return false;
    if (gdk_seat_grab(Seat(), window, GDK_SEAT_CAPABILITY_ALL_POINTING, TRUE, nullptr, nullptr,
                      nullptr, nullptr) != GDK_GRAB_SUCCESS)
      return false;
    grab_ = native;
    return true;
  }

  bool cursorPos(POINT* point) override {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) return false;
    gint x = 0;
    gint y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    *point = POINT{x, y};
    return true;
  }

  void setClipboardText(const std::string& utf8) override {
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), utf8.data(),
                           static_cast<gint>(utf8.size()));
  }

  std::string clipboardText() override {
    gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    std::string result = text != nullptr ? text : "";
    g_free(text);
    return result;
  }

  int messageBox(HWND owner, const std::string& utf8Text, const std::string& utf8Caption,
                 UINT) override {
    Native* parent = owner != nullptr ? Find(owner) : nullptr;
    GtkWidget* dialog = gtk_message_dialog_new(
        parent != nullptr ? GTK_WINDOW(parent->widget) : nullptr, GTK_DIALOG_MODAL,
        GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", utf8Text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), utf8Caption.c_str());
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    return IDOK;
  }

  std::optional<std::string> browseForFolder(HWND owner, const std::string& utf8Title,
                                             const std::string& startFolder) override {
    Native* native = owner != nullptr ? Find(owner) : nullptr;
    return RunGtkFolderChooser(native != nullptr ? GTK_WINDOW(native->widget) : nullptr, utf8Title,
                               startFolder);
  }

  void windowTitleChanged(HWND hwnd, const char* title) override {
    if (Native* native = Find(hwnd))
      gtk_window_set_title(GTK_WINDOW(native->widget), platform::AnsiToUtf8(title).c_str());
  }

  void afterFirstFrame(std::function<void()> task) {
    if (std::this_thread::get_id() != ui_ || firstFrame_) {
      task();
      return;
    }
    afterFirstFrame_.push_back(std::move(task));
  }

  void whenFirstFrameShown(std::function<void()> task) {
    if (std::this_thread::get_id() != ui_ || firstFrame_) {
      task();
      return;
    }
    firstFrameShown_.push_back(std::move(task));
  }

  uint64_t framesShown(HWND hwnd) {
    Native* native = Find(hwnd);
    return native != nullptr ? native->shown : 0;
  }

  GtkWidget* childLayer(HWND hwnd) {
    if (std::this_thread::get_id() != ui_) return nullptr;
    Native* native = Find(hwnd);
    if (native == nullptr) return nullptr;
    if (native->children == nullptr) {
      native->children = gtk_fixed_new();
      gtk_container_add(GTK_CONTAINER(native->widget), native->children);
      gtk_widget_show(native->children);
    }
    return native->children;
  }

  unsigned long xid(HWND hwnd) {
    Native* native = Find(hwnd);
    GdkWindow* window = native != nullptr ? gtk_widget_get_window(native->widget) : nullptr;
    return window != nullptr ? gdk_x11_window_get_xid(window) : 0;
  }

 private:
  Native* Find(HWND hwnd) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = windows_.find(hwnd);
    return it != windows_.end() ? it->second.get() : nullptr;
  }

  // A shown window whose painted frame has not reached the screen yet.
  bool AwaitingFirstFrame() {
    std::lock_guard<std::mutex> guard(mutex_);
    for (const auto& [hwnd, native] : windows_)
      if (native->frame != nullptr && native->shown == 0 && gtk_widget_get_visible(native->widget))
        return true;
    return false;
  }

  // The queued work runs from the main loop, outside the window layer's lock and after the
  // frame's drawing has gone to the X server.
  void RunAfterFirstFrame() {
    if (afterFirstFrame_.empty() || afterFirstFrameQueued_) return;
    afterFirstFrameQueued_ = true;
    g_idle_add(
        [](gpointer) -> gboolean {
          GtkBackend& self = Self();
          gdk_display_flush(gdk_display_get_default());
          self.afterFirstFrameQueued_ = false;
          std::vector<std::function<void()>> tasks;
          tasks.swap(self.afterFirstFrame_);
          for (std::function<void()>& task : tasks) task();
          return G_SOURCE_REMOVE;
        },
        nullptr);
  }

  static GdkSeat* Seat() { return gdk_display_get_default_seat(gdk_display_get_default()); }

  void ReleaseGrab() {
    gdk_seat_ungrab(Seat());
    gdk_display_flush(gdk_display_get_default());  // another client may grab at once
    grab_ = nullptr;
  }

  static GdkFilterReturn OnRootEvent(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    const auto* event = static_cast<const XEvent*>(xevent);
    if (event->type == PropertyNotify &&
        event->xproperty.atom == gdk_x11_get_xatom_by_name("_NET_WORKAREA"))
      static_cast<GtkBackend*>(data)->PublishMonitors();
    return GDK_FILTER_CONTINUE;
  }

  // Only a change is published: a list set meanwhile (by a test) stays while the display's
  // stays as it was.
  void PublishMonitors() {
    GdkDisplay* display = gdk_display_get_default();
    std::vector<Monitor> monitors;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
      GdkMonitor* monitor = gdk_display_get_monitor(display, i);
      GdkRectangle area;
      GdkRectangle work;
      gdk_monitor_get_geometry(monitor, &area);
      gdk_monitor_get_workarea(monitor, &work);
      monitors.push_back(Monitor{RECT{area.x, area.y, area.x + area.width, area.y + area.height},
                                 RECT{work.x, work.y, work.x + work.width, work.y + work.height},
                                 gdk_monitor_is_primary(monitor) != FALSE});
    }
    if (monitors.empty() || SameMonitors(monitors, published_)) return;
    published_ = monitors;
    SetMonitors(std::move(monitors));
  }

  static bool SameMonitors(const std::vector<Monitor>& a, const std::vector<Monitor>& b) {
    const auto same = [](const RECT& x, const RECT& y) {
      return x.left == y.left && x.top == y.top && x.right == y.right && x.bottom == y.bottom;
    };
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(), [&](const Monitor& x, const Monitor& y) {
          return same(x.rect, y.rect) && same(x.work, y.work) && x.primary == y.primary;
        });
  }

  void windowShaped(HWND hwnd, const HRGN__* region) override {
    Native* native = Find(hwnd);
    if (native == nullptr) return;
    native->has_region = region != nullptr;
    if (region != nullptr) native->region = *region;
    if (!native->layered) ApplyRegion(native);
  }

  // The region as runs of pixels, one band per row.
  static void ApplyRegion(Native* native) {
    GdkWindow* window = gtk_widget_get_window(native->widget);
    if (window == nullptr) return;
    if (!native->has_region) {
      gdk_window_shape_combine_region(window, nullptr, 0, 0);
      return;
    }
    HRGN__ region = native->region;
    std::vector<cairo_rectangle_int_t> runs;
    for (int y = region.box.top; y < region.box.bottom; ++y) {
      int x = region.box.left;
      while (x < region.box.right && !PtInRegion(&region, x, y)) ++x;
      int end = region.box.right;
      while (end > x && !PtInRegion(&region, end - 1, y)) --end;
      if (end > x) runs.push_back(cairo_rectangle_int_t{x, y, end - x, 1});
    }
    cairo_region_t* shape =
        cairo_region_create_rectangles(runs.data(), static_cast<int>(runs.size()));
    gdk_window_shape_combine_region(window, shape, 0, 0);
    cairo_region_destroy(shape);
  }

  // Without a compositor only pixels opaque enough belong to the shape; with one, every pixel
  // that shows at all, if the window has the alpha visual (not one made before the compositor
  // started).
  void ApplyShape(Native* native) {
    GdkWindow* window = gtk_widget_get_window(native->widget);
    if (window == nullptr || native->frame == nullptr) return;
    const bool blended = native->rgba && composited_;
    cairo_region_t* shape = ShapeOf(native->frame, blended ? 1 : kShapeAlphaThreshold);
    gdk_window_shape_combine_region(window, shape, 0, 0);
    cairo_region_destroy(shape);
  }

  void Connect(Native* n) {
    g_signal_connect(n->widget, "draw", G_CALLBACK(&GtkBackend::OnDraw), n);
    g_signal_connect(n->widget, "realize", G_CALLBACK(&GtkBackend::OnRealize), n);
    g_signal_connect(n->widget, "button-press-event", G_CALLBACK(&GtkBackend::OnButton), n);
    g_signal_connect(n->widget, "button-release-event", G_CALLBACK(&GtkBackend::OnButton), n);
    g_signal_connect(n->widget, "motion-notify-event", G_CALLBACK(&GtkBackend::OnMotion), n);
    g_signal_connect(n->widget, "scroll-event", G_CALLBACK(&GtkBackend::OnScroll), n);
    g_signal_connect(n->widget, "leave-notify-event", G_CALLBACK(&GtkBackend::OnLeave), n);
    g_signal_connect(n->widget, "key-press-event", G_CALLBACK(&GtkBackend::OnKey), n);
    g_signal_connect(n->widget, "key-release-event", G_CALLBACK(&GtkBackend::OnKey), n);
    g_signal_connect(n->widget, "focus-in-event", G_CALLBACK(&GtkBackend::OnFocus), n);
    g_signal_connect(n->widget, "focus-out-event", G_CALLBACK(&GtkBackend::OnFocus), n);
    g_signal_connect(n->widget, "delete-event", G_CALLBACK(&GtkBackend::OnDelete), n);
    g_signal_connect(n->widget, "property-notify-event", G_CALLBACK(&GtkBackend::OnProperty), n);
    g_signal_connect(n->widget, "window-state-event", G_CALLBACK(&GtkBackend::OnWindowState), n);
    g_signal_connect(n->widget, "grab-broken-event", G_CALLBACK(&GtkBackend::OnGrabBroken), n);
    g_signal_connect(n->im, "commit", G_CALLBACK(&GtkBackend::OnCommit), n);
  }

  static GtkBackend& Self();

  // Minimise or restore as the window layer has it; a hidden window only notes it for its
  // next showing.
  static void AskWindowManager(Native* n) {
    GdkWindow* window = gtk_widget_get_window(n->widget);
    if (window != nullptr && gtk_widget_get_visible(n->widget))
      n->asked_at = gdk_x11_get_server_time(window);
    if (n->iconic) {
      gtk_window_iconify(GTK_WINDOW(n->widget));
    } else {
      gtk_window_deiconify(GTK_WINDOW(n->widget));
    }
  }

  static void OnComposited(GdkScreen* screen, GtkBackend* self) {
    self->composited_ = gdk_screen_is_composited(screen) != FALSE;
  }

  static void OnRealize(GtkWidget* widget, Native* n) {
    gtk_im_context_set_client_window(n->im, gtk_widget_get_window(widget));
    if (n->modal) gdk_window_set_modal_hint(gtk_widget_get_window(widget), TRUE);
    if (n->layered) Self().ApplyShape(n);
    else if (n->has_region) ApplyRegion(n);
  }

  static gboolean OnDraw(GtkWidget*, cairo_t* cr, Native* n) {
    if (n->frame == nullptr) return TRUE;
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, n->frame, 0, 0);
    cairo_paint(cr);
    if (n->shown++ == 0 && !Self().firstFrame_) {
      Self().firstFrame_ = true;
      for (std::function<void()>& task : Self().firstFrameShown_)
        Self().afterFirstFrame_.push_back(std::move(task));
      Self().firstFrameShown_.clear();
      Self().RunAfterFirstFrame();
    }
    if (n->children != nullptr) {
      cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
      gtk_container_propagate_draw(GTK_CONTAINER(n->widget), n->children, cr);
    }
    return TRUE;
  }

  static gboolean OnButton(GtkWidget*, GdkEventButton* e, Native* n) {
    // A double press also came as two single presses.
    if (e->type != GDK_BUTTON_PRESS && e->type != GDK_BUTTON_RELEASE) return TRUE;
    const bool press = e->type == GDK_BUTTON_PRESS;
    UINT message;
    if (e->button == 1) {
      message = press ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    } else if (e->button == 3) {
      message = press ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    } else {
      return TRUE;
    }
    const POINT screen = Client(e->x_root, e->y_root);
    WPARAM keys = MouseKeys(e->state);
    if (press) keys |= e->button == 1 ? MK_LBUTTON : MK_RBUTTON;
    DeliverMouse(n->hwnd, message, keys, Client(e->x, e->y), &screen);
    return TRUE;
  }

  static gboolean OnMotion(GtkWidget*, GdkEventMotion* e, Native* n) {
    const POINT screen = Client(e->x_root, e->y_root);
    DeliverMouse(n->hwnd, WM_MOUSEMOVE, MouseKeys(e->state), Client(e->x, e->y), &screen);
    return TRUE;
  }

  static gboolean OnScroll(GtkWidget*, GdkEventScroll* e, Native* n) {
    double delta = 0;
    if (e->direction == GDK_SCROLL_UP) delta = 1;
    if (e->direction == GDK_SCROLL_DOWN) delta = -1;
    if (e->direction == GDK_SCROLL_SMOOTH) delta = -e->delta_y;
    if (delta == 0) return TRUE;
    const auto wheel = static_cast<short>(delta * WHEEL_DELTA);
    const POINT screen = Client(e->x_root, e->y_root);
    DeliverMouse(n->hwnd, WM_MOUSEWHEEL,
                 static_cast<WPARAM>(static_cast<WORD>(wheel)) << 16 | MouseKeys(e->state),
                 Client(e->x, e->y), &screen);
    return TRUE;
  }

  static gboolean OnLeave(GtkWidget*, GdkEventCrossing*, Native* n) {
    PostMessage(n->hwnd, WM_MOUSELEAVE, 0, 0);
    return TRUE;
  }

  // A key goes in as its virtual key, then through the input method, whose commits come
  // back as text.
  static gboolean OnKey(GtkWidget* widget, GdkEventKey* e, Native* n) {
    // A child widget with the keyboard focus (a web page) gets its keys from GTK itself.
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(widget));
    if (n->children != nullptr && focus != nullptr && gtk_widget_is_ancestor(focus, n->children))
      return FALSE;
    const bool press = e->type == GDK_KEY_PRESS;
    const bool alt =
        (e->state & GDK_MOD1_MASK) != 0 && e->keyval != GDK_KEY_Alt_L && e->keyval != GDK_KEY_Alt_R;
    if (const WPARAM key = KeyOf(e->keyval)) {
      const UINT message =
          alt ? (press ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (press ? WM_KEYDOWN : WM_KEYUP);
      DeliverKey(n->hwnd, message, key);
    }
    if (!alt) gtk_im_context_filter_keypress(n->im, e);
    return TRUE;
  }

  static void OnCommit(GtkIMContext*, const gchar* text, Native* n) { DeliverText(n->hwnd, text); }

  static gboolean OnFocus(GtkWidget* widget, GdkEventFocus* e, Native* n) {
    // While the X focus is the root window the toplevel under the pointer gets the keys and
    // hears of it as focus; a window that never takes the focus must not take it so.
    if (e->in && !gtk_window_get_accept_focus(GTK_WINDOW(widget))) return FALSE;
    if (e->in) {
      gtk_im_context_focus_in(n->im);
      if (GetFocus() != n->hwnd) {
        Self().reported_ = n->hwnd;
        SetFocus(n->hwnd);
        Self().reported_ = nullptr;
      }
    } else {
      gtk_im_context_focus_out(n->im);
      // A window mapped under the pointer is told of the pointer's focus, loses it and gets
      // the real focus in one hand-over: only a loss that outlasts the events read together
      // counts (a popup closes on it).
      g_idle_add(&GtkBackend::FocusLost, n->hwnd);
    }
    return FALSE;
  }

  static gboolean FocusLost(gpointer data) {
    const auto hwnd = static_cast<HWND>(data);
    Native* n = Self().Find(hwnd);
    if (n != nullptr && !gtk_window_is_active(GTK_WINDOW(n->widget)) && GetFocus() == hwnd)
      SetFocus(nullptr);
    return G_SOURCE_REMOVE;
  }

  // The X server ended the grab (the window went, another client grabbed): the popup no
  // longer hears of presses elsewhere, so the window layer must not think it does.
  static gboolean OnGrabBroken(GtkWidget*, GdkEventGrabBroken* e, Native* n) {
    if (Self().grab_ == n && !e->implicit) {
      Self().grab_ = nullptr;
      UngrabPointer(n->hwnd);
    }
    return FALSE;
  }

  // The window manager minimised or restored the window (its task bar entry, a pager, a key):
  // the window hears it as Windows tells it, and its default handling follows. WM_STATE is
  // the window manager's own record, read as it stands now (GDK's state mixes events of the
  // past with properties read later, so a map before a minimise looks like a restore); a
  // change older than the window layer's last request is left out: it may be read before
  // the window manager has carried that request out.
  static gboolean OnProperty(GtkWidget* widget, GdkEventProperty* e, Native* n) {
    if (e->atom != gdk_atom_intern_static_string("WM_STATE")) return FALSE;
    if (n->deferred) {  // taken on: now the window manager can carry the request out
      if (!ManagedIconic(gtk_widget_get_window(widget))) return FALSE;
      n->deferred = false;
      AskWindowManager(n);
      return FALSE;
    }
    if (n->asked_at && static_cast<int32_t>(e->time - *n->asked_at) <= 0) return FALSE;
    const std::optional<bool> iconic = ManagedIconic(gtk_widget_get_window(widget));
    if (!iconic || *iconic == n->iconic) return FALSE;  // withdrawn: the window layer hid it
    n->iconic = *iconic;
    PostMessage(n->hwnd, WM_SYSCOMMAND, *iconic ? SC_MINIMIZE : SC_RESTORE, 0);
    return FALSE;
  }

  // Whether WM_STATE says iconic (3) or normal (1); nothing for a window the window manager
  // does not manage.
  static std::optional<bool> ManagedIconic(GdkWindow* window) {
    constexpr unsigned long kNormalState = 1;
    constexpr unsigned long kIconicState = 3;
    const Atom wmState =
        gdk_x11_get_xatom_by_name_for_display(gdk_window_get_display(window), "WM_STATE");
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<bool> iconic;
    if (XGetWindowProperty(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), wmState, 0, 2,
                           False, wmState, &type, &format, &count, &after, &data) == Success &&
        data != nullptr && format == 32 && count >= 1) {
      unsigned long state;
      std::memcpy(&state, data, sizeof state);  // Xlib hands 32-bit items over as longs
      if (state == kNormalState || state == kIconicState) iconic = state == kIconicState;
    }
    if (data != nullptr) XFree(data);
    return iconic;
  }

  // A window manager may still fill the screen with a window whose size is fixed (openbox offers
  // full screen whatever the size hints say): the window goes back to where the program put it.
  static gboolean OnWindowState(GtkWidget* widget, GdkEventWindowState* e, Native*) {
    if ((e->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0)
      gtk_window_unfullscreen(GTK_WINDOW(widget));
    if ((e->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0)
      gtk_window_unmaximize(GTK_WINDOW(widget));
    return FALSE;
  }

  static gboolean OnDelete(GtkWidget*, GdkEvent*, Native* n) {
    DeliverCloseRequest(n->hwnd);
    return TRUE;  // the window goes only through the window's own close
  }

  const std::chrono::steady_clock::time_point start_;
  const std::thread::id ui_;
  std::atomic<bool> composited_{false};
  Native* grab_ = nullptr;   // the popup holding the X pointer grab
  HWND reported_ = nullptr;  // the window the server is giving the focus to, while it takes it
  // The UI thread's: whether a frame reached the screen, and the work waiting for one.
  bool firstFrame_ = false;
  bool afterFirstFrameQueued_ = false;
  std::vector<std::function<void()>> afterFirstFrame_;
  std::vector<std::function<void()>> firstFrameShown_;  // waiting for a frame, whatever else
  std::vector<Monitor> published_;  // the display's monitors as last published, UI thread only
  std::mutex mutex_;
  std::map<HWND, std::unique_ptr<Native>> windows_;
};

std::atomic<GtkBackend*> gBackend{nullptr};

GtkBackend& GtkBackend::Self() { return *gBackend.load(); }

std::mutex& StartMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

// Guarded by StartMutex; never destroyed, like the backend.
std::string& ProgramClass() {
  static std::string* name = new std::string;
  return *name;
}

// MORVANE_HEADLESS forces the headless toolkit even where a display would open.
bool HeadlessRequested() {
  const char* headless = std::getenv("MORVANE_HEADLESS");
  return headless != nullptr && *headless != 0 && std::string_view(headless) != "0";
}

// Whether the X server renders OpenGL on a GPU for its clients: direct rendering through DRI,
// or NVIDIA's own GLX. Without it (Xvfb, VNC servers) GL is Mesa's software renderer.
bool RendersGlOnAGpu(Display* x) {
  int opcode = 0, event = 0, error = 0;
  for (const char* extension : {"DRI3", "DRI2", "NV-GLX"})
    if (XQueryExtension(x, extension, &opcode, &event, &error)) return true;
  return false;
}

}  // namespace

void SetProgramClass(const char* name) {
  std::lock_guard<std::mutex> lock(StartMutex());
  ProgramClass() = name != nullptr ? name : "";
}

bool StartGtkDisplay() {
  std::lock_guard<std::mutex> lock(StartMutex());
  if (gBackend.load() != nullptr) return true;
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == 0 || HeadlessRequested()) return false;
  gdk_set_allowed_backends("x11");
  // Both halves of WM_CLASS; GTK would take them from the file name. The class is set once the
  // display is open: a start that fails to open it drops the class set before.
  if (!ProgramClass().empty()) g_set_prgname(ProgramClass().c_str());
  // GDK sets up GL as it opens the display, for the web views alone. Mesa's software renderer
  // (with LLVM) takes longer to load than the rest of a program's start, and WebKit draws its
  // pages on the CPU just as well; GDK then opens the display without GL. A GDK_GL of the user's
  // own is kept, and ours is gone before any child could inherit it.
  // The asking connection stays open until GDK's is: a server left without clients resets.
  Display* asking = XOpenDisplay(display);
  const bool noGl =
      std::getenv("GDK_GL") == nullptr && asking != nullptr && !RendersGlOnAGpu(asking);
  if (noGl) setenv("GDK_GL", "disable", 1);
  const bool started = gtk_init_check(nullptr, nullptr);
  if (noGl) unsetenv("GDK_GL");
  if (asking != nullptr) XCloseDisplay(asking);
  if (!started) return false;
  if (!ProgramClass().empty()) gdk_set_program_class(ProgramClass().c_str());
  // Never destroyed: windows and waiting threads may outlive static destruction.
  auto* backend = new GtkBackend;
  gBackend.store(backend);
  SetWindowBackend(backend);
  return true;
}

bool StartProgramDisplay(std::string* problem) {
  if (HeadlessRequested()) return true;
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == 0) {
    *problem = "DISPLAY is not set";
    return false;
  }
  if (!StartGtkDisplay()) {
    *problem = std::string("cannot open the display \"") + display + "\"";
    return false;
  }
  return true;
}

bool GtkDisplayStarted() { return gBackend.load() != nullptr; }

void RunOnDisplayThread(std::function<void()> task) {
  if (gBackend.load() == nullptr) {
    task();
    return;
  }
  g_idle_add(
      [](gpointer data) -> gboolean {
        std::unique_ptr<std::function<void()>> task(static_cast<std::function<void()>*>(data));
        (*task)();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)));
}

void AfterFirstFrame(std::function<void()> task) {
  if (GtkBackend* backend = gBackend.load()) {
    backend->afterFirstFrame(std::move(task));
  } else {
    task();
  }
}

void WhenFirstFrameShown(std::function<void()> task) {
  if (GtkBackend* backend = gBackend.load()) {
    backend->whenFirstFrameShown(std::move(task));
  } else {
    task();
  }
}

uint64_t GtkFramesShown(HWND hwnd) {
  GtkBackend* backend = gBackend.load();
  return backend != nullptr ? backend->framesShown(hwnd) : 0;
}

GtkWidget* GtkChildLayer(HWND hwnd) {
  GtkBackend* backend = gBackend.load();
  return backend != nullptr ? backend->childLayer(hwnd) : nullptr;
}

unsigned long GtkWindowXid(HWND hwnd) {
  GtkBackend* backend = gBackend.load();
  return backend != nullptr ? backend->xid(hwnd) : 0;
}

}  // namespace platform::window

namespace platform::window {

void GtkSyncDisplay() {
  if (gBackend.load() != nullptr) gdk_display_sync(gdk_display_get_default());
}

}  // namespace platform::window
