#pragma once
// A drop-down list of text items. Items (CListLabelElementUI, each with a text and a tag) are
// added by code; the closed box shows the selected item's text over its state image, and a
// click opens the list in a popup window below it. Choosing an item selects it ("itemselect")
// and closes the list; so does losing the focus, without a choice.
#include "platform/skin/UIContainer.h"
#include "platform/skin/UILabel.h"

class CComboWnd;

class CListLabelElementUI : public CLabelUI {
 public:
  const char* GetClass() const override { return "ListLabelElementUI"; }
};

class CComboUI : public CContainerUI {
 public:
  CComboUI();
  ~CComboUI() override;
  const char* GetClass() const override { return "ComboUI"; }

  int GetCurSel() const { return m_iCurSel; }
  // -1 clears the selection; a change sends "itemselect" when asked to.
  bool SelectItem(int index, bool takeFocus = false, bool triggerEvent = true);
  const std::string& GetText() const override;
  // Whether the list is open.
  bool IsDropped() const { return m_pWindow != nullptr; }
  void OpenList();

  void SetNormalImage(const char* image);
  void SetDisabledImage(const char* image);
  int GetFont() const { return m_iFont; }
  RECT GetItemTextPadding() const { return m_rcItemTextPadding; }

  bool IsFocusable() const override { return true; }
  void SetAttribute(const char* name, const char* value) override;
  void SetPos(RECT rc) override;
  CControlUI* FindControlAt(POINT pt) override;
  void DoEvent(TEventUI& event) override;
  void DoPaint(cairo_t* cr, const RECT& rcPaint) override;

  // The list's colours for an item that is selected, under the mouse, or neither.
  DWORD ItemTextColor(bool selected, bool hot) const;
  DWORD ItemBkColor(bool selected, bool hot) const;

 private:
  friend class CComboWnd;

  int m_iCurSel = -1;
  CComboWnd* m_pWindow = nullptr;
  bool m_bHot = false;
  int m_iFont = -1;
  std::string m_sNormalImage;
  std::string m_sHotImage;
  std::string m_sDisabledImage;
  RECT m_rcTextPadding = {0, 0, 0, 0};
  DWORD m_dwTextColor = 0xFF000000;
  DWORD m_dwDisabledTextColor = 0xFFA7A6AA;
  RECT m_rcItemTextPadding = {0, 0, 0, 0};
  DWORD m_dwItemTextColor = 0xFF000000;
  DWORD m_dwItemBkColor = 0xFFFFFFFF;
  DWORD m_dwItemSelectedTextColor = 0xFF000000;
  DWORD m_dwItemSelectedBkColor = 0xFFC1E3FF;
  DWORD m_dwItemHotTextColor = 0xFF000000;
  DWORD m_dwItemHotBkColor = 0xFFE9F5FF;
};
