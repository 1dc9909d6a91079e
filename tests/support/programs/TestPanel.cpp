// A desktop panel for the window-manager tests, as small as they need it: a dock along the
// bottom of the screen that reserves its height (the window manager's work area ends above it)
// and hosts the system tray (XEmbed) at its right end. Ended, it takes the tray with it, as a
// panel that crashed: the icons go back to the root window, and the tray's selection is free.
//   test-panel [height]   default 30; prints "ready" once the tray is taken and the panel is
//                         mapped, then "docked <window>" for each icon it embeds
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr long kRequestDock = 0;     // SYSTEM_TRAY_REQUEST_DOCK
constexpr long kEmbeddedNotify = 0;  // XEMBED_EMBEDDED_NOTIFY
constexpr unsigned long kBackground = 0x37474F;

Atom Intern(Display* display, const char* name) { return XInternAtom(display, name, False); }

void SetAtoms(Display* display, Window window, const char* property,
              const std::vector<Atom>& values) {
  XChangeProperty(display, window, Intern(display, property), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(values.data()),
                  static_cast<int>(values.size()));
}

// A dock along the bottom edge with its strut: left, right, top, bottom, then the start and end
// of each edge's part.
Window MakePanel(Display* display, int height) {
  const int screen = DefaultScreen(display);
  const int width = DisplayWidth(display, screen);
  const int top = DisplayHeight(display, screen) - height;
  const Window panel = XCreateSimpleWindow(display, RootWindow(display, screen), 0, top,
                                           static_cast<unsigned>(width),
                                           static_cast<unsigned>(height), 0, 0, kBackground);
  SetAtoms(display, panel, "_NET_WM_WINDOW_TYPE", {Intern(display, "_NET_WM_WINDOW_TYPE_DOCK")});
  const long partial[12] = {0, 0, 0, height, 0, 0, 0, 0, 0, 0, 0, width - 1};
  XChangeProperty(display, panel, Intern(display, "_NET_WM_STRUT_PARTIAL"), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(partial), 12);
  XChangeProperty(display, panel, Intern(display, "_NET_WM_STRUT"), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(partial), 4);
  // Where it asks to be, not where the window manager would place a new window.
  XSizeHints hints{};
  hints.flags = USPosition | PPosition;
  hints.x = 0;
  hints.y = top;
  XSetWMNormalHints(display, panel, &hints);
  XStoreName(display, panel, "test-panel");
  XMapWindow(display, panel);
  return panel;
}

// The tray's selection, announced to the icons that wait for a tray.
bool TakeTray(Display* display, Window panel) {
  const int screen = DefaultScreen(display);
  const Atom selection = Intern(display, ("_NET_SYSTEM_TRAY_S" + std::to_string(screen)).c_str());
  const long horizontal = 0;
  XChangeProperty(display, panel, Intern(display, "_NET_SYSTEM_TRAY_ORIENTATION"), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&horizontal), 1);
  XSetSelectionOwner(display, selection, panel, CurrentTime);
  if (XGetSelectionOwner(display, selection) != panel) return false;
  XEvent manager{};
  manager.xclient.type = ClientMessage;
  manager.xclient.window = RootWindow(display, screen);
  manager.xclient.message_type = Intern(display, "MANAGER");
  manager.xclient.format = 32;
  manager.xclient.data.l[0] = CurrentTime;
  manager.xclient.data.l[1] = static_cast<long>(selection);
  manager.xclient.data.l[2] = static_cast<long>(panel);
  XSendEvent(display, RootWindow(display, screen), False, StructureNotifyMask, &manager);
  return true;
}

// The icon goes into the panel, lined up from its right end, and is told it is embedded. In
// the save-set as GTK's own sockets keep their plugs, it outlives the panel: back on the root
// window, unmapped.
void Embed(Display* display, Window panel, Window icon, int slot, int height) {
  const int size = height - 6;
  XWindowAttributes panelAttributes{};
  XGetWindowAttributes(display, panel, &panelAttributes);
  XSelectInput(display, icon, StructureNotifyMask);
  XFixesChangeSaveSet(display, icon, SetModeInsert, SaveSetRoot, SaveSetUnmap);
  XReparentWindow(display, icon, panel, panelAttributes.width - (slot + 1) * (size + 4), 3);
  XResizeWindow(display, icon, static_cast<unsigned>(size), static_cast<unsigned>(size));
  XMapWindow(display, icon);
  XEvent notify{};
  notify.xclient.type = ClientMessage;
  notify.xclient.window = icon;
  notify.xclient.message_type = Intern(display, "_XEMBED");
  notify.xclient.format = 32;
  notify.xclient.data.l[0] = CurrentTime;
  notify.xclient.data.l[1] = kEmbeddedNotify;
  notify.xclient.data.l[3] = static_cast<long>(panel);
  notify.xclient.data.l[4] = 0;  // protocol version
  XSendEvent(display, icon, False, NoEventMask, &notify);
  XSync(display, False);
  std::printf("docked %lu\n", icon);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int height = argc > 1 ? std::atoi(argv[1]) : 30;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr || height < 12) return 1;
  const Window panel = MakePanel(display, height);
  XSelectInput(display, panel, SubstructureNotifyMask);
  if (!TakeTray(display, panel)) return 1;
  XSync(display, False);
  std::printf("ready\n");
  std::fflush(stdout);

  const Atom opcode = Intern(display, "_NET_SYSTEM_TRAY_OPCODE");
  std::vector<Window> icons;
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == ClientMessage && event.xclient.message_type == opcode &&
        event.xclient.data.l[1] == kRequestDock) {
      const auto icon = static_cast<Window>(event.xclient.data.l[2]);
      Embed(display, panel, icon, static_cast<int>(icons.size()), height);
      icons.push_back(icon);
    } else if (event.type == SelectionClear) {
      return 0;  // another tray took over
    }
  }
}
