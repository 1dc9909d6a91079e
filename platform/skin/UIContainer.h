#pragma once
// Controls holding controls. A container owns its children. Floating children sit at their
// fixed position inside it; the others stack: top to bottom in a VerticalLayout, left to
// right in a HorizontalLayout (each with its fixed size, the rest sharing what is left), and
// fill the whole container in a plain Container.
#include <vector>

#include "platform/skin/UIControl.h"

class CContainerUI : public CControlUI {
 public:
  ~CContainerUI() override;

  const char* GetClass() const override { return "ContainerUI"; }

  int GetCount() const { return static_cast<int>(m_items.size()); }
  CControlUI* GetItemAt(int index) const;
  int GetItemIndex(CControlUI* control) const;
  bool Add(CControlUI* control);
  bool AddAt(CControlUI* control, int index);
  // Deletes the child.
  bool Remove(CControlUI* control);
  void RemoveAll();

  void SetManager(CPaintManagerUI* manager, CControlUI* parent) override;
  void SetPos(RECT rc) override;
  CControlUI* FindControlAt(POINT pt) override;
  CControlUI* FindControlByName(const std::string& name) override;
  void DoPaint(cairo_t* cr, const RECT& rcPaint) override;

 protected:
  // Places the stacked children inside rc.
  virtual void LayoutStacked(const RECT& rc);
  void PlaceFloat(CControlUI* child, const RECT& rc);
  std::vector<CControlUI*> m_items;
};

class CVerticalLayoutUI : public CContainerUI {
 public:
  const char* GetClass() const override { return "VerticalLayoutUI"; }

 protected:
  void LayoutStacked(const RECT& rc) override;
};

class CHorizontalLayoutUI : public CContainerUI {
 public:
  const char* GetClass() const override { return "HorizontalLayoutUI"; }

 protected:
  void LayoutStacked(const RECT& rc) override;
};
