#pragma once
// A window object in the manner of the framework the uninstaller was written for: the object
// behind one native window, whose WindowProc runs its message map (the virtual handlers below,
// each defaulting to the system's handling) and then the default procedure. Messages taken from
// a loop run through the window's PreTranslateMessage first (RunMessageLoop, CDialog::DoModal).
#include "platform/window/WinUser.h"

class CWnd {
 public:
  CWnd();
  // A window still alive is destroyed without reaching this object any more.
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // The object behind a window made through CWnd, or null.
  static CWnd* FromHandle(HWND hwnd);

  HWND GetSafeHwnd() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }

  // True when the message was taken and must not be dispatched.
  virtual BOOL PreTranslateMessage(MSG* msg);

  BOOL DestroyWindow();
  BOOL ShowWindow(int command);
  // Over the owner, or on the primary work area without one.
  void CenterWindow();
  BOOL ModifyStyle(DWORD remove, DWORD add);
  BOOL ModifyStyleEx(DWORD remove, DWORD add);
  DWORD GetStyle() const;
  DWORD GetExStyle() const;
  BOOL IsIconic() const;
  BOOL IsZoomed() const;
  void GetWindowRect(RECT* rect) const;
  void GetClientRect(RECT* rect) const;
  void SetWindowText(const char* text);
  // The window takes the region over.
  int SetWindowRgn(HRGN region, BOOL redraw);
  void Invalidate(BOOL erase = TRUE);
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse);
  BOOL KillTimer(UINT_PTR id);
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

  HWND m_hWnd = nullptr;

 protected:
  // Makes the native window; its WM_CREATE already reaches this object. False when it refused.
  BOOL CreateEx(DWORD exStyle, const char* className, const char* title, DWORD style,
                const RECT& rect, HWND owner);

  // The message map first (OnWndMsg), then DefWindowProc.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // True (with the result) when a handler of the map took the message.
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // The message being handled, to the default procedure.
  LRESULT Default();

  // The map's handlers; each runs Default() unless a derived window takes it.
  virtual int OnCreate();
  virtual void OnClose();
  virtual void OnTimer(UINT_PTR id);
  virtual void OnNcDestroy();
  // After the window is gone; the object may delete itself here.
  virtual void PostNcDestroy() {}

 private:
  static LRESULT Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  struct Current {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  const Current* m_pCurrent = nullptr;
};

namespace platform {

// Runs the calling thread's loop, each message through its window's PreTranslateMessage, until
// WM_QUIT; answers the quit's exit code.
int RunMessageLoop();
// One taken message: pre-translated, else dispatched.
void PumpMessage(MSG& msg);
// Whether the message's window took it in its PreTranslateMessage.
bool PreTranslate(MSG& msg);

}  // namespace platform
