/*
 * Edits text held as code points in m_text, with a caret and an anchor index that bound the
 * selection. After each change the text is mirrored into m_sText in the ANSI code page. Every edit
 * (typing, paste, cut, delete, Enter, ReplaceSel) goes through Insert, which replaces the
 * selection and calls Changed. Every caret move goes through MoveCaret. Both end in
 * KeepCaretVisible, which adjusts the scroll offsets. Hit testing, vertical moves, scrolling and
 * painting each build a fresh Pango layout from m_text and release it, using ByteOffset and
 * CharIndex to convert between code-point indices and Pango's UTF-8 byte indices.
 */
#include "platform/skin/UIRichEdit.h"

#include <algorithm>
#include <cstdint>

#include <cairo.h>
#include <pango/pangocairo.h>

#include "platform/os/text/CodePage.h"
#include "platform/skin/RtfText.h"
#include "platform/skin/SkinRender.h"
#include "platform/skin/SkinValues.h"
#include "platform/skin/UIManager.h"
#include "platform/window/Clipboard.h"

namespace {

// These colours are used with DrawColor for the selection boxes and the scroll thumb.
constexpr DWORD kSelectionColor = 0x803399FF;
constexpr DWORD kScrollThumbColor = 0x80808080;

// Invalid bytes (from the clipboard, say) become U+FFFD first.
std::u32string FromUtf8(std::string_view utf8) {
  // g_utf8_to_ucs4_fast expects valid UTF-8, so the text is made valid first; both GLib buffers
  // are released with g_free.
  gchar* valid = g_utf8_make_valid(utf8.data(), static_cast<gssize>(utf8.size()));
  glong count = 0;
  gunichar* codes = g_utf8_to_ucs4_fast(valid, -1, &count);
  g_free(valid);
  std::u32string text(reinterpret_cast<const char32_t*>(codes), static_cast<size_t>(count));
  g_free(codes);
  return text;
}

void AppendUtf8(std::string* out, char32_t code) {
  // g_utf8 encodes a character in at most 6 bytes and returns the count; no terminator is written
  // or needed.
  char bytes[6];
  out->append(bytes, static_cast<size_t>(g_unichar_to_utf8(code, bytes)));
}

std::string ToUtf8(std::u32string_view text) {
  std::string utf8;
  utf8.reserve(text.size());
  for (char32_t c : text) AppendUtf8(&utf8, c);
  return utf8;
}

// What the ANSI text keeps of the characters: '?' for those GBK cannot hold.
std::u32string Representable(std::string_view utf8) {
  // Round-tripping through ANSI means m_text holds exactly the characters that m_sText will hold
  // after Changed.
  return FromUtf8(platform::AnsiToUtf8(platform::Utf8ToAnsi(utf8)));
}

// Converts a character count to a UTF-8 byte count, which Pango indexes by. For example, "aé" with
// 2 characters gives 3 bytes.
int ByteOffset(std::u32string_view text, size_t chars) {
  return static_cast<int>(ToUtf8(text.substr(0, std::min(chars, text.size()))).size());
}

// Counts the bytes before byteIndex that are not UTF-8 continuation bytes (10xxxxxx). For example,
// "aé" at byte 3 gives 2 characters, which undoes ByteOffset.
size_t CharIndex(const std::string& utf8, int byteIndex) {
  size_t chars = 0;
  for (int i = 0; i < byteIndex && i < static_cast<int>(utf8.size()); ++i)
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) ++chars;
  return chars;
}

// GetKeyState sets the high bit, making the value negative, while the key is down.
bool Held(int key) { return GetKeyState(key) < 0; }

}  // namespace

CRichEditUI::CRichEditUI() { m_format.valign = platform::skin::VAlign::Top; }

void CRichEditUI::SetText(const char* text) {
  const std::string_view given(text != nullptr ? text : "");
  // Text is read as RTF only when the rich attribute is set and the text is recognised as RTF;
  // otherwise it is treated as ANSI.
  const bool document = m_bRich && platform::skin::IsRtf(given);
  m_text = document ? FromUtf8(platform::skin::RtfToUtf8(given))
                    : Representable(platform::AnsiToUtf8(given));
  // After a new text the caret is at the end with no selection, and the scroll is reset.
  m_caret = m_anchor = m_text.size();
  m_scrollX = m_scrollY = 0;
  Changed(false);
  // Changed has just set m_sText to the ANSI plain text, so the given document bytes are restored
  // over it.
  if (document) m_sText.assign(given);  // the document's bytes stay the text
}

void CRichEditUI::SetReadOnly(bool readOnly) { m_bReadOnly = readOnly; }

void CRichEditUI::SetSel(long start, long end) {
  const size_t size = m_text.size();
  // A negative index means the end of the text, and larger ones are clamped. For example,
  // SetSel(0, -1) selects all with the caret at the end.
  m_anchor = start < 0 ? size : std::min<size_t>(start, size);
  m_caret = end < 0 ? size : std::min<size_t>(end, size);
  KeepCaretVisible();
  Invalidate();
}

void CRichEditUI::GetSel(long& start, long& end) const {
  // The selection is returned in order whichever way it was made.
  start = static_cast<long>(std::min(m_caret, m_anchor));
  end = static_cast<long>(std::max(m_caret, m_anchor));
}

void CRichEditUI::ReplaceSel(const char* text, bool asUser) {
  // asUser is passed to Insert as notify, so it decides both the read-only check and the
  // textchanged notification.
  Insert(Representable(platform::AnsiToUtf8(text != nullptr ? text : "")), asUser);
}

void CRichEditUI::SetLineHeight(int pixels) {
  // Zero means the height comes from the font, as computed in GetLineHeight.
  m_lineHeight = std::max(pixels, 0);
  Invalidate();
}

int CRichEditUI::GetLineHeight() const {
  if (m_lineHeight > 0) return m_lineHeight;
  return m_pManager != nullptr ? platform::skin::LineHeight(m_pManager->GetFontInfo(m_iFont))
                               : platform::skin::LineHeight(platform::skin::FontInfo());
}

void CRichEditUI::SetAttribute(const char* name, const char* value) {
  const std::string key = name;
  if (key == "vscrollbar") {
    m_bVScrollBar = platform::skin::ParseBool(value);
  } else if (key == "rich") {
    m_bRich = platform::skin::ParseBool(value);
  } else {
    CLabelUI::SetAttribute(name, value);
  }
}

void CRichEditUI::Insert(const std::u32string& text, bool notify) {
  if (notify && m_bReadOnly) return;  // user edits only: the program may still replace
  std::u32string kept;
  for (char32_t c : text)
    if (m_format.multiline || (c != U'\n' && c != U'\r')) kept.push_back(c == U'\r' ? U'\n' : c);
  const size_t from = std::min(m_caret, m_anchor);
  // The selection is removed and the new text goes in at its start. For example, "abcd" with 1..3
  // selected and "X" inserted gives "aXd" with the caret at 2.
  m_text.erase(from, std::max(m_caret, m_anchor) - from);
  m_text.insert(from, kept);
  m_caret = m_anchor = from + kept.size();
  Changed(notify);
}

// This goes through the user path, so it does nothing in read-only mode.
void CRichEditUI::EraseSelection() { Insert(std::u32string(), true); }

void CRichEditUI::Changed(bool notify) {
  // m_sText is rebuilt from the whole text on every change.
  m_sText = platform::Utf8ToAnsi(ToUtf8(m_text));
  KeepCaretVisible();
  Invalidate();
  if (notify) Notify("textchanged");
}

void CRichEditUI::MoveCaret(size_t to, bool extend) {
  // The index is clamped, so Right at the end of the text passes size + 1 and stays at the end.
  m_caret = std::min(to, m_text.size());
  if (!extend) m_anchor = m_caret;
  KeepCaretVisible();
  Invalidate();
}

size_t CRichEditUI::LineStart(size_t pos) const {
  // The search starts at pos − 1, so a caret just after a newline is at the start of its own line.
  // Home and End work on newline-separated lines, not wrapped rows.
  const size_t newline = pos == 0 ? std::u32string::npos : m_text.rfind(U'\n', pos - 1);
  return newline == std::u32string::npos ? 0 : newline + 1;
}

size_t CRichEditUI::LineEnd(size_t pos) const {
  const size_t newline = m_text.find(U'\n', pos);
  return newline == std::u32string::npos ? m_text.size() : newline;
}

void CRichEditUI::CopySelection() const {
  if (!HasSelection()) return;
  const size_t from = std::min(m_caret, m_anchor);
  platform::window::SetClipboardText(
      ToUtf8(std::u32string_view(m_text).substr(from, std::max(m_caret, m_anchor) - from)));
}

void CRichEditUI::KeyDown(WPARAM key) {
  const bool shift = Held(VK_SHIFT);
  const bool control = Held(VK_CONTROL);
  const size_t low = std::min(m_caret, m_anchor);
  const size_t high = std::max(m_caret, m_anchor);
  // Ctrl combinations are handled here and then the function returns, so other keys do nothing
  // while Ctrl is held. Copy still works in read-only mode, but Insert blocks paste, and the erase
  // part of cut.
  if (control) {
    if (key == 'A') SetSel(0, -1);
    if (key == 'C') CopySelection();
    if (key == 'X' && HasSelection()) {
      CopySelection();
      EraseSelection();
    }
    if (key == 'V') Insert(Representable(platform::window::ClipboardText()), true);
    return;
  }
  switch (key) {
    case VK_LEFT:
      // With a selection and no Shift, Left and Right collapse the selection to one of its ends
      // instead of moving the caret.
      MoveCaret(HasSelection() && !shift ? low : (m_caret > 0 ? m_caret - 1 : 0), shift);
      break;
    case VK_RIGHT:
      MoveCaret(HasSelection() && !shift ? high : m_caret + 1, shift);
      break;
    case VK_HOME:
      MoveCaret(LineStart(m_caret), shift);
      break;
    case VK_END:
      MoveCaret(LineEnd(m_caret), shift);
      break;
    case VK_UP:
    case VK_DOWN:
      if (m_format.multiline) MoveVertically(key == VK_UP ? -1 : 1, shift);
      break;
    case VK_BACK:
      // With no selection, Backspace and Delete first select one character next to the caret, then
      // erase it through the same path as a selection.
      if (!HasSelection() && m_caret > 0) m_anchor = m_caret - 1;
      if (HasSelection()) EraseSelection();
      break;
    case VK_DELETE:
      if (!HasSelection() && m_caret < m_text.size()) m_anchor = m_caret + 1;
      if (HasSelection()) EraseSelection();
      break;
    case VK_RETURN:
      if (m_format.multiline) Insert(U"\n", true);
      break;
    default:
      break;
  }
}

void CRichEditUI::DoEvent(TEventUI& event) {
  if (!IsEnabled()) return;
  switch (event.Type) {
    case UIEVENT_SETFOCUS:
      Invalidate();
      Notify("setfocus");
      return;
    case UIEVENT_KILLFOCUS:
      m_bSelecting = false;
      Invalidate();
      Notify("killfocus");
      return;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      MoveCaret(IndexAt(event.ptMouse), (event.wKeyState & MK_SHIFT) != 0);
      m_bSelecting = true;
      return;
    case UIEVENT_MOUSEMOVE:
      if (m_bSelecting) MoveCaret(IndexAt(event.ptMouse), true);
      return;
    case UIEVENT_BUTTONUP:
      m_bSelecting = false;
      return;
    case UIEVENT_KEYDOWN:
      KeyDown(event.wParam);
      return;
    case UIEVENT_CHAR:
      // Control characters and DEL are ignored, and so is any character while Ctrl is held, since
      // those keys are handled in KeyDown.
      if (event.wParam >= 0x20 && event.wParam != 0x7F && !Held(VK_CONTROL)) {
        std::string utf8;
        AppendUtf8(&utf8, static_cast<char32_t>(event.wParam));
        Insert(Representable(utf8), true);
      }
      return;
    case UIEVENT_SCROLLWHEEL:
      if (m_format.multiline) {
        // One wheel notch scrolls three lines. For example, a delta of +120 with 16-pixel lines
        // lowers m_scrollY by 48. A delta under one notch truncates to 0.
        m_scrollY -= static_cast<short>(event.wParam) / WHEEL_DELTA * 3 * GetLineHeight();
        KeepCaretVisible();
        Invalidate();
      }
      return;
    default:
      CLabelUI::DoEvent(event);
  }
}

RECT CRichEditUI::TextArea() const { return TextRect(); }

PangoLayout* CRichEditUI::Layout() const {
  const platform::skin::FontInfo font =
      m_pManager != nullptr ? m_pManager->GetFontInfo(m_iFont) : platform::skin::FontInfo();
  // The caller owns the returned layout and must release it with g_object_unref.
  PangoLayout* layout = platform::skin::CreateTextLayout(font, ToUtf8(m_text));
  if (m_format.multiline) {
    const RECT area = TextArea();
    // The width is kept at least 1 pixel, so wrapping gets a positive width even when the area has
    // collapsed.
    const int width = std::max<int>(area.right - area.left, 1);
    pango_layout_set_width(layout, platform::skin::PangoUnits(width));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  }
  return layout;
}

size_t CRichEditUI::IndexAt(POINT pt) const {
  const RECT area = TextArea();
  const int lineHeight = std::max(GetLineHeight(), 1);
  PangoLayout* layout = Layout();
  const int lines = pango_layout_get_line_count(layout);
  const int line =
      m_format.multiline ? std::clamp((pt.y - area.top + m_scrollY) / lineHeight, 0, lines - 1) : 0;
  int index = 0;
  int trailing = 0;
  pango_layout_line_x_to_index(pango_layout_get_line_readonly(layout, line),
                               platform::skin::PangoUnits(pt.x - area.left + m_scrollX), &index,
                               &trailing);
  // A non-zero trailing value puts the index after the character, when the point falls on its
  // trailing side.
  const size_t at = CharIndex(pango_layout_get_text(layout), index) + trailing;
  g_object_unref(layout);
  return std::min(at, m_text.size());
}

void CRichEditUI::MoveVertically(int lines, bool extend) {
  PangoLayout* layout = Layout();
  int line = 0;
  int x = 0;
  // The caret's x in Pango units is kept as the column to look for on the target line.
  pango_layout_index_to_line_x(layout, ByteOffset(m_text, m_caret), FALSE, &line, &x);
  const int target = line + lines;
  size_t to = m_caret;
  // Up from the first line goes to the start of the text, and Down from the last line goes to the
  // end.
  if (target < 0) {
    to = 0;
  } else if (target >= pango_layout_get_line_count(layout)) {
    to = m_text.size();
  } else {
    int index = 0;
    int trailing = 0;
    pango_layout_line_x_to_index(pango_layout_get_line_readonly(layout, target), x, &index,
                                 &trailing);
    to = CharIndex(pango_layout_get_text(layout), index) + trailing;
  }
  g_object_unref(layout);
  MoveCaret(to, extend);
}

void CRichEditUI::KeepCaretVisible() {
  const RECT area = TextArea();
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  // While the area is empty, for example before layout, the scroll offsets are left unchanged.
  if (width <= 0 || height <= 0) return;
  const int lineHeight = std::max(GetLineHeight(), 1);
  PangoLayout* layout = Layout();
  int line = 0;
  int x = 0;
  pango_layout_index_to_line_x(layout, ByteOffset(m_text, m_caret), FALSE, &line, &x);
  const int lines = pango_layout_get_line_count(layout);
  g_object_unref(layout);
  x /= PANGO_SCALE;
  if (m_format.multiline) {
    const int top = line * lineHeight;
    if (top < m_scrollY) m_scrollY = top;
    if (top + lineHeight > m_scrollY + height) m_scrollY = top + lineHeight - height;
    m_scrollY = std::clamp(m_scrollY, 0, std::max(lines * lineHeight - height, 0));
    m_scrollX = 0;
  } else {
    // In single-line mode the caret's pixel x is kept within the visible columns from m_scrollX to
    // m_scrollX + width − 1.
    if (x < m_scrollX) m_scrollX = x;
    if (x > m_scrollX + width - 1) m_scrollX = x - width + 1;
    m_scrollY = 0;
  }
}

void CRichEditUI::PaintText(cairo_t* cr) {
  if (m_pManager == nullptr) return;
  const RECT area = TextArea();
  if (area.right <= area.left || area.bottom <= area.top) return;
  const int lineHeight = std::max(GetLineHeight(), 1);
  PangoLayout* layout = Layout();
  const int lines = pango_layout_get_line_count(layout);
  // A single line sits in the middle of the area, several lines start at its top.
  const int top = m_format.multiline ? area.top - m_scrollY
                                     : area.top + (area.bottom - area.top - lineHeight) / 2;
  const int left = area.left - m_scrollX;
  const int selFrom = ByteOffset(m_text, std::min(m_caret, m_anchor));
  const int selTo = ByteOffset(m_text, std::max(m_caret, m_anchor));
  cairo_save(cr);
  cairo_rectangle(cr, area.left, area.top, area.right - area.left, area.bottom - area.top);
  cairo_clip(cr);
  for (int i = 0; i < lines; ++i) {
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout, i);
    const int rowTop = top + i * lineHeight;
    // Rows entirely above or below the area are skipped.
    if (rowTop >= area.bottom || rowTop + lineHeight <= area.top) continue;
    if (selFrom != selTo) {
      int* ranges = nullptr;
      int count = 0;
      // Pango returns pairs of start and end x values, in Pango units from the line's start, for
      // the byte range on this line; the array is freed after drawing.
      pango_layout_line_get_x_ranges(line, selFrom, selTo, &ranges, &count);
      for (int r = 0; r < count; ++r) {
        platform::skin::DrawColor(cr,
                                  RECT{left + ranges[2 * r] / PANGO_SCALE, rowTop,
                                       left + ranges[2 * r + 1] / PANGO_SCALE, rowTop + lineHeight},
                                  kSelectionColor);
      }
      g_free(ranges);
    }
    PangoRectangle logical;
    pango_layout_line_get_pixel_extents(line, nullptr, &logical);
    platform::skin::SetSourceColor(cr, CurrentTextColor());
    // Centres the line's logical box in its row. logical.y is the box top relative to the
    // baseline, so subtracting it moves to the baseline. For example, a row height of 20, a box
    // height of 16 and y −12 put the baseline at rowTop + 14.
    cairo_move_to(cr, left, rowTop + (lineHeight - logical.height) / 2 - logical.y);
    pango_cairo_show_layout_line(cr, line);
  }
  // The caret, a 1-pixel bar one row tall, is drawn only while the control has the focus.
  if (IsFocused()) {
    int line = 0;
    int x = 0;
    pango_layout_index_to_line_x(layout, ByteOffset(m_text, m_caret), FALSE, &line, &x);
    const int caretTop = top + line * lineHeight;
    platform::skin::DrawColor(
        cr,
        RECT{left + x / PANGO_SCALE, caretTop, left + x / PANGO_SCALE + 1, caretTop + lineHeight},
        CurrentTextColor());
  }
  const int content = lines * lineHeight;
  const int view = area.bottom - area.top;
  if (m_bVScrollBar && m_format.multiline && content > view) {
    // The thumb length is in proportion to view over content, with a minimum of 8. The sums are
    // done in 64 bits. For example, a 100-pixel view over 400 pixels of content gives a 25-pixel
    // thumb, positioned at 75 × m_scrollY / 300 below the top.
    const int thumb = static_cast<int>(std::max<int64_t>(int64_t{view} * view / content, 8));
    const int y = area.top +
                  static_cast<int>(int64_t{view - thumb} * m_scrollY / std::max(content - view, 1));
    platform::skin::DrawColor(cr, RECT{area.right - 4, y, area.right, y + thumb},
                              kScrollThumbColor);
  }
  cairo_restore(cr);
  g_object_unref(layout);
}
