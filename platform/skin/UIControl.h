#pragma once
// The base of every control: name, text, background, the place it asks for (fixed position
// and size, floating or stacked) and the place the last layout gave it, visibility, enabled
// state, mouse acceptance, attributes it does not know (kept, first value wins), drawing and
// events. Texts, names and attribute values are ANSI.
#include <map>
#include <string>

#include "platform/skin/UIDefine.h"

typedef struct _cairo cairo_t;

class CPaintManagerUI;

class CControlUI {
 public:
  CControlUI();
  virtual ~CControlUI();
  CControlUI(const CControlUI&) = delete;
  CControlUI& operator=(const CControlUI&) = delete;

  virtual const char* GetClass() const { return "ControlUI"; }

  const std::string& GetName() const { return m_sName; }
  void SetName(const char* name);
  CPaintManagerUI* GetManager() const { return m_pManager; }
  CControlUI* GetParent() const { return m_pParent; }
  virtual void SetManager(CPaintManagerUI* manager, CControlUI* parent);

  virtual const std::string& GetText() const { return m_sText; }
  virtual void SetText(const char* text);

  DWORD GetBkColor() const { return m_dwBkColor; }
  void SetBkColor(DWORD argb);
  const std::string& GetBkImage() const { return m_sBkImage; }
  void SetBkImage(const char* image);

  // The place the last layout gave the control, in client coordinates.
  const RECT& GetPos() const { return m_rcItem; }
  virtual void SetPos(RECT rc);
  // The place the control asks for: its position inside its parent (used when floating) and
  // its fixed size (0: take what the parent gives).
  SIZE GetFixedXY() const { return m_cXY; }
  void SetFixedXY(SIZE xy);
  int GetFixedWidth() const { return m_cxyFixed.cx; }
  void SetFixedWidth(int cx);
  int GetFixedHeight() const { return m_cxyFixed.cy; }
  void SetFixedHeight(int cy);
  bool IsFloat() const { return m_bFloat; }
  void SetFloat(bool floating);

  virtual bool IsVisible() const { return m_bVisible; }
  virtual void SetVisible(bool visible);
  bool IsEnabled() const { return m_bEnabled; }
  virtual void SetEnabled(bool enabled);
  bool IsMouseEnabled() const { return m_bMouseEnabled; }
  void SetMouseEnabled(bool enabled) { m_bMouseEnabled = enabled; }
  bool IsFocused() const { return m_bFocused; }
  void SetFocus();
  // Whether a press gives the control the keyboard focus.
  virtual bool IsFocusable() const { return false; }

  UINT_PTR GetTag() const { return m_pTag; }
  void SetTag(UINT_PTR tag) { m_pTag = tag; }

  // Applies one attribute in the layout's value formats; unknown names are kept.
  virtual void SetAttribute(const char* name, const char* value);
  // A kept attribute's first value, or null.
  const char* GetCustomAttribute(const char* name) const;
  // key="value" pairs separated by blanks, applied in order.
  void ApplyAttributeList(const char* list);

  // The front-most visible control at the point that takes the mouse, searching children
  // first (a control that ignores the mouse still lets its children be found).
  virtual CControlUI* FindControlAt(POINT pt);
  // This control or a descendant with the name.
  virtual CControlUI* FindControlByName(const std::string& name);

  virtual void DoEvent(TEventUI& event);
  // Called by the manager with the event's focus changes already made.
  virtual void SetFocusState(bool focused);

  virtual void DoPaint(cairo_t* cr, const RECT& rcPaint);
  virtual void PaintBkColor(cairo_t* cr);
  virtual void PaintBkImage(cairo_t* cr);
  virtual void PaintStatusImage(cairo_t* cr) {}
  virtual void PaintText(cairo_t* cr) {}

  // Asks for a repaint of the control, or for a new layout of the window.
  void Invalidate();
  void NeedUpdate();

 protected:
  // Draws an image descriptor from the window's package into the control's rectangle.
  void DrawImage(cairo_t* cr, const std::string& descriptor);
  void DrawImage(cairo_t* cr, const std::string& descriptor, const RECT& rect);
  void Notify(const char* type, WPARAM wParam = 0, LPARAM lParam = 0);
  bool Contains(POINT pt) const;

  CPaintManagerUI* m_pManager = nullptr;
  CControlUI* m_pParent = nullptr;
  std::string m_sName;
  std::string m_sText;
  std::string m_sBkImage;
  DWORD m_dwBkColor = 0;
  RECT m_rcItem = {0, 0, 0, 0};
  SIZE m_cXY = {0, 0};
  SIZE m_cxyFixed = {0, 0};
  bool m_bFloat = false;
  bool m_bVisible = true;
  bool m_bEnabled = true;
  bool m_bMouseEnabled = true;
  bool m_bFocused = false;
  UINT_PTR m_pTag = 0;
  std::map<std::string, std::string> m_customAttributes;
};
