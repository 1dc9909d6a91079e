/*
 * Feedback window: the user picks suggestion or bug mode, writes the content and a phone number or
 * mail address, and Submit sends them with the version from OptSetFile and an account read from a
 * local JSON file through the action report. OnCreate looks up every named control and refuses
 * creation when one is missing, so the handlers below use them unchecked. Hint labels over the two
 * edits follow focus and emptiness, and a click on an option's label selects its option through
 * the mouse hook.
 */
#include "PlaygateDui/Dialogs/DuiFeedbackDlg.h"

#include <json/json.h>

#include <cstring>
#include <exception>
#include <memory>

#include "Common/files/FileHelpers.h"
#include "Common/reports/PlaygateActionReport.h"
#include "Common/settings/OptSetFile.h"
#include "PlaygateDui/Dialogs/DRichEditUI.h"
#include "PlaygateDui/Dialogs/LauncherMessageBox.h"
#include "PlaygateDui/PlaygateResources.h"
#include "platform/os/files/FileSystem.h"
#include "platform/os/files/WholeFile.h"
#include "platform/os/shell/ShellFolder.h"
#include "platform/os/text/CodePage.h"
#include "platform/os/text/UrlParts.h"
#include "platform/skin/UIButton.h"
#include "platform/skin/UILabel.h"
#include "platform/window/ShellOpen.h"

namespace {

// ReadAccount asks for one byte more than this, so an over-long file is told apart from one that
// fits exactly and is refused whole.
constexpr size_t kMaxAccountFile = 64 * 1024;
// 320 twips of exact line spacing.
constexpr int kContentLineHeight = 21;

// Half-open hit test in the control's coordinates; a hidden control is never hit.
bool Over(const CControlUI* control, POINT pt) {
  const RECT& at = control->GetPos();
  return control->IsVisible() && pt.x >= at.left && pt.x < at.right && pt.y >= at.top &&
         pt.y < at.bottom;
}

}  // namespace

// A null service URL is kept as empty text.
DuiFeedbackDlg::DuiFeedbackDlg(int plat, const char* serviceUrl)
    : m_nPlat(plat), m_sServiceUrl(serviceUrl != nullptr ? serviceUrl : "") {}

DuiFeedbackDlg::~DuiFeedbackDlg() = default;

// Only "DRichEdit" elements are made here; every other class name gets null.
CControlUI* DuiFeedbackDlg::CreateControl(const char* pstrClass) {
  return std::strcmp(pstrClass, "DRichEdit") == 0 ? new DRichEditUI : nullptr;
}

LRESULT DuiFeedbackDlg::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  if (DuiBaseDlg::OnCreate(uMsg, wParam, lParam, bHandled) != 0) return -1;
  SetIcon(playgate_resources::kWindowIconId);
  // Each lookup runs before the && with the earlier result, so all twelve are tried even after one
  // fails, and creation fails with -1 if any is missing.
  bool found = FindControl(m_pButtonClose, "ButtonClose");
  found = FindControl(m_pOptionSuggest, "OptionSuggest") && found;
  found = FindControl(m_pLabelSuggest, "LabelSuggest") && found;
  found = FindControl(m_pOptionBug, "OptionBug") && found;
  found = FindControl(m_pLabelBug, "LabelBug") && found;
  found = FindControl(m_pLabelContentTip, "LabelContentTip") && found;
  found = FindControl(m_pRichEditContent, "RichEditContent") && found;
  found = FindControl(m_pLabelContentHint, "LabelContentHint") && found;
  found = FindControl(m_pRichEditPhone, "RichEditPhone") && found;
  found = FindControl(m_pLabelPhoneHint, "LabelPhoneHint") && found;
  found = FindControl(m_pButtonContact, "ButtonContact") && found;
  found = FindControl(m_pButtonSubmit, "ButtonSubmit") && found;
  if (!found) return -1;
  m_pRichEditContent->SetLineHeight(kContentLineHeight);
  SetMode(1);
  return 0;
}

// 1 is suggestion and 2 is bug; any other value is stored but leaves the options as they are, and
// Submit sends it as a bug. Before OnCreate has found the options only the mode is stored.
void DuiFeedbackDlg::SetMode(int mode) {
  m_nMode = mode;
  if (m_pOptionSuggest == nullptr) return;
  if (mode == 1) {
    m_pOptionSuggest->Selected(true, false);
    m_pOptionBug->Selected(false, false);
  } else if (mode == 2) {
    m_pOptionSuggest->Selected(false, false);
    m_pOptionBug->Selected(true, false);
  }
}

void DuiFeedbackDlg::Notify(TNotifyUI& msg) {
  if (msg.sType == "click") {
    // Handlers are not exclusive: each sender is compared separately.
    if (msg.pSender == m_pButtonClose) Close(1);
    if (msg.pSender == m_pButtonContact) {
      const std::string url = ContactUrlOf(m_sServiceUrl);
      if (!url.empty()) platform::window::OpenInDefaultBrowser(url);
    }
    if (msg.pSender == m_pButtonSubmit) Submit();
  } else if (msg.sType == "selectchanged") {
    if (msg.pSender == m_pOptionSuggest) SetMode(1);
    if (msg.pSender == m_pOptionBug) SetMode(2);
  } else if (msg.sType == "setfocus" || msg.sType == "killfocus") {
    OnFocusChange(msg.pSender, msg.sType == "setfocus");
  }
}

// Gaining focus hides the hint; losing it shows the hint and the tip only while the edit is empty.
// The tip is not touched while the edit is focused.
void DuiFeedbackDlg::OnFocusChange(CControlUI* sender, bool gained) {
  if (sender == m_pRichEditContent) {
    const bool empty = m_pRichEditContent->GetText().empty();
    m_pLabelContentHint->SetVisible(!gained && empty);
    if (!gained) m_pLabelContentTip->SetVisible(empty);
  } else if (sender == m_pRichEditPhone) {
    m_pLabelPhoneHint->SetVisible(!gained && m_pRichEditPhone->GetText().empty());
  }
}

// bHandled stays FALSE except for a release over one of the two labels, so other handlers still
// see every other mouse message.
LRESULT DuiFeedbackDlg::OnMouseMessage(UINT uMsg, WPARAM, LPARAM lParam, BOOL& bHandled) {
  bHandled = FALSE;
  if (uMsg != WM_LBUTTONUP) return 0;
  const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  if (Over(m_pLabelSuggest, pt)) {
    m_pOptionSuggest->Selected(true, true);
    bHandled = TRUE;
  } else if (Over(m_pLabelBug, pt)) {
    m_pOptionBug->Selected(true, true);
    bHandled = TRUE;
  }
  return 0;
}

// No LocalLow folder gives an empty path.
std::string DuiFeedbackDlg::AccountFilePath() {
  const std::string folder = platform::LocalLowFolder();
  return folder.empty() ? std::string() : folder + "/vesk/Morvane/AccountRecord.txt";
}

// Missing, unconvertible, oversized or unparsable files, a root that is not an object, and an
// Account that is neither string nor integer all give an empty account, so Submit still sends.
std::string DuiFeedbackDlg::ReadAccount(const std::string& path) {
  std::string system;
  std::string text;
  if (!platform::fs::ToSystemPath(path, &system) ||
      !platform::ReadFileUpTo(system, kMaxAccountFile + 1, &text) || text.size() > kMaxAccountFile)
    return std::string();
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  try {
    if (!reader->parse(text.data(), text.data() + text.size(), &root, nullptr) || !root.isObject())
      return std::string();
  } catch (const std::exception&) {  // nesting beyond the reader's limit
    return std::string();
  }
  const Json::Value& account = root["Account"];
  switch (account.type()) {
    case Json::stringValue:
      // String accounts come as UTF-8 and are converted to the ANSI code page; integers are
      // printed in decimal.
      return platform::Utf8ToAnsi(account.asString());
    case Json::intValue:
      return std::to_string(account.asLargestInt());
    case Json::uintValue:
      return std::to_string(account.asLargestUInt());
    default:
      return std::string();
  }
}

std::string DuiFeedbackDlg::ContactUrlOf(const std::string& serviceUrl) {
  platform::UrlParts parts;
  if (!platform::window::IsWebAddress(serviceUrl) || !platform::SplitUrl(serviceUrl, &parts) ||
      parts.hasUserInfo)
    return std::string();
  return serviceUrl.substr(0, parts.authorityEnd) + "/svchat/";
}

// Content must be non-empty and the contact a mobile number or a mail address; each refusal shows
// a message and keeps the texts.
void DuiFeedbackDlg::Submit() {
  const std::string content = m_pRichEditContent->GetText();
  const std::string contact = m_pRichEditPhone->GetText();
  if (content.empty()) {
    LauncherMessageBox(m_hWnd, "请您输入要反馈的内容", "", 1, 0, 0);
    return;
  }
  if (!IsMobileNumber(contact.c_str()) && !IsEmailAddress(contact.c_str())) {
    LauncherMessageBox(m_hWnd, "你的邮件或手机号格式存在问题，无法反馈", "", 1, 0, 0);
    return;
  }
  const AString version = OptSetFile::GetInstance()->GetVerNo();
  const std::string account = ReadAccount(AccountFilePath());
  CPlaygateActionReport& report = CPlaygateActionReport::GetInstance();
  bool answered = false;
  const int result = m_nMode == 1
                         ? report.SendSuggestion(m_nPlat, account.c_str(), version.c_str(),
                                                 content.c_str(), contact.c_str(), &answered)
                         : report.SendBugReport(m_nPlat, account.c_str(), version.c_str(),
                                                content.c_str(), contact.c_str(), &answered);
  ShowSubmitted(result, answered);
}

// Result 0 or no answer means the server is treated as down, -3 as a repeat or too many for the
// day, and any other result as success.
void DuiFeedbackDlg::ShowSubmitted(int result, bool answered) {
  // A transfer that failed is no success: the texts stay for another try.
  if (!answered || result == 0) {
    LauncherMessageBox(m_hWnd, "反馈服务器处于维护状态，请稍候再试", "", 1, 0, 0);
    return;
  }
  if (result == -3) {
    LauncherMessageBox(m_hWnd, "相同内容重复提交或当日反馈过多", "", 1, 0, 0);
    return;
  }
  LauncherMessageBox(m_hWnd, "反馈成功！",
                     m_nMode == 1 ? "策划同学已经收到了您的宝贵建议\r\n感谢您的参与"
                                  : "程序同学已经收到您提交的BUG\r\n正在排查中",
                     1, 0, 0);
  // Only success clears the edits; the hints are shown directly so the empty edits are labelled
  // again.
  m_pRichEditContent->SetText("");
  m_pRichEditPhone->SetText("");
  m_pLabelContentHint->SetVisible(true);
  m_pLabelPhoneHint->SetVisible(true);
}
