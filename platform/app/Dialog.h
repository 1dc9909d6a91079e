#pragma once
// A modal dialog: made by DoModal over its parent (without one, the application's main window),
// which is disabled meanwhile, initialised by OnInitDialog, run in the window layer's modal run
// (platform/window/ModalLoop.h: scripted input answers it there) until EndDialog, then
// destroyed; DoModal answers the code EndDialog was given. The dialog template only names the
// dialog here: the window sizes itself (a skinned dialog from its layout). Without a display, where
// nobody could answer, a dialog that neither a script nor a run hook answers ends at once with
// IDCANCEL.
#include <functional>

#include "platform/app/Wnd.h"

class CDialog : public CWnd {
 public:
  CDialog(UINT templateId, CWnd* parent);

  // The close code; -1 when the window could not be made or a quit ended the loop (the quit
  // is posted again for the outer loop).
  virtual INT_PTR DoModal();
  void EndDialog(int result);

  UINT GetTemplateId() const { return m_nTemplateId; }

 protected:
  virtual BOOL OnInitDialog() { return TRUE; }
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }

  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  // A dialog's window closes as its cancel does.
  void OnClose() override { OnCancel(); }

 private:
  UINT m_nTemplateId;
  CWnd* m_pParent;
  bool m_bEnded = false;
  int m_nResult = -1;
};

namespace platform {

// Sees each dialog once its modal run has started (shown, owner disabled); a test may click or
// press keys there. Null removes it.
using DialogRunHook = std::function<void(CDialog& dialog)>;
void SetDialogRunHook(DialogRunHook hook);

}  // namespace platform
