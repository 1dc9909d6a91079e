#pragma once
// A progress bar: its background image is the empty bar; the fore image, laid over the whole
// bar, shows only over the part that value fills between min and max (from the left, or from
// the bottom when not horizontal).
#include "platform/skin/UILabel.h"

class CProgressUI : public CLabelUI {
 public:
  const char* GetClass() const override { return "ProgressUI"; }

  bool IsHorizontal() const { return m_bHorizontal; }
  void SetHorizontal(bool horizontal);
  int GetMinValue() const { return m_nMin; }
  void SetMinValue(int value);
  int GetMaxValue() const { return m_nMax; }
  void SetMaxValue(int value);
  int GetValue() const { return m_nValue; }
  void SetValue(int value);
  void SetForeImage(const char* image);

  void SetAttribute(const char* name, const char* value) override;
  void PaintStatusImage(cairo_t* cr) override;

 private:
  bool m_bHorizontal = true;
  int m_nMin = 0;
  int m_nMax = 100;
  int m_nValue = 0;
  std::string m_sForeImage;
};
