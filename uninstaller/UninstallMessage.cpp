#include "uninstaller/UninstallMessage.h"

#include "platform/skin/UIManager.h"
#include "uninstaller/MessageBox.h"
#include "uninstaller/MfcDuiFrameWnd.h"

void ShowUninstallMessage(const char* text, BoxList list) {
  // A refusal may come before any window has loaded the program's skin.
  if (CPaintManagerUI::GetResourcePackage() == nullptr)
    CMfcDuiFrameWnd::LoadSkinZip(kUninstallSkinZip);
  CMessageBox box(text, list);
  box.DoModal();
}
