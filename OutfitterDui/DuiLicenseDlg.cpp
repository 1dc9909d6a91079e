/*
 * Loads the agreement resource into a read-only rich edit and closes the window with 1 for OK or 2
 * for close.
 */
#include "OutfitterDui/DuiLicenseDlg.h"

#include <string>

#include "Common/files/ResourceHelper.h"
#include "OutfitterDui/OutfitterResources.h"
#include "platform/skin/UIButton.h"
#include "platform/skin/UIRichEdit.h"

DuiLicenseDlg::DuiLicenseDlg() = default;

DuiLicenseDlg::~DuiLicenseDlg() = default;

LRESULT DuiLicenseDlg::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // Creation fails with -1 when the base window fails or any of the three controls is missing, so
  // the rich edit is never used while null.
  if (DuiBaseDlg::OnCreate(uMsg, wParam, lParam, bHandled) != 0) return -1;
  if (!FindControl(m_pButtonClose, "ButtonClose") || !FindControl(m_pButtonOk, "ButtonOk") ||
      !FindControl(m_pRichEdit, "RichEditLicense"))
    return -1;
  DWORD size = 0;
  const void* bytes = CResourceHelper::GetInstance()->LoadResourceData(
      outfitter_resources::kAgreementId, outfitter_resources::kAgreementType, size);
  // The resource has no terminating zero: exactly its stored size is the document.
  const std::string text =
      bytes != nullptr ? std::string(static_cast<const char*>(bytes), size) : "加载协议失败";
  m_pRichEdit->SetText(text.c_str());
  m_pRichEdit->SetReadOnly(true);
  // Leaves no text selected, with the caret at the start of the document.
  m_pRichEdit->SetSel(0, 0);
  return 0;
}

void DuiLicenseDlg::Notify(TNotifyUI& msg) {
  if (msg.sType != "click" || msg.pSender == nullptr) return;
  // The close button ends the window with 2, OK with 1.
  if (msg.pSender == m_pButtonClose) Close(2);
  if (msg.pSender == m_pButtonOk) Close(1);
}
