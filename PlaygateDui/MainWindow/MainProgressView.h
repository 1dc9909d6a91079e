#pragma once
// The main window's progress display: the bar with its glow, the five percentage digits, the
// download line (speed, size, remaining time) and the info text that takes its place. It owns
// no control; the window's layout does.
#include <cstdint>
#include <string>

#include "DuiKit/ProgressBar.h"
#include "Tabrix/core/AutoString.h"

class CControlUI;
class CLabelUI;

// "%.2fG", "%.2fM", "%.2fK" or "%lldB" of a byte count.
AString FormatSize(uint64_t bytes);
// The remaining-time text of the download line: empty at speed 0, "99+时" from 100 hours on.
AString FormatRemainingTime(uint64_t remaining, uint64_t speed);
// The percentage text of the progress digits: "0" at low, "100" at high, else "%.2f".
std::string ProgressText(uint64_t value, uint64_t low, uint64_t high);

class MainProgressView {
 public:
  // Where the bar lies in the layout (main.xml): its panel in the window, the bar in the panel.
  static constexpr int kBarWidth = 580;
  static constexpr int kPanelLeft = 191;
  static constexpr int kBarLeftInPanel = 18;
  static constexpr int kBarLeftInWindow = kPanelLeft + kBarLeftInPanel;
  static constexpr int kGlowTopInPanel = 17;

  // Finds the view's controls through the window's finder (find(T*&, name) -> bool); false at
  // the first one missing.
  template <class Finder>
  bool FindControls(Finder&& find) {
    CControlUI* background = nullptr;
    CControlUI* fill = nullptr;
    CControlUI* glow = nullptr;
    CLabelUI* title = nullptr;
    const bool found =
        find(background, "ControlProgressBk") && find(fill, "ControlProgressFg") &&
        find(glow, "ControlProgressLight") && find(m_digits[0], "LabelProgressNum1") &&
        find(m_digits[1], "LabelProgressNum2") && find(m_digits[2], "LabelProgressNum3") &&
        find(m_digits[3], "LabelProgressNum4") && find(m_digits[4], "LabelProgressNum5") &&
        find(m_downInfo, "LayoutDownInfo") && find(title, "LabelSpeedTitle") &&
        find(m_speed, "LabelSpeedValue") && find(title, "LabelDownloadSizeTitle") &&
        find(m_size, "LabelDownloadSizeValue") && find(title, "LabelDownloadTimeTitle") &&
        find(m_time, "LabelDownloadTimeValue") && find(m_info, "LabelShowInfo");
    m_bar.SetControls(fill, glow);
    return found;
  }

  // An empty or reversed range is ignored.
  void SetRange(uint64_t low, uint64_t high);
  // The value is clamped to the range.
  void SetValue(uint64_t value);
  // The info text in place of the download line.
  void SetInfoText(const char* text);
  // The download line in place of the info text.
  void ShowDownload(uint64_t speed, uint64_t done, uint64_t total);
  // No progress came for a while: the speed shows 0 and the remaining time nothing.
  void ShowStalled();
  // An update begins: the line's values are cleared.
  void ClearDownload();
  // The x of the experience mark over the bar, in the window: where the experience set ends
  // when it comes first and the rest of the pending bytes after it.
  static int ExperienceMarkLeft(uint64_t experienceSize, uint64_t pendingSize);

 private:
  uint64_t m_low = 0;
  uint64_t m_high = 100;
  ProgressBar m_bar{kBarWidth, kBarLeftInPanel, kGlowTopInPanel};
  CLabelUI* m_digits[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
  CControlUI* m_downInfo = nullptr;
  CLabelUI* m_speed = nullptr;
  CLabelUI* m_size = nullptr;
  CLabelUI* m_time = nullptr;
  CLabelUI* m_info = nullptr;
};
