#pragma once
// Our windows as the window manager of the X display keeps them, read back from the X server
// on a connection of the test's own, and the requests a task bar or a pager sends it. Only on
// the X display (the GTK backend started); a window without a native side reads as none.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "platform/window/WinUser.h"

typedef struct _XDisplay Display;
typedef struct _cairo_surface cairo_surface_t;

namespace testing_support {

class ManagedDisplay {
 public:
  ManagedDisplay();  // on the display DISPLAY names
  ~ManagedDisplay();
  ManagedDisplay(const ManagedDisplay&) = delete;
  ManagedDisplay& operator=(const ManagedDisplay&) = delete;

  bool open() const { return display_ != nullptr; }

  // ICCCM's WM_STATE: 1 normal, 3 iconic; nothing while the window manager does not manage
  // the window (never mapped, or withdrawn: hidden by us).
  std::optional<long> wmState(HWND hwnd);
  // The same for any X window (one of a toolkit's own dialogs).
  std::optional<long> wmStateOf(unsigned long window);
  // The atoms of _NET_WM_STATE the window manager keeps ("_NET_WM_STATE_MODAL", ...).
  std::vector<std::string> netWmState(HWND hwnd);
  bool hasNetWmState(HWND hwnd, const std::string& atom);
  // The same for any X window.
  std::vector<std::string> netWmStateOf(unsigned long window);
  bool hasNetWmStateOf(unsigned long window, const std::string& atom);
  // The X window WM_TRANSIENT_FOR names, 0 for none.
  unsigned long transientFor(HWND hwnd);
  // The managed windows bottom to top (_NET_CLIENT_LIST_STACKING).
  std::vector<unsigned long> stacking();
  // The window's first icon (_NET_WM_ICON) as an ARGB32 image the caller releases; null
  // without one.
  cairo_surface_t* icon(HWND hwnd);
  // The title task bars show (_NET_WM_NAME, UTF-8); empty without one.
  std::string title(HWND hwnd);

  // What a task bar sends when its entry of the window is clicked: activate it (a minimised
  // window is restored).
  void activateFromTaskbar(HWND hwnd);
  // What a task bar or a key sends to minimise the window (XIconifyWindow).
  void minimiseFromOutside(HWND hwnd);
  // What a task bar, a pager or a key sends to add states to the window (_NET_WM_STATE,
  // "_NET_WM_STATE_FULLSCREEN", ...); the window manager carries requests out in order.
  void askForState(HWND hwnd, const char* state, const char* second = nullptr);
  // The same for any X window, once the backend's requests so far have reached the server.
  void askForStateOf(unsigned long window, const char* state, const char* second = nullptr);
  // The actions the window manager offers for the window (_NET_WM_ALLOWED_ACTIONS).
  std::vector<std::string> allowedActions(HWND hwnd);
  // The minimum and maximum size of the window's WM_NORMAL_HINTS; nothing for a size not set.
  std::optional<SIZE> minimumSize(HWND hwnd);
  std::optional<SIZE> maximumSize(HWND hwnd);

  // A top-level X window's area (inside its frame) in screen coordinates, another program's
  // too; nothing when the server does not answer.
  std::optional<RECT> area(unsigned long window);
  // What the window manager's frame adds on each side (_NET_FRAME_EXTENTS); all 0 without one.
  RECT frameExtents(unsigned long window);
  // The window's area with the frame around it, in screen coordinates: what it covers.
  std::optional<RECT> framedArea(unsigned long window);
  // The work area the window manager keeps (_NET_WORKAREA, the first desktop's).
  std::optional<RECT> workArea();

  // 0xRRGGBB of the screen at the point.
  uint32_t pixel(POINT at);
  // The whole screen as a PNG file; false when it could not be written.
  bool saveScreen(const std::string& path);

 private:
  unsigned long atom(const char* name);
  void sendToRoot(unsigned long window, const char* type, std::initializer_list<long> data);
  std::optional<SIZE> normalHintsSize(HWND hwnd, bool maximum);

  Display* display_;
};

}  // namespace testing_support
