/*
 * Sets text with Pango on a per-thread context whose font lookups go through a fontconfig alias
 * loaded once per process. CreateTextLayout is the shared step: it builds a layout from a FontInfo
 * (size clamped, no hyphens, optional underline) and UTF-8 text. MeasureText and LineHeight read
 * that layout's logical pixel extents and release it, while DrawText places it in a rectangle by
 * alignment and paints it clipped. ANSI text goes through TextForPango first, which drops "\r"
 * (and "\n" for a single line) before converting to UTF-8.
 */
#include "platform/skin/SkinText.h"

#include <algorithm>
#include <limits>

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include "platform/os/text/CodePage.h"

namespace platform::skin {
namespace {

// The face every layout names, mapped to the CJK face Debian ships.
constexpr char8_t kFontAliases[] =
    u8R"(<?xml version="1.0"?>
<fontconfig>
  <match target="pattern">
    <test name="family"><string>微软雅黑</string></test>
    <edit name="family" mode="assign" binding="strong"><string>WenQuanYi Micro Hei</string></edit>
  </match>
</fontconfig>
)";

void LoadFontAliases() {
  // A function-local static is initialised once per process, even when several threads make their
  // first Context call at the same time, so the alias is parsed into the current configuration
  // only once. A failed parse is not reported, and faces then resolve without the alias.
  static const bool loaded = [] {
    FcInit();
    return FcConfigParseAndLoadFromMemory(FcConfigGetCurrent(),
                                          reinterpret_cast<const FcChar8*>(kFontAliases),
                                          FcTrue) == FcTrue;
  }();
  (void)loaded;
}

// One context per thread: Pango's objects belong to the thread that made them.
PangoContext* Context() {
  thread_local PangoContext* context = [] {
    // The aliases are loaded before the font map exists, so every lookup through this map already
    // sees them.
    LoadFontAliases();
    PangoFontMap* map = pango_cairo_font_map_new();
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(map), 96.0);
    PangoContext* c = pango_font_map_create_context(map);
    // The context keeps its own reference to the map, so this thread's reference can be dropped
    // here.
    g_object_unref(map);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    pango_cairo_context_set_font_options(c, options);
    cairo_font_options_destroy(options);
    // The resolution is set to 96 on both the map and the context, so absolute sizes and measured
    // extents agree in pixels.
    pango_cairo_context_set_resolution(c, 96.0);
    return c;
  }();
  return context;
}

constexpr int kMaxFontSize = 1024;  // far above any window's words

PangoFontDescription* Describe(const FontInfo& font) {
  PangoFontDescription* d = pango_font_description_new();
  // Pango takes family names in UTF-8, so the ANSI face is converted first.
  pango_font_description_set_family(d, AnsiToUtf8(font.face).c_str());
  // An absolute size makes font.size a pixel size, not points. The clamp keeps it in 1..1024, so 0
  // or -5 draws at 1 pixel and 5000 draws at 1024.
  pango_font_description_set_absolute_size(d, PangoUnits(std::clamp(font.size, 1, kMaxFontSize)));
  pango_font_description_set_weight(d, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(d, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return d;
}

// Lines break at word boundaries, or between characters where a word is wider than the width.
void WrapAt(PangoLayout* layout, int width) {
  // The width is in Pango units, so it goes through PangoUnits and saturates instead of
  // overflowing.
  pango_layout_set_width(layout, PangoUnits(width));
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
}

}  // namespace

int PangoUnits(int pixels) {
  // kLimit is the largest pixel count whose product with PANGO_SCALE still fits in int. Clamping
  // before the multiply saturates the result; with PANGO_SCALE at 1024, 10 pixels give 10240.
  constexpr int kLimit = std::numeric_limits<int>::max() / PANGO_SCALE;
  return std::clamp(pixels, -kLimit, kLimit) * PANGO_SCALE;
}

std::string TextForPango(std::string_view ansi, bool multiline) {
  std::string kept;
  kept.reserve(ansi.size());
  // Bytes are filtered before conversion: for multiline "a\r\nb" becomes "a\nb", and for a single
  // line it becomes "ab".
  for (char c : ansi)
    if (c != '\r' && (multiline || c != '\n')) kept.push_back(c);
  return AnsiToUtf8(kept);
}

PangoLayout* CreateTextLayout(const FontInfo& font, const std::string& utf8) {
  PangoLayout* layout = pango_layout_new(Context());
  PangoFontDescription* description = Describe(font);
  pango_layout_set_font_description(layout, description);
  pango_font_description_free(description);
  PangoAttrList* attributes = pango_attr_list_new();
  // A word broken over two lines gets no hyphen: a path shown must read as it is.
  pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
  if (font.underline)
    pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  // The layout takes its own reference to the list, so the local reference is released right
  // after.
  pango_layout_set_attributes(layout, attributes);
  pango_attr_list_unref(attributes);
  // The length is passed explicitly, so Pango reads exactly utf8.size() bytes.
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  return layout;
}

SIZE MeasureText(const FontInfo& font, std::string_view ansi) {
  // Line breaks are kept, so each "\n" starts a new line, and no width is set, so nothing wraps.
  // The logical rectangle, not the ink one, gives the size, so spaces and line spacing count.
  PangoLayout* layout = CreateTextLayout(font, TextForPango(ansi, true));
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  return SIZE{logical.width, logical.height};
}

SIZE MeasureText(const FontInfo& font, std::string_view ansi, int width) {
  PangoLayout* layout = CreateTextLayout(font, TextForPango(ansi, true));
  // Wrapping at the width before measuring gives the same line breaks DrawText uses for a
  // multiline label of that width.
  WrapAt(layout, width);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  return SIZE{logical.width, logical.height};
}

int LineHeight(const FontInfo& font) {
  // An empty layout still has one line of the font's logical height, so the font is measured
  // without any text.
  PangoLayout* layout = CreateTextLayout(font, "");
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  return logical.height;
}

void SetSourceColor(cairo_t* cr, uint32_t argb) {
  // Each channel is scaled to 0..1. For example, 0x80FF0000 gives red 1.0, green 0, blue 0 and
  // alpha 128/255, about 0.5.
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                        (argb & 0xFF) / 255.0, (argb >> 24) / 255.0);
}

void DrawText(cairo_t* cr, const RECT& rect, const std::string& utf8, const FontInfo& font,
              uint32_t argb, const TextFormat& format) {
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  // Empty text, a rectangle with no area or a fully transparent colour return before any layout is
  // made.
  if (utf8.empty() || width <= 0 || height <= 0 || (argb >> 24) == 0) return;
  PangoLayout* layout = CreateTextLayout(font, utf8);
  // Multiline text wraps at the rectangle's width and lets Pango align each line. Single-line text
  // is never wrapped and is shifted as a whole below.
  if (format.multiline) {
    WrapAt(layout, width);
    pango_layout_set_alignment(layout, format.halign == HAlign::Center  ? PANGO_ALIGN_CENTER
                                       : format.halign == HAlign::Right ? PANGO_ALIGN_RIGHT
                                                                        : PANGO_ALIGN_LEFT);
  }
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  int x = rect.left;
  if (!format.multiline) {
    // For example, width 100 and text 60 wide give x = left + 20. Text wider than the rectangle
    // gives a negative offset, so it spills past the edges and the clip cuts it.
    if (format.halign == HAlign::Center) x += (width - logical.width) / 2;
    if (format.halign == HAlign::Right) x += width - logical.width;
  }
  int y = rect.top;
  // Vertical placement uses the whole layout's height, for one line or many.
  if (format.valign == VAlign::Center) y += (height - logical.height) / 2;
  if (format.valign == VAlign::Bottom) y += height - logical.height;
  // Save and restore keep the clip and the source colour from leaking into later drawing on cr.
  cairo_save(cr);
  cairo_rectangle(cr, rect.left, rect.top, width, height);
  cairo_clip(cr);
  SetSourceColor(cr, argb);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  g_object_unref(layout);
}

}  // namespace platform::skin
