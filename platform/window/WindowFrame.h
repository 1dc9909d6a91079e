#pragma once
// A native window's frame: the ARGB32 picture its WM_PAINT handling draws into, which a
// display backend puts on the screen. Without a display it is where tests look.
// Internal to platform/: system code and tools never include it (scripts/check-layers.sh).
#include <string>

#include "platform/window/WinUser.h"

typedef struct _cairo_surface cairo_surface_t;

namespace platform::window {

// Repaints the whole window now, shown or not; false for a window without a native side.
bool RenderWindow(HWND hwnd);
// The frame as last painted (a new reference for the caller to release), or null.
cairo_surface_t* WindowFrame(HWND hwnd);
// Renders the window and writes its frame as a PNG file.
bool SaveWindowScreenshot(HWND hwnd, const std::string& path);

}  // namespace platform::window
