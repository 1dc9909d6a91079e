#pragma once
// The edit control of the layouts' RichEdit elements: plain text in one font and colour, one
// line or several (wrapped at the width, a fixed line height), with a caret, a selection, the
// clipboard and committed input-method text. The text is ANSI: a character GBK cannot hold
// becomes '?'. User edits send "textchanged"; gaining and losing the focus send "setfocus"
// and "killfocus". A rich edit (attribute "rich") given an RTF document keeps its bytes as
// its text and shows the document's text; a read-only edit takes no user edits.
#include <string>

#include "platform/skin/UILabel.h"

typedef struct _PangoLayout PangoLayout;

class CRichEditUI : public CLabelUI {
 public:
  CRichEditUI();
  const char* GetClass() const override { return "RichEditUI"; }

  void SetText(const char* text) override;
  bool IsReadOnly() const { return m_bReadOnly; }
  void SetReadOnly(bool readOnly);
  bool IsRich() const { return m_bRich; }
  // Character positions; -1 as the end means the end of the text.
  void SetSel(long start, long end);
  void GetSel(long& start, long& end) const;
  // Replaces the selection with ANSI text (a user edit when asked).
  void ReplaceSel(const char* text, bool asUser = false);
  // Pixels from one line's top to the next; 0: the font's own line height.
  void SetLineHeight(int pixels);
  int GetLineHeight() const;

  bool IsFocusable() const override { return true; }
  void SetAttribute(const char* name, const char* value) override;
  void DoEvent(TEventUI& event) override;
  void PaintText(cairo_t* cr) override;

 private:
  void Insert(const std::u32string& text, bool notify);
  void EraseSelection();
  bool HasSelection() const { return m_caret != m_anchor; }
  void MoveCaret(size_t to, bool extend);
  void KeyDown(WPARAM key);
  void Changed(bool notify);
  void CopySelection() const;
  PangoLayout* Layout() const;
  size_t IndexAt(POINT pt) const;
  RECT TextArea() const;
  void KeepCaretVisible();
  size_t LineStart(size_t pos) const;
  size_t LineEnd(size_t pos) const;
  void MoveVertically(int lines, bool extend);

  std::u32string m_text;
  size_t m_caret = 0;
  size_t m_anchor = 0;
  int m_lineHeight = 0;
  int m_scrollX = 0;
  int m_scrollY = 0;
  bool m_bSelecting = false;
  bool m_bVScrollBar = false;
  bool m_bReadOnly = false;
  bool m_bRich = false;
};
