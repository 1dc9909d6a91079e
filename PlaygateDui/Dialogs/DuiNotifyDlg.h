#pragma once
// The launcher's one notice: a message box without a modal run, always on top in the
// bottom-right corner of the work area. A click posts the reply and only hides it, so the
// same window serves the next notice; Escape destroys it and the next GetNotifyDlg makes a
// new one.
#include "DuiKit/DuiMessageDlg.h"

class DuiNotifyDlg : public DuiMessageDlg {
 public:
  DuiNotifyDlg(const char* content, const char* detail);
  ~DuiNotifyDlg() override;

 protected:
  LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  // A notice grown or shrunk for its text stays in the corner.
  LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void OnFinalMessage(HWND hWnd) override;
  // The toolkit's own Escape: the notice closes, without a reply.
  KeyPolicy GetKeyPolicy() const override { return KeyPolicy(); }
  void Answer(int code) override;

 private:
  void PlaceInCorner();
};

// The single notice, created (hidden, self-deleting) on first use; null when its window
// cannot be created. The launcher's UI thread only.
DuiNotifyDlg* GetNotifyDlg();
