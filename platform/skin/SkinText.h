#pragma once
// Text with Pango at 96 DPI and scale 1, the same for every backend: a font's size is its
// pixel em size, "微软雅黑" is WenQuanYi Micro Hei through a fontconfig alias the toolkit loads,
// and a "\r" never reaches Pango (it would break the line there).
// Internal to platform/: system code and tools never include it (scripts/check-layers.sh).
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/skin/SkinValues.h"
#include "platform/window/WinUser.h"

typedef struct _cairo cairo_t;
typedef struct _PangoLayout PangoLayout;

namespace platform::skin {

struct FontInfo {
  std::string face = "微软雅黑";  // ANSI, as layouts and code name it
  int size = 12;                  // drawn within 1..1024 pixels
  bool bold = false;
  bool underline = false;
  bool italic = false;
};

struct TextFormat {
  HAlign halign = HAlign::Left;
  VAlign valign = VAlign::Center;
  bool multiline = false;  // breaks at "\n" and wraps at the width
};

// UTF-8 for Pango from ANSI text: "\r" dropped, and "\n" too for a single line.
std::string TextForPango(std::string_view ansi, bool multiline);

// The extent of the text set in one line per "\n", without wrapping.
SIZE MeasureText(const FontInfo& font, std::string_view ansi);
// The extent of the text as a multi-line label of the width sets it: broken at "\n" and wrapped
// at the width by Pango's line breaking (which keeps a closing mark such as "，" off the start
// of a line and never splits a character), so every line it draws lies inside.
SIZE MeasureText(const FontInfo& font, std::string_view ansi, int width);
// The height of one line of the font.
int LineHeight(const FontInfo& font);

// Draws UTF-8 text (from TextForPango) in an ARGB colour, clipped to the rectangle.
void DrawText(cairo_t* cr, const RECT& rect, const std::string& utf8, const FontInfo& font,
              uint32_t argb, const TextFormat& format);

// Pixels in Pango units, saturating.
int PangoUnits(int pixels);

// A layout of UTF-8 text in the font, on the toolkit's context (the caller unrefs it).
PangoLayout* CreateTextLayout(const FontInfo& font, const std::string& utf8);
void SetSourceColor(cairo_t* cr, uint32_t argb);

}  // namespace platform::skin
