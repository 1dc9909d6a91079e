// Saves what the X display that DISPLAY names shows, the whole screen, as a PNG file.
#include <X11/Xlib.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  // Only the lone argument "--help" prints the usage to stdout with status 0; any other argument
  // count prints it to stderr with status 1.
  if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
    std::fputs(
        "Usage: screen-shot FILE.png\nSaves the screen of the X display that DISPLAY "
        "names. Exit status 0 when saved, 1 otherwise.\n",
        argc == 2 ? stdout : stderr);
    return argc == 2 ? 0 : 1;
  }
  // A null name makes Xlib take the display from the DISPLAY environment variable.
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("screen-shot: no X display (set DISPLAY)\n", stderr);
    return 1;
  }
  const int screen = DefaultScreen(display);
  cairo_surface_t* root = cairo_xlib_surface_create(
      display, RootWindow(display, screen), DefaultVisual(display, screen),
      DisplayWidth(display, screen), DisplayHeight(display, screen));
  // The status is kept so that the surface and the display are released on both outcomes before it
  // is reported.
  const cairo_status_t status = cairo_surface_write_to_png(root, argv[1]);
  cairo_surface_destroy(root);
  XCloseDisplay(display);
  if (status != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "screen-shot: %s: %s\n", argv[1], cairo_status_to_string(status));
    return 1;
  }
  return 0;
}
