/*
 * Routes dialog messages through the skin host before the framework dialog, and builds the skin
 * only once the window exists.
 */
#include "uninstaller/MfcDuiDialog.h"

CMfcDuiDialog::CMfcDuiDialog(UINT templateId, CWnd* parent)
    : CMfcDuiHost<CDialog>(templateId, parent) {}

LRESULT CMfcDuiDialog::CloseDialog() {
  EndDialog(IDCANCEL);
  return 2;
}

LRESULT CMfcDuiDialog::MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, bool&) {
  if (message == WM_CHAR) HandleMessage(message, wParam, lParam);
  return 0;
}

LRESULT CMfcDuiDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A zero answer goes on to the framework dialog, even for a message the host took.
  const LRESULT result = HandleMessage(message, wParam, lParam);
  if (result != 0) return result;
  return CDialog::WindowProc(message, wParam, lParam);
}

int CMfcDuiDialog::OnCreate() {
  if (CDialog::OnCreate() == -1) return -1;
  return CreateSkin();
}
