// Native windows under a window manager: openbox on the Xvfb fixture that runs it, and one the
// test plays itself on the fixture without one, so that it acts exactly when the test says
// (each suite skips elsewhere). What the window manager does by itself (restore a minimised
// window from its task bar entry, keep an owned window above its owner) must reach the window
// layer, and what the layer asks for must reach the window manager, every time. Screenshots
// of the screen at each step land in the screenshot folder.
#include <gtest/gtest.h>
#include <poll.h>

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/window/GtkBackend.h"
#include "platform/window/WinUser.h"
#include "tests/support/Eventually.h"
#include "tests/support/ManagedDisplay.h"

// Last: Xlib's macros would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

namespace win = platform::window;
using testing_support::ManagedDisplay;

constexpr const char* kShots = MORVANE_SCREENSHOT_DIR "/xvfb-wm";
constexpr long kNormalState = 1;
constexpr long kIconicState = 3;

// A plain window painted in one colour that notes the system commands reaching it.
struct Painted {
  Painted(RECT rect, uint32_t colour, HWND owner = nullptr, DWORD exStyle = 0) : colour(colour) {
    win::WindowCreation c;
    c.procedure = &Painted::Procedure;
    c.user_data = this;
    c.style = WS_POPUP;
    c.ex_style = exStyle;
    c.rect = rect;
    c.owner = owner;
    hwnd = win::CreateNativeWindow(c);
  }
  ~Painted() {
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
  }
  int commands(WPARAM command) const {
    return static_cast<int>(std::count(seen.begin(), seen.end(), command));
  }

  static LRESULT Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<Painted*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (self != nullptr && message == WM_SYSCOMMAND) self->seen.push_back(wParam);
    if (self != nullptr && message == WM_PAINT) {
      PAINTSTRUCT ps;
      auto* cr = static_cast<cairo_t*>(BeginPaint(hwnd, &ps));
      cairo_set_source_rgb(cr, (self->colour >> 16 & 0xFF) / 255.0,
                           (self->colour >> 8 & 0xFF) / 255.0, (self->colour & 0xFF) / 255.0);
      cairo_paint(cr);
      EndPaint(hwnd, &ps);
      return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
  }

  uint32_t colour;
  HWND hwnd = nullptr;
  std::vector<WPARAM> seen;
};

POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// Runs the messages (and the display's events) until done() holds, within the shared bound:
// a loaded machine may take many seconds to map a window.
bool Until(const std::function<bool()>& done) {
  return win::PumpMessages(done, testing_support::kEventuallyBound);
}

// Opens the fixture's display for the whole program, once.
void StartFixtureDisplay() {
  const char* file = std::getenv("MORVANE_TEST_DISPLAY_FILE");
  if (file == nullptr) return;
  std::string name;
  std::ifstream(file) >> name;
  setenv("DISPLAY", name.c_str(), 1);
  win::StartGtkDisplay();
}

// Whether a window manager runs on the display (EWMH's check window on the root).
bool WindowManagerRuns(Display* display) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(display, DefaultRootWindow(display),
                     XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                     XA_WINDOW, &type, &format, &count, &after, &data);
  if (data != nullptr) XFree(data);
  return count > 0;
}

class WithWindowManager : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartFixtureDisplay(); }
  void SetUp() override {
    if (!win::GtkDisplayStarted()) GTEST_SKIP() << "runs on the Xvfb fixture with openbox only";
    ASSERT_TRUE(x.open());
    std::filesystem::create_directories(kShots);
  }

  void Shot(const std::string& name) { EXPECT_TRUE(x.saveScreen(kShots + ("/" + name))); }

  ManagedDisplay x;
};

// The window layer used to keep its own minimised flag and never hear that the window manager
// restored the window: the minimise button then did nothing any more, and the restore never
// reached the window. Each round: minimised by the program, restored from the task bar.
TEST_F(WithWindowManager, MinimiseAndRestoreFollowTheWindowManagerEveryTime) {
  const RECT rect{300, 200, 700, 500};
  Painted window(rect, 0x2E7D32);
  ShowWindow(window.hwnd, SW_SHOWNORMAL);
  ASSERT_TRUE(Until([&] { return x.wmState(window.hwnd) == kNormalState; }));
  ASSERT_TRUE(Until([&] { return x.pixel(Centre(rect)) == window.colour; }));
  Shot("shown.png");

  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    ShowWindow(window.hwnd, SW_MINIMIZE);
    EXPECT_TRUE(Until([&] { return x.wmState(window.hwnd) == kIconicState; }));
    EXPECT_TRUE(IsIconic(window.hwnd));
    EXPECT_NE(x.pixel(Centre(rect)), window.colour) << "a minimised window is off the screen";
    if (round == 1) Shot("minimised.png");

    x.activateFromTaskbar(window.hwnd);
    EXPECT_TRUE(Until([&] { return window.commands(SC_RESTORE) == round; }));
    EXPECT_FALSE(IsIconic(window.hwnd));
    EXPECT_TRUE(IsWindowVisible(window.hwnd));
    EXPECT_EQ(x.wmState(window.hwnd), kNormalState);
    EXPECT_TRUE(Until([&] { return x.pixel(Centre(rect)) == window.colour; }));
    if (round == 1) Shot("restored.png");
  }
  EXPECT_EQ(window.commands(SC_MINIMIZE), 0) << "the program's own minimising is not told back";

  // Hidden after the task bar restored it and shown again: it shows, not minimised.
  ShowWindow(window.hwnd, SW_HIDE);
  EXPECT_TRUE(Until([&] { return !x.wmState(window.hwnd).has_value(); }));
  ShowWindow(window.hwnd, SW_SHOWNORMAL);
  EXPECT_TRUE(Until([&] { return x.pixel(Centre(rect)) == window.colour; }));
  EXPECT_EQ(x.wmState(window.hwnd), kNormalState);

  // Minimised from outside (a key of the window manager): the window hears it, and the
  // program's restore brings it back.
  x.minimiseFromOutside(window.hwnd);
  EXPECT_TRUE(Until([&] { return window.commands(SC_MINIMIZE) == 1; }));
  EXPECT_TRUE(IsIconic(window.hwnd));
  ShowWindow(window.hwnd, SW_RESTORE);
  EXPECT_TRUE(Until([&] { return x.wmState(window.hwnd) == kNormalState; }));
  EXPECT_TRUE(Until([&] { return x.pixel(Centre(rect)) == window.colour; }));

  // Minimised as soon as it is shown, before the window manager has taken it on: the normal
  // state it first gets is no restore.
  ShowWindow(window.hwnd, SW_HIDE);
  EXPECT_TRUE(Until([&] { return !x.wmState(window.hwnd).has_value(); }));
  ShowWindow(window.hwnd, SW_SHOWNORMAL);
  ShowWindow(window.hwnd, SW_MINIMIZE);
  EXPECT_TRUE(Until([&] { return x.wmState(window.hwnd) == kIconicState; }));
  EXPECT_TRUE(IsIconic(window.hwnd));
  ShowWindow(window.hwnd, SW_RESTORE);
  EXPECT_TRUE(Until([&] { return x.wmState(window.hwnd) == kNormalState; }));

  // A hidden window is not minimised, and showing it again shows it normally.
  ShowWindow(window.hwnd, SW_MINIMIZE);
  EXPECT_TRUE(Until([&] { return x.wmState(window.hwnd) == kIconicState; }));
  ShowWindow(window.hwnd, SW_HIDE);
  EXPECT_TRUE(Until([&] { return !x.wmState(window.hwnd).has_value(); }));
  EXPECT_FALSE(IsIconic(window.hwnd));
  ShowWindow(window.hwnd, SW_SHOWNORMAL);
  EXPECT_TRUE(Until([&] { return x.wmState(window.hwnd) == kNormalState; }));
  // Only the window manager's own changes reached the window: three restores from the task
  // bar, one minimise from outside.
  EXPECT_EQ(window.commands(SC_RESTORE), 3);
  EXPECT_EQ(window.commands(SC_MINIMIZE), 1);
}

// An owned window (a box, a settings window) is transient for its owner: the window manager
// keeps it above the owner, even when the owner is raised, and out of the task bar. An unowned
// one is neither.
TEST_F(WithWindowManager, OwnedWindowsStayAboveTheirOwnerAndOutOfTheTaskBar) {
  Painted owner(RECT{200, 150, 1000, 750}, 0x1565C0);
  Painted owned(RECT{450, 300, 750, 500}, 0xF9A825, owner.hwnd);
  Painted other(RECT{1200, 150, 1500, 450}, 0xAD1457);
  // Above every window by itself (an overlay on the game): not minimised with its owner.
  Painted overlay(RECT{800, 600, 1100, 800}, 0x00838F, owner.hwnd, WS_EX_TOPMOST);
  for (const Painted* w : {&owner, &owned, &other, &overlay}) ShowWindow(w->hwnd, SW_SHOWNORMAL);
  for (const Painted* w : {&owner, &owned, &other, &overlay})
    ASSERT_TRUE(Until([&] { return x.wmState(w->hwnd) == kNormalState; }));

  EXPECT_EQ(x.transientFor(owned.hwnd), win::GtkWindowXid(owner.hwnd));
  EXPECT_TRUE(x.hasNetWmState(owned.hwnd, "_NET_WM_STATE_SKIP_TASKBAR"));
  EXPECT_EQ(x.transientFor(other.hwnd), 0u);
  EXPECT_FALSE(x.hasNetWmState(other.hwnd, "_NET_WM_STATE_SKIP_TASKBAR"));
  EXPECT_FALSE(x.hasNetWmState(owner.hwnd, "_NET_WM_STATE_SKIP_TASKBAR"));

  SetForegroundWindow(owner.hwnd);
  const unsigned long ownerXid = win::GtkWindowXid(owner.hwnd);
  const unsigned long ownedXid = win::GtkWindowXid(owned.hwnd);
  const auto above = [&] {
    const std::vector<unsigned long> order = x.stacking();
    const auto o = std::find(order.begin(), order.end(), ownerXid);
    const auto w = std::find(order.begin(), order.end(), ownedXid);
    return o != order.end() && w != order.end() && w > o;
  };
  EXPECT_TRUE(Until(above));
  EXPECT_TRUE(Until([&] { return x.pixel(POINT{600, 400}) == owned.colour; }));
  Shot("owned_above_owner.png");

  // The modal state of a run over the owner reaches the window manager, and goes with it.
  win::SetModalWindow(owned.hwnd, true);
  EXPECT_TRUE(Until([&] { return x.hasNetWmState(owned.hwnd, "_NET_WM_STATE_MODAL"); }));
  win::SetModalWindow(owned.hwnd, false);
  EXPECT_TRUE(Until([&] { return !x.hasNetWmState(owned.hwnd, "_NET_WM_STATE_MODAL"); }));

  // Minimised, the owner takes its owned window along; the overlay stays.
  EXPECT_EQ(x.transientFor(overlay.hwnd), 0u);
  ShowWindow(owner.hwnd, SW_MINIMIZE);
  EXPECT_TRUE(Until([&] { return x.wmState(owned.hwnd) == kIconicState; }));
  EXPECT_EQ(x.wmState(overlay.hwnd), kNormalState);
  EXPECT_TRUE(Until([&] { return x.pixel(POINT{950, 700}) == overlay.colour; }));
  Shot("owner_minimised.png");
}

// Every window here is drawn at the size the program gives it: the window manager must offer
// no maximising or resizing of it, and a window it still fills the screen with (openbox offers
// full screen whatever the size hints say) goes back at once; each new size the program sets
// holds.
TEST_F(WithWindowManager, WindowsKeepTheSizeAndPlaceTheProgramGivesThem) {
  Painted window(RECT{300, 200, 700, 500}, 0x4E342E);
  ShowWindow(window.hwnd, SW_SHOWNORMAL);
  ASSERT_TRUE(Until([&] { return x.wmState(window.hwnd) == kNormalState; }));
  const auto limits = [&] {
    const std::optional<SIZE> minimum = x.minimumSize(window.hwnd);
    const std::optional<SIZE> maximum = x.maximumSize(window.hwnd);
    if (!minimum || !maximum) return std::vector<LONG>{};
    return std::vector<LONG>{minimum->cx, minimum->cy, maximum->cx, maximum->cy};
  };
  EXPECT_EQ(limits(), (std::vector<LONG>{400, 300, 400, 300}));
  const std::vector<std::string> allowed = x.allowedActions(window.hwnd);
  EXPECT_NE(std::find(allowed.begin(), allowed.end(), "_NET_WM_ACTION_MOVE"), allowed.end());
  for (const char* action :
       {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"})
    EXPECT_EQ(std::find(allowed.begin(), allowed.end(), action), allowed.end()) << action;

  x.askForState(window.hwnd, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
  x.askForState(window.hwnd, "_NET_WM_STATE_FULLSCREEN");
  // A state it does carry out, asked last: once it shows, the requests before are done.
  x.askForState(window.hwnd, "_NET_WM_STATE_ABOVE");
  ASSERT_TRUE(Until([&] { return x.hasNetWmState(window.hwnd, "_NET_WM_STATE_ABOVE"); }));
  const auto area = [&] {
    const std::optional<RECT> r = x.area(win::GtkWindowXid(window.hwnd));
    return r ? std::vector<LONG>{r->left, r->top, r->right, r->bottom} : std::vector<LONG>{};
  };
  EXPECT_TRUE(Until([&] {
    return !x.hasNetWmState(window.hwnd, "_NET_WM_STATE_FULLSCREEN") &&
           area() == std::vector<LONG>{300, 200, 700, 500};
  })) << "full screen";
  EXPECT_FALSE(x.hasNetWmState(window.hwnd, "_NET_WM_STATE_MAXIMIZED_VERT"));
  EXPECT_TRUE(Until([&] { return x.pixel(POINT{500, 350}) == window.colour; }));
  Shot("fixed_size_asked_to_maximise.png");

  SetWindowPos(window.hwnd, nullptr, 250, 150, 500, 350, SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_TRUE(Until([&] { return area() == std::vector<LONG>{250, 150, 750, 500}; }));
  EXPECT_EQ(limits(), (std::vector<LONG>{500, 350, 500, 350}));
}

// The window manager played by the test on a display without one: it acts only when told, so
// that what the window layer reads of it may lag behind what it was asked, as a busy window
// manager's does. It takes windows on, carries out a minimise asked of it, restores, and may
// write a window's state again at any time.
class ScriptedWindowManager {
 public:
  ScriptedWindowManager() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr || WindowManagerRuns(display_)) return;
    XSelectInput(display_, DefaultRootWindow(display_),
                 SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(display_, False);
    playing_ = true;
  }
  ~ScriptedWindowManager() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  bool playing() const { return playing_; }

  // The window's waiting map request: mapped, normal.
  bool takeOn(HWND hwnd) {
    const Window window = Xid(hwnd);
    if (!next([&](const XEvent& e) {
          return e.type == MapRequest && e.xmaprequest.window == window;
        }))
      return false;
    XMapWindow(display_, window);
    setState(hwnd, kNormalState);
    return true;
  }
  // The window's waiting request to be minimised: unmapped, iconic.
  bool minimise(HWND hwnd) {
    const Window window = Xid(hwnd);
    const Atom change = XInternAtom(display_, "WM_CHANGE_STATE", False);
    if (!next([&](const XEvent& e) {
          return e.type == ClientMessage && e.xclient.window == window &&
                 e.xclient.message_type == change && e.xclient.data.l[0] == IconicState;
        }))
      return false;
    XUnmapWindow(display_, window);
    setState(hwnd, kIconicState);
    return true;
  }
  // As from its task bar entry: mapped, normal.
  void restore(HWND hwnd) {
    XMapWindow(display_, Xid(hwnd));
    setState(hwnd, kNormalState);
  }
  void setState(HWND hwnd, long state) {
    const Atom type = XInternAtom(display_, "WM_STATE", False);
    const long items[2] = {state, static_cast<long>(None)};  // the state, no icon window
    XChangeProperty(display_, Xid(hwnd), type, type, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(items), 2);
    XSync(display_, False);
  }
  // The X focus to the window: the program hears of it after every event sent to it before,
  // so once the window has it the program has read them all.
  bool focusReaches(HWND hwnd) {
    SetFocus(nullptr);
    XSetInputFocus(display_, None, RevertToNone, CurrentTime);  // so that the window gains it
    XSetInputFocus(display_, Xid(hwnd), RevertToParent, CurrentTime);
    XSync(display_, False);
    return Until([&] { return GetFocus() == hwnd; });
  }

 private:
  static Window Xid(HWND hwnd) {
    win::GtkSyncDisplay();
    return win::GtkWindowXid(hwnd);
  }
  // Reads the display's events until one the test waits for (others are let pass), within
  // the shared bound.
  bool next(const std::function<bool(const XEvent&)>& wanted) {
    const auto end = std::chrono::steady_clock::now() + testing_support::kEventuallyBound;
    for (;;) {
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (wanted(event)) return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd ready{ConnectionNumber(display_), POLLIN, 0};
      ::poll(&ready, 1, static_cast<int>(left.count()));
    }
  }

  Display* display_;
  bool playing_ = false;
};

class WithScriptedWindowManager : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartFixtureDisplay(); }
  void SetUp() override {
    if (!win::GtkDisplayStarted() || !wm.playing())
      GTEST_SKIP() << "runs on the Xvfb fixture without a window manager only";
  }

  ScriptedWindowManager wm;
};

// What the window manager reports on the way to carrying out a minimise, read before it is
// carried out, is no restore: a state it wrote before the request, and the normal state it
// gives a window it takes on only after the request (shown and minimised at once).
TEST_F(WithScriptedWindowManager, ReportsOnTheWayToAMinimiseAreNoRestore) {
  Painted window(RECT{300, 200, 700, 500}, 0x6A1B9A);
  Painted other(RECT{1000, 200, 1300, 500}, 0x558B2F);
  ShowWindow(other.hwnd, SW_SHOWNORMAL);
  ASSERT_TRUE(wm.takeOn(other.hwnd));
  ShowWindow(window.hwnd, SW_SHOWNORMAL);
  ASSERT_TRUE(wm.takeOn(window.hwnd));
  ASSERT_TRUE(wm.focusReaches(other.hwnd));

  wm.setState(window.hwnd, kNormalState);  // written again before the request
  ShowWindow(window.hwnd, SW_MINIMIZE);
  ASSERT_TRUE(wm.focusReaches(other.hwnd));
  EXPECT_TRUE(IsIconic(window.hwnd));
  ASSERT_TRUE(wm.minimise(window.hwnd));
  // Read before the restore comes: the program looks at the state as it finds it then.
  ASSERT_TRUE(wm.focusReaches(other.hwnd));
  wm.restore(window.hwnd);
  EXPECT_TRUE(Until([&] { return window.commands(SC_RESTORE) == 1; }));
  EXPECT_FALSE(IsIconic(window.hwnd));

  ShowWindow(window.hwnd, SW_HIDE);
  wm.setState(window.hwnd, WithdrawnState);
  ShowWindow(window.hwnd, SW_SHOWNORMAL);
  ShowWindow(window.hwnd, SW_MINIMIZE);
  ASSERT_TRUE(wm.takeOn(window.hwnd));
  ASSERT_TRUE(wm.focusReaches(other.hwnd));
  EXPECT_TRUE(IsIconic(window.hwnd));
  ASSERT_TRUE(wm.minimise(window.hwnd));
  ASSERT_TRUE(wm.focusReaches(other.hwnd));
  EXPECT_TRUE(IsIconic(window.hwnd));
  EXPECT_EQ(window.commands(SC_RESTORE), 1) << "the one from the task bar";
  EXPECT_EQ(window.commands(SC_MINIMIZE), 0);
}

}  // namespace
