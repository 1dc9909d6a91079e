// Draws a program's skin images at build time: every picture is one row of a table (name,
// size, kind of picture, colours, words), drawn with cairo and words set in WenQuanYi Micro
// Hei. Writes the package's PNGs into one folder with "files.txt" listing them, and the
// program's other picture resources (window icon, game logo) into another.
//
//   skinart <program> <package folder> <resource folder>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr const char* kFace = "WenQuanYi Micro Hei";

// The palette: night blue panels, gold accents, pale words.
constexpr uint32_t kPanelTop = 0xFF1C2A3C;
// Each colour packs alpha in the top byte, then red, green and blue, which is the order Source and
// Gradient unpack, so 0xFF at the top means opaque.
constexpr uint32_t kPanelBottom = 0xFF0C131D;
constexpr uint32_t kBand = 0xFF0A1018;
constexpr uint32_t kGold = 0xFFE8B04A;
constexpr uint32_t kGoldDeep = 0xFFB9782A;
constexpr uint32_t kWords = 0xFFE6EDF5;
constexpr uint32_t kMuted = 0xFF8FA3BF;
constexpr uint32_t kBlue = 0xFF2F6FD6;
constexpr uint32_t kBlueDeep = 0xFF1D4A9A;
constexpr uint32_t kGrey = 0xFF5A6472;
constexpr uint32_t kGreyDeep = 0xFF3A424E;
constexpr uint32_t kRed = 0xFFC8423A;
// Menus carry their words in brown (0xFF874900), so they are drawn on parchment: 5.9:1 and,
// hovered, 4.8:1 against the words.
constexpr uint32_t kParchment = 0xFFF6EBCF;
constexpr uint32_t kParchmentHover = 0xFFEBD49A;

// Draw switches on this with one case per value, and each Art row names the kind it is drawn as.
enum class Kind {
  Panel,   // a window background: rounded, gradient, darker title and foot bands
  Scene,   // a splash picture: sky, hills and a moon
  Bubble,  // a rounded box with a tail below, words inside
  Button,  // a rounded gradient button with words
  Glyph,   // a small square button with a drawn symbol
  Check,   // a check box, empty or ticked
  Radio,   // a round choice, empty or chosen
  Track,   // the empty part of a progress bar
  Fill,    // the filled part of a progress bar
  Glow,    // the light at the head of a progress bar
  Words,   // words on a transparent ground
  Tab,     // a page tab, plain or chosen
  Combo,   // a closed drop-down box with its arrow
  Marker,  // a round marker on the progress bar with one character
  Menu,    // a menu item's background
  Icon,    // the program's emblem
  Pulse,   // a ring around a check box, one frame of its pulse
};

enum class Symbol { None, Close, Minimize, Menu, Pause, Resume, Music, MusicOff };

// Every table row is brace-initialised by position, so the field order (name, width, height, kind,
// fill, ink, words, size, symbol, variant) is part of each row's meaning; moving a field shifts
// every row's values.
struct Art {
  std::string name;
  int width;
  int height;
  Kind kind;
  uint32_t fill = kBlue;
  uint32_t ink = kWords;
  std::string words;  // UTF-8
  int size = 14;      // pixel size of the words
  Symbol symbol = Symbol::None;
  // Read per kind: Panel packs the title band height in the low 16 bits and the foot's above them;
  // Scene moves the moon and hills; Bubble is the tail height; Button is the count of busy dots;
  // Check, Radio and Tab treat non-zero as chosen; Menu bits 1 and 2 add top and bottom edges;
  // Pulse is the frame 0..9.
  int variant = 0;  // a kind's own detail: band heights, a chosen state, a frame
};

// Scales each 8-bit channel to cairo's 0..1 range; 0x80E8B04A, the Panel outline colour, gives
// alpha 128/255 ≈ 0.50 and red 232/255 ≈ 0.91.
void Source(cairo_t* cr, uint32_t argb) {
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                        (argb & 0xFF) / 255.0, (argb >> 24) / 255.0);
}

// Adds amount to red, green and blue, clamps each to 0..255 and keeps alpha, so a negative amount
// darkens. The border of a kBlue button, Lighter(0xFF2F6FD6, 60), turns 47, 111, 214 into 107, 171
// and a clamped 255, giving 0xFF6BABFF.
uint32_t Lighter(uint32_t argb, int amount) {
  auto channel = [&](int shift) {
    const int v = static_cast<int>((argb >> shift) & 0xFF) + amount;
    return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v) << shift;
  };
  return (argb & 0xFF000000) | channel(16) | channel(8) | channel(0);
}

// Adds a closed rounded-rectangle sub-path running clockwise from the top-right corner. Starting a
// new sub-path keeps the first arc from joining an earlier current point, and it lets Bubble add
// its tail as a second sub-path. The radius must not exceed half of w or h, which is why Bubble
// and Button cap it at half the height.
void Rounded(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// Sets a vertical linear gradient with the top colour at y0 and the bottom colour at y1, unpacked
// as in Source; the pattern can be released at once because the context holds its own reference
// after cairo_set_source.
void Gradient(cairo_t* cr, double y0, double y1, uint32_t top, uint32_t bottom) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
  for (auto [at, c] : {std::pair{0.0, top}, std::pair{1.0, bottom}}) {
    cairo_pattern_add_color_stop_rgba(p, at, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                                      (c & 0xFF) / 255.0, (c >> 24) / 255.0);
  }
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
}

// Words centred on (cx, cy).
void Say(cairo_t* cr, const std::string& words, double cx, double cy, int size, uint32_t ink,
         bool bold = false) {
  // Empty words draw nothing, so rows such as tip_bk.png and the common_btn_text buttons come out
  // with no text.
  if (words.empty()) return;
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, kFace);
  // An absolute size is in device pixels scaled by PANGO_SCALE, so size 14 gives 14-pixel text.
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_layout_set_font_description(layout, font);
  // The layout keeps its own copy of the description, so the description can be freed before the
  // text is set.
  pango_font_description_free(font);
  pango_layout_set_text(layout, words.c_str(), -1);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  Source(cr, ink);
  // Rounding puts the layout's corner on a whole pixel: in a 99-wide button cx is 49.5, and words
  // 28 pixels wide start at round(35.5) = 36.
  cairo_move_to(cr, std::round(cx - logical.width / 2.0), std::round(cy - logical.height / 2.0));
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

void DrawSymbol(cairo_t* cr, Symbol symbol, double w, double h, uint32_t ink) {
  const double cx = w / 2;
  const double cy = h / 2;
  // s is 22% of the shorter side, so in a 30-pixel glyph s = 6.6 and each symbol spans about 13
  // pixels around the centre; in the 16-pixel close glyph s is 3.52.
  const double s = std::min(w, h) * 0.22;
  Source(cr, ink);
  cairo_set_line_width(cr, 2);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  switch (symbol) {
    case Symbol::Close:
      cairo_move_to(cr, cx - s, cy - s);
      cairo_line_to(cr, cx + s, cy + s);
      cairo_move_to(cr, cx + s, cy - s);
      cairo_line_to(cr, cx - s, cy + s);
      cairo_stroke(cr);
      break;
    case Symbol::Minimize:
      cairo_move_to(cr, cx - s, cy + s / 2);
      cairo_line_to(cr, cx + s, cy + s / 2);
      cairo_stroke(cr);
      break;
    case Symbol::Menu:
      for (int i = -1; i <= 1; ++i) {
        cairo_move_to(cr, cx - s, cy + i * s * 0.8);
        cairo_line_to(cr, cx + s, cy + i * s * 0.8);
      }
      cairo_stroke(cr);
      break;
    case Symbol::Pause:
      cairo_rectangle(cr, cx - s, cy - s, s * 0.7, 2 * s);
      cairo_rectangle(cr, cx + s * 0.3, cy - s, s * 0.7, 2 * s);
      cairo_fill(cr);
      break;
    case Symbol::Resume:
      cairo_move_to(cr, cx - s * 0.7, cy - s);
      cairo_line_to(cr, cx + s, cy);
      cairo_line_to(cr, cx - s * 0.7, cy + s);
      cairo_close_path(cr);
      cairo_fill(cr);
      break;
    case Symbol::Music:
    case Symbol::MusicOff:
      cairo_arc(cr, cx - s * 0.4, cy + s * 0.7, s * 0.45, 0, 2 * M_PI);
      cairo_fill(cr);
      cairo_move_to(cr, cx + s * 0.05, cy + s * 0.7);
      cairo_line_to(cr, cx + s * 0.05, cy - s);
      cairo_line_to(cr, cx + s * 0.8, cy - s * 0.6);
      cairo_stroke(cr);
      if (symbol == Symbol::MusicOff) {
        Source(cr, kRed);
        cairo_move_to(cr, cx - s, cy - s);
        cairo_line_to(cr, cx + s, cy + s);
        cairo_stroke(cr);
      }
      break;
    case Symbol::None:
      break;
  }
}

// The light at a progress bar's head, which lies 7 pixels from the picture's right edge (where
// the fill ends): a long tail along the bar and a short lead, from warm white to gold, fading
// to nothing before every edge so that no box shows around it.
void Glow(cairo_t* cr, int width, int height) {
  // Glow writes pixels directly rather than through cairo drawing calls, so the target must be an
  // image surface, as Write makes; flushing first ensures pending drawing has reached memory.
  cairo_surface_t* target = cairo_get_target(cr);
  cairo_surface_flush(target);
  unsigned char* data = cairo_image_surface_get_data(target);
  const int stride = cairo_image_surface_get_stride(target);
  const double headX = width - 7.0;
  const double midY = height / 2.0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Pixel centres on the border lie on or outside the ellipse: d >= 1 there.
      const double dx = x + 0.5 - headX;
      // Distance is normalised separately on each side of the head. For width 57 the head is at
      // 50, so the left side (the long tail) divides by 49.5 and the right side by 6.5. Pixel 0's
      // centre at 0.5 then gives u = −1, and pixel 56's centre at 56.5 gives u = 1.
      const double u = dx / (dx < 0 ? headX - 0.5 : width - 0.5 - headX);
      const double v = (y + 0.5 - midY) / (midY - 0.5);
      const double d = std::sqrt(u * u + v * v);
      // Alpha falls as (1 − d²)² from 0.95 at the head; at d = 0.5 it is 0.95 × 0.5625 ≈ 0.53, and
      // beyond the ellipse it is 0.
      const double alpha = d >= 1 ? 0 : 0.95 * (1 - d * d) * (1 - d * d);
      // The colour runs from (1, 0.95, 0.8) at the head to (0.91, 0.69, 0.29) at d = 1, the same
      // fractions as kGold.
      const double r = 1 - 0.09 * d;
      const double g = 0.95 - 0.26 * d;
      const double b = 0.8 - 0.51 * d;
      const auto byte = [alpha](double c) {
        return static_cast<uint32_t>(std::lround(c * alpha * 255));
      };
      // Alpha sits in the top byte and each colour channel is multiplied by alpha, since
      // CAIRO_FORMAT_ARGB32 holds premultiplied colour in native-endian 32-bit words; memcpy of
      // the whole word stores it in that order.
      const uint32_t pixel = byte(1) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
      std::memcpy(data + y * stride + x * 4, &pixel, sizeof pixel);
    }
  }
  cairo_surface_mark_dirty(target);
}

void Draw(cairo_t* cr, const Art& a) {
  const double w = a.width;
  const double h = a.height;
  switch (a.kind) {
    case Kind::Panel: {
      Rounded(cr, 0.5, 0.5, w - 1, h - 1, 10);
      Gradient(cr, 0, h, kPanelTop, kPanelBottom);
      cairo_fill_preserve(cr);
      cairo_save(cr);
      cairo_clip_preserve(cr);
      Source(cr, kBand);
      // The low 16 bits give the title band's height and the bits above give the foot's; for
      // main_bk.png, 54 | 128 << 16 on a 602-high panel covers rows 0..53 and 474..601.
      cairo_rectangle(cr, 0, 0, w, a.variant & 0xFFFF);
      cairo_rectangle(cr, 0, h - (a.variant >> 16), w, a.variant >> 16);
      cairo_fill(cr);
      cairo_restore(cr);
      Source(cr, 0x80E8B04A);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
      Say(cr, a.words, w / 2, 20, a.size, kMuted);
      break;
    }
    case Kind::Scene: {
      Gradient(cr, 0, h, a.fill, kPanelBottom);
      cairo_paint(cr);
      Source(cr, 0xFFF4E7C0);
      // variant 0 puts the moon at three quarters of the width and any other value at one quarter;
      // its radius is a fixed 26 pixels at 22% of the height.
      cairo_arc(cr, w * (a.variant ? 0.25 : 0.75), h * 0.22, 26, 0, 2 * M_PI);
      cairo_fill(cr);
      for (int layer = 0; layer < 3; ++layer) {
        // Each layer is 14 per channel lighter than the one before, up to 0xFF2C3642 for layer 2.
        // Each is drawn after the one before and lower down, with baselines at 0.55, 0.65 and 0.75
        // of the height.
        Source(cr, Lighter(0xFF101A26, layer * 14));
        cairo_move_to(cr, 0, h);
        // Samples every 20 pixels up to and including the width, so a 540-wide scene ends on x =
        // 540; other widths end on the last multiple of 20, and the line to (w, h) finishes the
        // edge.
        for (int x = 0; x <= a.width; x += 20) {
          // x / w · π · (2 + layer) gives (2 + layer) / 2 full sine waves across the picture, and
          // layer and variant shift each layer's phase by whole radians.
          const double phase = x / w * M_PI * (2 + layer) + layer + a.variant;
          cairo_line_to(cr, x, h * (0.55 + 0.1 * layer) + 30 * std::sin(phase));
        }
        cairo_line_to(cr, w, h);
        cairo_close_path(cr);
        cairo_fill(cr);
      }
      Say(cr, a.words, w / 2, h * 0.42, a.size, 0xD0E6EDF5, true);
      break;
    }
    case Kind::Bubble: {
      const double tail = a.variant;
      // The box takes all but the tail's height, and the 0.5 inset keeps its 1-pixel outline
      // inside the picture; for desktop_bk.png, 109 high with tail 14, the box is 94 high with
      // radius min(10, 47.5) = 10.
      Rounded(cr, 0.5, 0.5, w - 1, h - 1 - tail, std::min(10.0, (h - tail) / 2));
      if (tail > 0) {
        // The tail is a triangle 2 × tail wide whose base lies on the box's bottom edge and whose
        // tip reaches the last row; for width 241 the base runs from x = 106.5 to 134.5 and the
        // tip is at 120.5.
        cairo_move_to(cr, w / 2 - tail, h - 1 - tail);
        cairo_line_to(cr, w / 2, h - 1);
        cairo_line_to(cr, w / 2 + tail, h - 1 - tail);
        cairo_close_path(cr);
      }
      Source(cr, a.fill);
      cairo_fill_preserve(cr);
      Source(cr, kGold);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
      Say(cr, a.words, w / 2, (h - tail) / 2, a.size, a.ink);
      break;
    }
    case Kind::Button: {
      // The radius is capped at half the height, so buttons lower than 12 pixels get fully round
      // ends.
      Rounded(cr, 0.5, 0.5, w - 1, h - 1, std::min(6.0, h / 2));
      Gradient(cr, 0, h, Lighter(a.fill, 30), a.fill);
      cairo_fill_preserve(cr);
      Source(cr, Lighter(a.fill, 60));
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
      std::string words = a.words;
      // Busy frames 0..3 append 0 to 3 dots, so the four pictures of one busy button differ only
      // in their trailing dots.
      for (int dot = 0; dot < a.variant; ++dot) words += "\xC2\xB7";  // busy frames: "·"
      // Words go bold only at 40 pixels or more, so the 52-high main-window buttons are bold and
      // the 39-high uninstaller buttons are not.
      Say(cr, words, w / 2, h / 2, a.size, a.ink, h >= 40);
      break;
    }
    case Kind::Glyph:
      // Only a fill with non-zero alpha draws a backing: hover rows use 0x40FFFFFF, a faint white
      // square, while normal rows pass 0 and show the symbol alone.
      if (a.fill >> 24) {
        Rounded(cr, 1, 1, w - 2, h - 2, 4);
        Source(cr, a.fill);
        cairo_fill(cr);
      }
      DrawSymbol(cr, a.symbol, w, h, a.ink);
      break;
    case Kind::Check:
    case Kind::Radio: {
      if (a.kind == Kind::Check) {
        Rounded(cr, 1.5, 1.5, w - 3, h - 3, 2);
      } else {
        cairo_arc(cr, w / 2, h / 2, w / 2 - 1.5, 0, 2 * M_PI);
      }
      Source(cr, 0xFF0E1620);
      cairo_fill_preserve(cr);
      Source(cr, kGold);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
      // variant 0 is the empty state; the tick or dot below reuses the kGold source still set from
      // the outline, ignoring the row's ink.
      if (a.variant == 0) break;
      if (a.kind == Kind::Check) {
        // In a 16-pixel box the tick runs through (4, 8), (7.2, 11.2) and (12.48, 4.8); the radio
        // dot has radius w / 4 = 4.
        cairo_move_to(cr, w * 0.25, h * 0.5);
        cairo_line_to(cr, w * 0.45, h * 0.7);
        cairo_line_to(cr, w * 0.78, h * 0.3);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
      } else {
        cairo_arc(cr, w / 2, h / 2, w / 4, 0, 2 * M_PI);
        cairo_fill(cr);
      }
      break;
    }
    case Kind::Track:
      // The 0.5 inset keeps the 1-pixel outline inside the picture, and a radius of h/2 − 0.5 on
      // the inset box makes each end a half circle: 5 for the 11-high tracks.
      Rounded(cr, 0.5, 0.5, w - 1, h - 1, h / 2 - 0.5);
      Source(cr, 0xFF060A10);
      cairo_fill_preserve(cr);
      Source(cr, 0x60E8B04A);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
      break;
    case Kind::Fill:
      Rounded(cr, 0, 0, w, h, h / 2);
      Gradient(cr, 0, h, kGold, kGoldDeep);
      cairo_fill(cr);
      break;
    case Kind::Glow:
      Glow(cr, a.width, a.height);
      break;
    case Kind::Words:
      Say(cr, a.words, w / 2, h / 2, a.size, a.ink, true);
      break;
    case Kind::Tab:
      cairo_rectangle(cr, 0, 0, w, h);
      // A non-zero variant is the chosen tab, which gets a lighter ground, a 2-pixel gold line
      // along the bottom and gold words instead of kMuted.
      Source(cr, a.variant ? 0xFF24384F : 0xFF111B27);
      cairo_fill(cr);
      if (a.variant) {
        Source(cr, kGold);
        cairo_rectangle(cr, 0, h - 2, w, 2);
        cairo_fill(cr);
      }
      Say(cr, a.words, w / 2, h / 2, a.size, a.variant ? kGold : kMuted);
      break;
    case Kind::Combo:
      Rounded(cr, 0.5, 0.5, w - 1, h - 1, 3);
      Source(cr, a.fill);
      cairo_fill_preserve(cr);
      Source(cr, a.ink);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
      cairo_move_to(cr, w - 18, h / 2 - 3);
      cairo_line_to(cr, w - 12, h / 2 + 3);
      cairo_line_to(cr, w - 6, h / 2 - 3);
      cairo_close_path(cr);
      cairo_fill(cr);
      break;
    case Kind::Marker:
      cairo_arc(cr, w / 2, h / 2, w / 2 - 1, 0, 2 * M_PI);
      Source(cr, a.fill);
      cairo_fill_preserve(cr);
      Source(cr, kWords);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
      Say(cr, a.words, w / 2, h / 2, a.size, a.ink, true);
      break;
    case Kind::Menu:
      cairo_rectangle(cr, 0, 0, w, h);
      Source(cr, a.fill);
      cairo_fill(cr);
      Source(cr, kGoldDeep);
      // Bit 1 adds a top edge and bit 2 a bottom edge, and the side edges are always drawn, so top
      // (1), middle (0) and bottom (2) pieces placed in that order show one closed border, and the
      // hover piece (3) has all four edges.
      if (a.variant & 1) cairo_rectangle(cr, 0, 0, w, 1);
      if (a.variant & 2) cairo_rectangle(cr, 0, h - 1, w, 1);
      cairo_rectangle(cr, 0, 0, 1, h);
      cairo_rectangle(cr, w - 1, 0, 1, h);
      cairo_fill(cr);
      break;
    case Kind::Icon:
      Rounded(cr, 2, 2, w - 4, h - 4, w / 5);
      Gradient(cr, 0, h, kBlue, kBlueDeep);
      cairo_fill_preserve(cr);
      Source(cr, kGold);
      cairo_set_line_width(cr, 2);
      cairo_stroke(cr);
      Say(cr, a.words, w / 2, h / 2, a.size, kGold, true);
      break;
    case Kind::Pulse: {
      // Frames 0..9 swell from the box's edge to the picture's and fade out.
      const double t = a.variant / 9.0;
      // t runs 0..1 over frames 0..9; in a 30-pixel picture the radius grows from 8 to 8 + 15 − 9
      // = 14 while alpha drops from 1 to 0.2, in kGold's fractions.
      cairo_arc(cr, w / 2, h / 2, 8 + t * (w / 2 - 9), 0, 2 * M_PI);
      cairo_set_source_rgba(cr, 0.91, 0.69, 0.29, 1 - 0.8 * t);
      cairo_set_line_width(cr, 2);
      cairo_stroke(cr);
      break;
    }
  }
}

// A button family: one picture per state, the words dimmed on the hover-less states.
void Family(std::vector<Art>* out, const std::string& stem, int w, int h, const std::string& words,
            uint32_t fill, std::initializer_list<const char*> states, int size = 14) {
  for (const char* state : states) {
    const std::string s = state;
    // "hover" lightens the fill by 28, "disable" swaps in kGrey with kMuted words, and any other
    // state keeps the fill; for kBlue, hover is 0xFF4B8BF2.
    const uint32_t f = s == "hover" ? Lighter(fill, 28) : s == "disable" ? kGrey : fill;
    out->push_back({stem + "_" + s + ".png", w, h, Kind::Button, f,
                    s == "disable" ? kMuted : kWords, words, size});
  }
}

void Glyphs(std::vector<Art>* out, const std::string& stem, int size, Symbol symbol) {
  // Normal glyphs have no backing (fill 0) and kMuted ink; hover adds the translucent white
  // backing and kWords ink.
  out->push_back({stem + "_normal.png", size, size, Kind::Glyph, 0, kMuted, "", 0, symbol});
  out->push_back({stem + "_hover.png", size, size, Kind::Glyph, 0x40FFFFFF, kWords, "", 0, symbol});
}

std::vector<Art> PlaygatePackage() {
  std::vector<Art> a;
  // Window backgrounds: variant holds the title band height and, above 16 bits, the foot's.
  a.push_back({"main_bk.png", 1075, 602, Kind::Panel, 0, 0, "", 12, Symbol::None, 54 | 128 << 16});
  a.push_back({"message_bk.png", 373, 249, Kind::Panel, 0, 0, "", 12, Symbol::None, 46 | 63 << 16});
  a.push_back({"notify_bk.png", 329, 170, Kind::Panel, 0, 0, "", 12, Symbol::None, 0 | 60 << 16});
  a.push_back(
      {"feedback_bk.png", 462, 404, Kind::Panel, 0, 0, "", 12, Symbol::None, 48 | 70 << 16});
  a.push_back({"setup_bk.png", 462, 404, Kind::Panel, 0, 0, "", 12, Symbol::None, 48 | 70 << 16});
  // The two splash scenes differ in sky colour and in variant, which moves the moon and the hills.
  a.push_back({"splash_bk1.png", 540, 400, Kind::Scene, 0xFF2B4A6F, 0, "", 30, Symbol::None, 0});
  a.push_back({"splash_bk2.png", 540, 400, Kind::Scene, 0xFF4A3560, 0, "", 30, Symbol::None, 1});
  a.push_back({"desktop_bk.png", 241, 109, Kind::Bubble, 0xF0142030, kWords,
               "\u53cc\u51fb\u684c\u9762\u56fe\u6807\uff0c\u5f00\u59cb\u6e38\u620f", 14,
               Symbol::None, 14});
  a.push_back({"tip_bk.png", 40, 36, Kind::Bubble, 0xF0142030, kWords, "", 12, Symbol::None, 0});
  a.push_back({"main_music_tip.png", 180, 40, Kind::Bubble, 0xF0142030, kWords,
               "\u70b9\u51fb\u5f00\u542f\u80cc\u666f\u97f3\u4e50", 12, Symbol::None, 8});
  a.push_back({"main_experience_tip.png", 122, 24, Kind::Bubble, 0xF02F6FD6, kWords,
               "\u4f53\u9a8c\u7248\u5df2\u5c31\u7eea", 12, Symbol::None, 0});
  // Menus.
  a.push_back({"menu_bk_top.png", 109, 26, Kind::Menu, kParchment, 0, "", 0, Symbol::None, 1});
  a.push_back({"menu_bk_mid.png", 109, 26, Kind::Menu, kParchment, 0, "", 0, Symbol::None, 0});
  a.push_back({"menu_bk_bottom.png", 109, 26, Kind::Menu, kParchment, 0, "", 0, Symbol::None, 2});
  a.push_back(
      {"menu_bk_hover.png", 109, 26, Kind::Menu, kParchmentHover, 0, "", 0, Symbol::None, 3});
  // Shared pieces.
  a.push_back({"common_logo.png", 120, 40, Kind::Words, 0, kGold, "Morvane", 24});
  a.push_back({"common_title.png", 120, 30, Kind::Words, 0, kWords, "\u63d0\u793a", 15});
  Glyphs(&a, "common_btn_close", 30, Symbol::Close);
  Glyphs(&a, "common_btn_min", 30, Symbol::Minimize);
  for (const char* kind : {"check", "radio"}) {
    const Kind k = std::string(kind) == "check" ? Kind::Check : Kind::Radio;
    // The normal row stops after kind, so variant 0 draws an empty box; the selected row sets
    // variant 1.
    a.push_back({std::string("common_") + kind + "_normal.png", 16, 16, k});
    a.push_back({std::string("common_") + kind + "_selected.png", 16, 16, k, kBlue, kGold, "", 0,
                 Symbol::None, 1});
  }
  const struct {
    const char* stem;
    const char* words;
    uint32_t fill;
  } boxButtons[] = {
      {"ok", "\u786e\u5b9a", kBlue},
      {"cancel", "\u53d6\u6d88", kGrey},
      {"text", "", kBlue},
      {"restart", "\u91cd\u65b0\u542f\u52a8", kBlue},
      {"retry", "\u91cd\u8bd5", kBlue},
      {"see", "\u67e5\u770b", kBlue},
      {"update", "\u7acb\u5373\u66f4\u65b0", kBlue},
      {"update_delay", "\u7a0d\u540e\u66f4\u65b0", kGrey},
      {"enter_game", "\u8fdb\u5165\u6e38\u620f", kGoldDeep},
  };
  // Each entry yields a normal and a hover picture at 99×32; the "text" entry has no words, so its
  // buttons are blank.
  for (const auto& b : boxButtons)
    Family(&a, std::string("common_btn_") + b.stem, 99, 32, b.words, b.fill, {"normal", "hover"});
  // The main window.
  Family(&a, "main_btn_start", 190, 52, "\u5f00\u59cb\u6e38\u620f", kGoldDeep, {"normal", "hover"},
         20);
  Family(&a, "main_btn_download", 190, 52, "\u4e0b\u8f7d\u6e38\u620f", kBlue, {"normal", "hover"},
         20);
  Family(&a, "main_btn_update", 190, 52, "\u66f4\u65b0\u6e38\u620f", kBlue, {"normal", "hover"},
         20);
  Family(&a, "main_btn_experience_operate", 190, 52, "\u8fdb\u5165\u4f53\u9a8c", kGoldDeep,
         {"normal", "hover"}, 20);
  const struct {
    const char* stem;
    const char* words;
  } busy[] = {{"checking", "\u68c0\u67e5\u4e2d"},
              {"downloading", "\u4e0b\u8f7d\u4e2d"},
              {"updating", "\u66f4\u65b0\u4e2d"},
              {"repairing", "\u4fee\u590d\u4e2d"}};
  // Four frames per busy state, named _disable0 to _disable3, with variant = frame giving 0 to 3
  // trailing dots: sixteen rows in all.
  for (const auto& b : busy) {
    for (int frame = 0; frame < 4; ++frame) {
      a.push_back({std::string("main_btn_") + b.stem + "_disable" + std::to_string(frame) + ".png",
                   190, 52, Kind::Button, kGreyDeep, kMuted, b.words, 20, Symbol::None, frame});
    }
  }
  Glyphs(&a, "main_btn_pause", 28, Symbol::Pause);
  Glyphs(&a, "main_btn_resume", 28, Symbol::Resume);
  Glyphs(&a, "main_btn_muisc", 30, Symbol::Music);  // the name the code sets, spelt so
  Glyphs(&a, "main_btn_music_close", 30, Symbol::MusicOff);
  Glyphs(&a, "main_btn_menu", 30, Symbol::Menu);
  a.push_back({"main_progress_bk.png", 580, 11, Kind::Track});
  a.push_back({"main_progress_fg.png", 580, 11, Kind::Fill});
  a.push_back({"main_progress_light.png", 57, 17, Kind::Glow});
  for (int digit = 0; digit <= 9; ++digit) {
    a.push_back({"main_progress_num" + std::to_string(digit) + ".png", 9, 14, Kind::Words, 0, kGold,
                 std::to_string(digit), 13});
  }
  a.push_back({"main_progress_dot.png", 9, 14, Kind::Words, 0, kGold, ".", 13});
  const struct {
    const char* stem;
    const char* words;
  } markers[] = {{"experience", "\u4f53"}, {"perfect", "\u5168"}};
  // Two markers, each in normal, hover and disable at 24×24 with one character; hover is lightened
  // kBlue and disable is kGrey.
  for (const auto& m : markers) {
    for (const char* state : {"normal", "hover", "disable"}) {
      const std::string s = state;
      a.push_back({std::string("main_btn_") + m.stem + "_" + s + ".png", 24, 24, Kind::Marker,
                   s == "hover"     ? Lighter(kBlue, 28)
                   : s == "disable" ? kGrey
                                    : kBlue,
                   kWords, m.words, 12});
    }
  }
  // The splash.
  a.push_back({"splash_progress_bk.png", 480, 18, Kind::Track});
  a.push_back({"splash_progress_fg.png", 452, 11, Kind::Fill});
  a.push_back({"splash_progress_light.png", 57, 27, Kind::Glow});
  // Settings and feedback.
  const struct {
    const char* stem;
    const char* words;
  } tabs[] = {{"start", "\u542f\u52a8\u8bbe\u7f6e"},
              {"down", "\u4e0b\u8f7d\u8bbe\u7f6e"},
              {"game", "\u6e38\u620f\u8bbe\u7f6e"}};
  // Each tab gets a normal row (variant 0) and a selected row (variant 1) at 100×22.
  for (const auto& t : tabs) {
    a.push_back({std::string("setup_tab_") + t.stem + "_normal.png", 100, 22, Kind::Tab, 0, 0,
                 t.words, 13});
    a.push_back({std::string("setup_tab_") + t.stem + "_selected.png", 100, 22, Kind::Tab, 0, 0,
                 t.words, 13, Symbol::None, 1});
  }
  Family(&a, "setup_btn_ok", 100, 32, "\u786e\u5b9a", kBlue, {"normal", "hover"});
  Family(&a, "setup_btn_cancel", 100, 32, "\u53d6\u6d88", kGrey, {"normal", "hover"});
  Family(&a, "setup_btn_default", 100, 32, "\u6062\u590d\u9ed8\u8ba4", kGrey, {"normal", "hover"});
  Family(&a, "setup_btn_browse", 80, 26, "\u6d4f\u89c8", kBlue, {"normal", "hover"}, 13);
  a.push_back({"setup_combo_normal.png", 150, 26, Kind::Combo, 0xFF0E1620, kGold});
  a.push_back({"setup_combo_disable.png", 150, 26, Kind::Combo, 0xFF1A2028, kGrey});
  Family(&a, "feedback_btn_submit", 100, 36, "\u63d0\u4ea4", kBlue, {"normal", "hover"}, 15);
  return a;
}

// The launcher's other picture resources: the window and tray icon, the game logo.
std::vector<Art> PlaygateResources() {
  // Named 128 but drawn at 48×48; the icon's letter and the 720×404 logo are both set in gold.
  return {{"icon128.png", 48, 48, Kind::Icon, 0, 0, "M", 30},
          {"logo141.png", 720, 404, Kind::Words, 0, kGold, "MORVANE", 120}};
}

// The installer's package: its own pictures beside the pieces it shares with the launcher's
// message box.
std::vector<Art> OutfitterPackage() {
  std::vector<Art> a;
  a.push_back({"install_back1.png", 540, 400, Kind::Scene, 0xFF2B4A6F, 0, "", 30, Symbol::None, 0});
  a.push_back({"install_back2.png", 540, 400, Kind::Scene, 0xFF4A3560, 0, "", 30, Symbol::None, 1});
  a.push_back(
      {"install_license_bk.png", 553, 349, Kind::Panel, 0, 0, "", 12, Symbol::None, 46 | 64 << 16});
  a.push_back({"message_bk.png", 373, 249, Kind::Panel, 0, 0, "", 12, Symbol::None, 46 | 63 << 16});
  a.push_back({"common_logo.png", 120, 40, Kind::Words, 0, kGold, "Morvane", 24});
  a.push_back({"common_title.png", 120, 30, Kind::Words, 0, kWords, "\u63d0\u793a", 15});
  a.push_back({"install_license_title.png", 120, 30, Kind::Words, 0, kWords,
               "\u7528\u6237\u534f\u8bae", 15});
  Glyphs(&a, "common_btn_close", 30, Symbol::Close);
  Glyphs(&a, "common_btn_min", 30, Symbol::Minimize);
  a.push_back({"common_check_normal.png", 16, 16, Kind::Check});
  a.push_back(
      {"common_check_selected.png", 16, 16, Kind::Check, kBlue, kGold, "", 0, Symbol::None, 1});
  // Ten Pulse frames: the names count 01..10 from %02d of frame + 1 while variant runs 0..9, so
  // option_effect01.png is frame 0.
  for (int frame = 0; frame < 10; ++frame) {
    char name[32];
    std::snprintf(name, sizeof(name), "option_effect%02d.png", frame + 1);
    a.push_back({name, 30, 30, Kind::Pulse, 0, 0, "", 0, Symbol::None, frame});
  }
  Family(&a, "common_btn_ok", 99, 32, "\u786e\u5b9a", kBlue, {"normal", "hover"});
  Family(&a, "common_btn_cancel", 99, 32, "\u53d6\u6d88", kGrey, {"normal", "hover"});
  Family(&a, "common_btn_text", 99, 32, "", kBlue, {"normal", "hover"});
  Family(&a, "install_btn_install", 190, 52, "\u7acb\u5373\u5b89\u88c5", kGoldDeep,
         {"normal", "hover"}, 20);
  Family(&a, "install_btn_browse", 80, 26, "\u6d4f\u89c8", kBlue, {"normal", "hover"}, 13);
  Family(&a, "install_btn_agree", 120, 34, "\u540c\u610f", kBlue, {"normal", "hover"}, 15);
  a.push_back({"install_option_custom_normal.png", 100, 24, Kind::Tab, 0, 0,
               "\u81ea\u5b9a\u4e49\u5b89\u88c5", 13});
  a.push_back({"install_option_custom_selected.png", 100, 24, Kind::Tab, 0, 0,
               "\u81ea\u5b9a\u4e49\u5b89\u88c5", 13, Symbol::None, 1});
  a.push_back({"install_progress_bk.png", 480, 18, Kind::Track});
  a.push_back({"install_progress_fg.png", 452, 11, Kind::Fill});
  a.push_back({"install_progress_light.png", 57, 27, Kind::Glow});
  return a;
}

// The installer's window icon.
std::vector<Art> OutfitterResources() {
  return {{"icon128.png", 48, 48, Kind::Icon, 0, 0, "M", 30}};
}

// The uninstaller's package: its screens and its message box.
std::vector<Art> UnInstallPackage() {
  std::vector<Art> a;
  // The screens: confirm, removing, done, and unfinished (a removal that stopped short); the
  // title band holds the close button.
  const struct {
    const char* name;
    const char* words;
    uint32_t sky;
  } screens[] = {
      {"v7_qdq_xz_dl.png", "\u786e\u5b9a\u8981\u5378\u8f7d Morvane \u5417\uff1f", 0xFF2B4A6F},
      {"v7_qdq_xz_dl2.png", "\u6b63\u5728\u5378\u8f7d\uff0c\u8bf7\u7a0d\u5019", 0xFF2B4A6F},
      {"v7_qdq_xz_dl3.png", "\u5378\u8f7d\u5b8c\u6210", 0xFF4A3560},
      {"v7_qdq_xz_dl4.png", "\u5378\u8f7d\u672a\u5b8c\u6210", 0xFF5A3A3A},
  };
  // Each screen is a 540×349 Scene with its words at size 26; variant stays 0, so every screen has
  // the moon on the right.
  for (const auto& screen : screens)
    a.push_back({screen.name, 540, 349, Kind::Scene, screen.sky, 0, screen.words, 26});
  Glyphs(&a, "v7_qdq_xz_close", 16, Symbol::Close);
  a.push_back(
      {"v7_qdq_xz_an.png", 176, 39, Kind::Button, kRed, kWords, "\u786e\u5b9a\u5378\u8f7d", 16});
  a.push_back(
      {"v7_qdq_xz_an3.png", 176, 39, Kind::Button, kBlue, kWords, "\u6211\u518d\u60f3\u60f3", 16});
  // an2 repeats an3's words on a fill lightened by 28, 0xFF4B8BF2.
  a.push_back({"v7_qdq_xz_an2.png", 176, 39, Kind::Button, Lighter(kBlue, 28), kWords,
               "\u6211\u518d\u60f3\u60f3", 16});
  a.push_back({"v7_qdq_xz_an4.png", 176, 39, Kind::Button, kGoldDeep, kWords, "\u5b8c\u6210", 16});
  a.push_back({"v7_qdq_xz_an5.png", 176, 39, Kind::Button, kBlue, kWords, "\u5173\u95ed", 16});
  // Track and fill share 492×18 here; the track's ends get radius 8.5 and the fill's get 9.
  a.push_back({"v7_qdq_xz_jdt_d.png", 492, 18, Kind::Track});
  a.push_back({"v7_qdq_xz_jdt_s.png", 492, 18, Kind::Fill});
  a.push_back({"v7_qdq_xz_gx.png", 57, 27, Kind::Glow});
  // The message box.
  a.push_back({"msg_bk.png", 373, 249, Kind::Panel, 0, 0, "", 12, Symbol::None, 46 | 63 << 16});
  a.push_back({"msg_title.png", 120, 30, Kind::Words, 0, kWords, "\u63d0\u793a", 15});
  Glyphs(&a, "msg_close", 30, Symbol::Close);
  Family(&a, "msg_btn_ok", 99, 32, "\u786e\u5b9a", kBlue, {"normal", "hover"});
  Family(&a, "msg_btn_cancel", 99, 32, "\u53d6\u6d88", kGrey, {"normal", "hover"});
  return a;
}

// The uninstaller's window icon.
std::vector<Art> UnInstallResources() {
  return {{"icon128.png", 48, 48, Kind::Icon, 0, 0, "M", 30}};
}

bool Write(const Art& art, const std::string& folder) {
  // A new image surface starts fully transparent, which the kinds that draw only part of the
  // picture rely on.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, art.width, art.height);
  cairo_t* cr = cairo_create(surface);
  Draw(cr, art);
  cairo_destroy(cr);
  const std::string path = folder + "/" + art.name;
  const bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (!written) std::fprintf(stderr, "skinart: cannot write %s\n", path.c_str());
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  // Any argument count other than three leaves program empty, which fails the name check.
  const std::string program = argc == 4 ? argv[1] : "";
  if (program != "Playgate" && program != "Outfitter" && program != "UnInstall") {
    std::fprintf(
        stderr, "usage: skinart Playgate|Outfitter|UnInstall <package folder> <resource folder>\n");
    return 2;
  }
  const bool launcher = program == "Playgate";
  const std::string package = argv[2];
  const std::string resources = argv[3];
  // files.txt is opened before drawing, and a failed open is only noticed in the stream check at
  // the end.
  std::ofstream list(package + "/files.txt", std::ios::binary);
  const std::vector<Art> inside = launcher                 ? PlaygatePackage()
                                  : program == "Outfitter" ? OutfitterPackage()
                                                           : UnInstallPackage();
  for (const Art& art : inside) {
    // The first picture that fails stops the run with status 1; each name is listed only after its
    // picture is written, so files.txt names only finished package pictures.
    if (!Write(art, package)) return 1;
    list << art.name << "\n";
  }
  const std::vector<Art> outside = launcher                 ? PlaygateResources()
                                   : program == "Outfitter" ? OutfitterResources()
                                                            : UnInstallResources();
  // Resource pictures go to the other folder and are not listed in files.txt.
  for (const Art& art : outside) {
    if (!Write(art, resources)) return 1;
  }
  list.close();
  // A list that failed to open or write gives status 1 even when every picture was written.
  return list ? 0 : 1;
}
