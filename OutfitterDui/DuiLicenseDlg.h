#pragma once
// The user agreement, carried in the installer as an RTF document, in a read-only rich edit.
#include <string>

#include "DuiKit/DuiBaseDlg.h"

class CButtonUI;
class CRichEditUI;

class DuiLicenseDlg : public DuiBaseDlg {
 public:
  DuiLicenseDlg();
  ~DuiLicenseDlg() override;

 protected:
  std::string GetSkinFile() override { return "install_license.xml"; }
  LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void Notify(TNotifyUI& msg) override;

 private:
  CButtonUI* m_pButtonClose = nullptr;
  CButtonUI* m_pButtonOk = nullptr;
  CRichEditUI* m_pRichEdit = nullptr;
};
