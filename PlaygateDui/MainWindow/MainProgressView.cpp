/*
 * Turns byte counts, speeds and positions into the texts and images of the main window's progress
 * area. SetRange and SetValue draw the bar and the digit images; ShowDownload and SetInfoText swap
 * the download line and the info label. All controls must first be found by FindControls in the
 * header.
 */
#include "PlaygateDui/MainWindow/MainProgressView.h"

#include <algorithm>
#include <cstdio>

#include "platform/skin/UILabel.h"

// Each unit needs the count strictly above its threshold. For example, 1536 gives "1.50K", and
// exactly 1073741824 is not above the G threshold, so it gives "1024.00M".
AString FormatSize(uint64_t n) {
  AString text;
  if (n > 0x40000000ULL) text.Format("%.2fG", static_cast<double>(n) / 1024 / 1024 / 1024);
  else if (n > 0x100000ULL) text.Format("%.2fM", static_cast<double>(n) / 1024 / 1024);
  else if (n >= 1024) text.Format("%.2fK", static_cast<double>(n) / 1024);
  else text.Format("%lldB", static_cast<long long>(n));
  return text;
}

AString FormatRemainingTime(uint64_t remaining, uint64_t speed) {
  AString text;
  if (speed == 0) return text;
  // Whole seconds at the current speed. For example, 7384000 bytes left at 1000 per second is 7384
  // s, shown as "2时3分4秒".
  const uint64_t seconds = remaining / speed;
  const uint64_t hours = seconds / 3600;
  // At 100 hours (360000 s) or more, the fixed text replaces the count.
  if (hours >= 100) {
    text = "99+时";
    return text;
  }
  text.Format("%lld时%lld分%lld秒", static_cast<long long>(hours),
              static_cast<long long>(seconds % 3600 / 60), static_cast<long long>(seconds % 60));
  return text;
}

std::string ProgressText(uint64_t value, uint64_t low, uint64_t high) {
  if (value <= low) return "0";
  if (value >= high) return "100";
  // For example, value 250 in the range 200..400 gives 25.00.
  const double percent = static_cast<double>(value - low) / static_cast<double>(high - low) * 100.0;
  char text[32];
  std::snprintf(text, sizeof(text), "%.2f", percent);
  // Rounding must not show a finished bar, nor a sixth digit, before the end.
  if (percent >= 99.995) return "99.99";
  return text;
}

void MainProgressView::SetRange(uint64_t low, uint64_t high) {
  // The previous range stays, which is 0..100 before any call.
  if (low >= high) return;
  m_low = low;
  m_high = high;
}

void MainProgressView::SetValue(uint64_t value) {
  // Values outside the range are clamped, not rejected, so the bar never draws past either end.
  value = std::clamp(value, m_low, m_high);
  m_bar.Show(value, m_low, m_high);

  const std::string text = ProgressText(value, m_low, m_high);
  // Label 1 shows the last character, label 5 the first of a five-character text.
  for (size_t i = 0; i < 5; ++i) {
    CLabelUI* label = m_digits[i];
    if (i >= text.size()) {
      label->SetVisible(false);
      continue;
    }
    const char c = text[text.size() - 1 - i];
    AString image;
    if (c == '.') image = "main_progress_dot.png";
    else image.Format("main_progress_num%c.png", c);
    label->SetBkImage(image.c_str());
    label->SetVisible(true);
  }
}

void MainProgressView::SetInfoText(const char* text) {
  m_downInfo->SetVisible(false);
  m_info->SetText(text);
  m_info->SetVisible(true);
}

void MainProgressView::ShowDownload(uint64_t speed, uint64_t done, uint64_t total) {
  AString line = FormatSize(speed);
  line += "/S";
  m_speed->SetText(line.c_str());
  line = FormatSize(done);
  line += "/";
  line += FormatSize(total);
  m_size->SetText(line.c_str());
  // If done is above total, the remaining count is 0 and no underflow occurs.
  m_time->SetText(FormatRemainingTime(total > done ? total - done : 0, speed).c_str());
  m_info->SetVisible(false);
  m_downInfo->SetVisible(true);
}

void MainProgressView::ShowStalled() {
  m_speed->SetText("0B/S");
  m_time->SetText("");
}

void MainProgressView::ClearDownload() {
  m_speed->SetText("");
  m_size->SetText("");
  m_time->SetText("");
}

int MainProgressView::ExperienceMarkLeft(uint64_t experienceSize, uint64_t pendingSize) {
  // For example, an experience size of 200 with 600 pending gives 200*580/800 = 145, plus 209 =
  // 354.
  return static_cast<int>(
             static_cast<double>(experienceSize) * kBarWidth /
             (static_cast<double>(pendingSize) + static_cast<double>(experienceSize))) +
         kBarLeftInWindow;
}
