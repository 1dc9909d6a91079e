#pragma once
// Our windows as the window manager of the X display keeps them, read back from the X server
// on a connection of the test's own, and the requests a task bar or a pager sends it. Only on
// the X display (the GTK backend started); a window without a native side reads as none.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/window/WinUser.h"

typedef struct _XDisplay Display;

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
  // The atoms of _NET_WM_STATE the window manager keeps ("_NET_WM_STATE_MODAL", ...).
  std::vector<std::string> netWmState(HWND hwnd);
  bool hasNetWmState(HWND hwnd, const std::string& atom);
  // The X window WM_TRANSIENT_FOR names, 0 for none.
  unsigned long transientFor(HWND hwnd);
  // The managed windows bottom to top (_NET_CLIENT_LIST_STACKING).
  std::vector<unsigned long> stacking();

  // What a task bar sends when its entry of the window is clicked: activate it (a minimised
  // window is restored).
  void activateFromTaskbar(HWND hwnd);
  // What a task bar or a key sends to minimise the window (XIconifyWindow).
  void minimiseFromOutside(HWND hwnd);

  // 0xRRGGBB of the screen at the point.
  uint32_t pixel(POINT at);
  // The whole screen as a PNG file; false when it could not be written.
  bool saveScreen(const std::string& path);

 private:
  unsigned long atom(const char* name);
  void sendToRoot(unsigned long window, const char* type, long data0, long data1);

  Display* display_;
};

}  // namespace testing_support
