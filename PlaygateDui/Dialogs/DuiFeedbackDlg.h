#pragma once
// The feedback window: the user picks suggestion or bug report, writes a description and a
// mobile number or e-mail address, and submits; the window adds the game account the game
// client last recorded and the launcher version and sends it through the report client. A
// second button opens the customer-service chat page in the default browser.
#include <string>

#include "DuiKit/DuiBaseDlg.h"

class CButtonUI;
class CLabelUI;
class COptionUI;
class CRichEditUI;
class CPlaygateDuiApp;

class DuiFeedbackDlg : public DuiBaseDlg {
 public:
  // plat: the configuration row's PlatID; serviceUrl: its CustomerSericeUrl.
  DuiFeedbackDlg(int plat, const char* serviceUrl);
  ~DuiFeedbackDlg() override;

  CControlUI* CreateControl(const char* pstrClass) override;
  // 1 suggestion, 2 bug report; selects the matching option without notifying.
  void SetMode(int mode);
  int GetMode() const { return m_nMode; }

  // The game client's account record: "<LocalLow>/vesk/Morvane/AccountRecord.txt"; empty when
  // the code page cannot carry that folder.
  static std::string AccountFilePath();
  // The "Account" member of the record's JSON object: a string as it is (ANSI), an integer
  // as decimal text, anything else (or a file that is missing, over 64 KiB or not a JSON
  // object) empty.
  static std::string ReadAccount(const std::string& path);
  // The chat page: scheme, host and port of the service address + "/svchat/"; empty for
  // anything but an http or https address.
  static std::string ContactUrlOf(const std::string& serviceUrl);

 protected:
  std::string GetSkinFile() override { return "feedback.xml"; }
  LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void Notify(TNotifyUI& msg) override;
  LRESULT OnMouseMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

 private:
  void Submit();
  void ShowSubmitted(int result, bool answered);
  void OnFocusChange(CControlUI* sender, bool gained);

  int m_nMode = 1;
  int m_nPlat;
  std::string m_sServiceUrl;

  CButtonUI* m_pButtonClose = nullptr;
  COptionUI* m_pOptionSuggest = nullptr;
  CLabelUI* m_pLabelSuggest = nullptr;
  COptionUI* m_pOptionBug = nullptr;
  CLabelUI* m_pLabelBug = nullptr;
  CLabelUI* m_pLabelContentTip = nullptr;
  CRichEditUI* m_pRichEditContent = nullptr;
  CLabelUI* m_pLabelContentHint = nullptr;
  CRichEditUI* m_pRichEditPhone = nullptr;
  CLabelUI* m_pLabelPhoneHint = nullptr;
  CButtonUI* m_pButtonContact = nullptr;
  CButtonUI* m_pButtonSubmit = nullptr;
};
