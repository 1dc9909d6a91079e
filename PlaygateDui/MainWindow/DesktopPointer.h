#pragma once
// After the game's first download, a small picture beside the product's shortcut on the
// desktop points the player to it. Shown at most once per main window; where the desktop
// cannot say where the shortcut is, nothing is shown.
#include <memory>

class DuiDesktopDlg;

class DesktopPointer {
 public:
  DesktopPointer();
  ~DesktopPointer();
  DesktopPointer(const DesktopPointer&) = delete;
  DesktopPointer& operator=(const DesktopPointer&) = delete;

  // Shows the picture at the bottom of the windows, its right edge 16 pixels left of the
  // icon's right edge and its bottom 30 pixels above the icon's bottom, unless it is shown.
  void ShowDesktopPointer();
  // The main window closing or brought back by another launcher: the picture goes.
  void Close();
  DuiDesktopDlg* window() const { return window_.get(); }

 private:
  std::unique_ptr<DuiDesktopDlg> window_;
};
