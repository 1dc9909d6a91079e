#pragma once
// Drawing of the toolkit's backgrounds and pictures with cairo, the same for every backend.
// Internal to platform/: system code and tools never include it (scripts/check-layers.sh).
#include <cstdint>
#include <string_view>

#include "platform/window/WinUser.h"

typedef struct _cairo cairo_t;

namespace platform::skin {

class SkinPackage;

// Fills the rectangle with an ARGB colour (alpha 0 draws nothing).
void DrawColor(cairo_t* cr, const RECT& rect, uint32_t argb);
// Draws an image descriptor into the rectangle: stretched, unless a source part, nine-part
// corners or tiling say otherwise. A name missing from the package draws nothing.
void DrawImage(cairo_t* cr, const SkinPackage* package, std::string_view descriptor,
               const RECT& rect);

}  // namespace platform::skin
