#pragma once
// The logo over a starting game while the launcher places its window: a window of the
// launcher's own, always on top, never focused, that every click passes through to the game.
// Around the logo it is transparent where the screen composites windows, else black. The main
// window owns one and shows, moves and hides it at the game watcher's word.
#include <memory>

#include "platform/skin/UIWindow.h"
#include "platform/window/Picture.h"

// The picture carried as the program's resource (type, id): 1 with a new one in image, 0 when
// the resource is missing or no picture.
int LoadResourceImage(int id, const char* type, std::unique_ptr<platform::window::Picture>* image);

class GameCoverDlg : public CWindowWnd {
 public:
  GameCoverDlg();
  ~GameCoverDlg() override;

  // Covers the screen rectangle, or moves the cover already shown there. False (nothing
  // shown) without the logo or a window for it.
  bool Show(HWND owner, const RECT& rect);
  // The window goes; so it does with its owner.
  void Hide();
  bool IsShown() const { return m_hWnd != nullptr; }

 protected:
  const char* GetWindowClassName() const override { return "GameCoverDlg"; }
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  void Paint();

  std::unique_ptr<platform::window::Picture> m_pLogo;
  // Decided as the window is made: a layered window's pixel alpha needs a compositor.
  bool m_bTransparentAround = false;
};
