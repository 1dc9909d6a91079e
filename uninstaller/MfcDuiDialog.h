#pragma once
// The uninstaller's skinned dialog: drawn from the process-wide skin package the frame loaded;
// closing it answers IDCANCEL.
#include "platform/app/Dialog.h"
#include "uninstaller/MfcDuiHost.h"

class CMfcDuiDialog : public CMfcDuiHost<CDialog> {
 public:
  CMfcDuiDialog(UINT templateId, CWnd* parent);

  // Ends the dialog with IDCANCEL; answers 2.
  virtual LRESULT CloseDialog();
  // Characters go to the window's own handling as well; none is taken here.
  LRESULT MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  int OnCreate() override;
};
