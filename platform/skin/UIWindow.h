#pragma once
// A window object around a window handle: creation, showing, closing with a code, modal runs
// and centring. The object answers the window's messages through HandleMessage and hears the
// last one in OnFinalMessage (where self-owned windows delete themselves).
#include <functional>

#include "platform/window/WinUser.h"

class CWindowWnd {
 public:
  CWindowWnd();
  // A window still alive is destroyed (without reaching this object any more).
  virtual ~CWindowWnd();
  CWindowWnd(const CWindowWnd&) = delete;
  CWindowWnd& operator=(const CWindowWnd&) = delete;

  HWND GetHWND() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }

  // Null when the window refused its creation (WM_CREATE answered -1).
  HWND Create(HWND hwndParent, const char* pstrName, DWORD dwStyle, DWORD dwExStyle, int x = 0,
              int y = 0, int cx = 0, int cy = 0);
  void ShowWindow(bool bShow = true, bool bTakeFocus = true);
  // Shows the window and runs a nested loop until it is gone; its owner gets no input
  // meanwhile, every other window of the thread goes on. Answers the code of the last close
  // requested for it, 0 when it went without one (or was never created).
  UINT ShowModal();
  // Asks the window to close (a posted WM_CLOSE with the code).
  void Close(UINT nRet = IDOK);
  // Over the owner, or on the primary work area without one.
  void CenterWindow();
  void ResizeClient(int cx = -1, int cy = -1);
  void SetIcon(UINT nRes);

  LRESULT SendMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);
  LRESULT PostMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);

 protected:
  virtual const char* GetWindowClassName() const = 0;
  virtual LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
  virtual void OnFinalMessage(HWND hWnd) {}

  HWND m_hWnd = nullptr;

 private:
  // Where a modal run keeps the close code: set by every WM_CLOSE, whichever loop dispatches
  // it, and living in the run's own frame (the object may delete itself before the run ends).
  UINT* m_pModalResult = nullptr;
  static LRESULT WindowProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
};

namespace platform::skin {

// Sees each modal window as its run starts (shown, owner disabled); a test may click or press
// keys there. Null removes it.
using ModalRunHook = std::function<void(CWindowWnd& window)>;
void SetModalRunHook(ModalRunHook hook);

}  // namespace platform::skin
