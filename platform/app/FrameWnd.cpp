/*
 * Makes frame windows through CreateEx, with the parent's handle as owner, and ends the thread's
 * message loop when the application's main window goes.
 */
#include "platform/app/FrameWnd.h"

#include "platform/app/WinApp.h"

BOOL CFrameWnd::Create(const char* className, const char* title, DWORD style, const RECT& rect,
                       CWnd* parent, const char*) {
  return CreateEx(0, className, title, style, rect,
                  parent != nullptr ? parent->GetSafeHwnd() : nullptr);
}

void CFrameWnd::OnNcDestroy() {
  CWinApp* app = AfxGetApp();
  if (app != nullptr && app->m_pMainWnd == this) {
    app->m_pMainWnd = nullptr;
    PostQuitMessage(0);
  }
  CWnd::OnNcDestroy();
}
