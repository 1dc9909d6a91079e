#pragma once
// Controls that show one text in one font and colour: the label (one line unless multiline)
// and the text (breaks at word boundaries, 2-pixel left and right margins by default).
#include "platform/skin/SkinText.h"
#include "platform/skin/UIControl.h"

class CLabelUI : public CControlUI {
 public:
  CLabelUI();
  const char* GetClass() const override { return "LabelUI"; }

  void SetText(const char* text) override;
  // The id of one of the window's fonts; -1: the window's default font.
  int GetFont() const { return m_iFont; }
  void SetFont(int id);
  DWORD GetTextColor() const { return m_dwTextColor; }
  void SetTextColor(DWORD argb);
  DWORD GetDisabledTextColor() const { return m_dwDisabledTextColor; }
  void SetDisabledTextColor(DWORD argb);
  RECT GetTextPadding() const { return m_rcTextPadding; }
  void SetTextPadding(RECT padding);
  bool IsMultiLine() const { return m_format.multiline; }
  void SetMultiLine(bool multiline);
  const platform::skin::TextFormat& GetTextFormat() const { return m_format; }

  void SetAttribute(const char* name, const char* value) override;
  void PaintText(cairo_t* cr) override;

 protected:
  // The colour for the current state.
  virtual DWORD CurrentTextColor() const;
  RECT TextRect() const;

  int m_iFont = -1;
  DWORD m_dwTextColor = 0xFF000000;
  DWORD m_dwDisabledTextColor = 0xFFA7A6AA;
  RECT m_rcTextPadding = {0, 0, 0, 0};
  platform::skin::TextFormat m_format;
  std::string m_sUtf8;  // the text as Pango takes it
};

class CTextUI : public CLabelUI {
 public:
  CTextUI();
  const char* GetClass() const override { return "TextUI"; }
};
