#pragma once
// Clickable labels. A button shows the image of its state (disabled, pushed, hot, focused,
// else normal; a state without its own image shows the normal one) and sends "click" when a
// press is released over it. An option is a button with a selected state: a click sends
// "click", flips the state and sends "selectchanged".
#include "platform/skin/UILabel.h"

class CButtonUI : public CLabelUI {
 public:
  CButtonUI();
  const char* GetClass() const override { return "ButtonUI"; }

  const std::string& GetNormalImage() const { return m_sNormalImage; }
  void SetNormalImage(const char* image);
  const std::string& GetHotImage() const { return m_sHotImage; }
  void SetHotImage(const char* image);
  void SetPushedImage(const char* image);
  void SetFocusedImage(const char* image);
  void SetDisabledImage(const char* image);

  // What a click does; false when the button is disabled.
  virtual bool Activate();

  bool IsFocusable() const override { return true; }
  void SetEnabled(bool enabled) override;
  void SetAttribute(const char* name, const char* value) override;
  void DoEvent(TEventUI& event) override;
  void PaintStatusImage(cairo_t* cr) override;

 protected:
  bool m_bHot = false;
  bool m_bCaptured = false;
  bool m_bPushed = false;
  std::string m_sNormalImage;
  std::string m_sHotImage;
  std::string m_sPushedImage;
  std::string m_sFocusedImage;
  std::string m_sDisabledImage;
};

class COptionUI : public CButtonUI {
 public:
  const char* GetClass() const override { return "OptionUI"; }

  bool IsSelected() const { return m_bSelected; }
  // A change sends "selectchanged" when asked to.
  void Selected(bool selected, bool triggerEvent = true);
  void SetSelectedImage(const char* image);

  bool Activate() override;
  void SetAttribute(const char* name, const char* value) override;
  void PaintStatusImage(cairo_t* cr) override;

 private:
  bool m_bSelected = false;
  std::string m_sSelectedImage;
};
