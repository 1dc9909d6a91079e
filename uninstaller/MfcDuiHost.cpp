#include "uninstaller/MfcDuiHost.h"

#include <cstring>
#include <string_view>

#include "platform/skin/UIContainer.h"
#include "platform/skin/UIDlgBuilder.h"

namespace mfc_dui {

bool IsCaptionControl(const CControlUI* control) {
  if (control == nullptr) return true;
  // The toolkit names a control's class after its layout element, with "UI" added.
  std::string_view name = control->GetClass();
  if (name.size() > 2 && name.substr(name.size() - 2) == "UI") name.remove_suffix(2);
  for (const char* taken : {"Button", "ComboBox", "CheckBox", "Edit", "Option", "List", "Text",
                            "Progress", "Combo", "Label"}) {
    if (name == taken) return false;
  }
  return true;
}

void BuildLayout(CPaintManagerUI& pm, IDialogBuilderCallback* callback, const std::string& file) {
  std::shared_ptr<platform::skin::SkinPackage> package = CPaintManagerUI::GetResourcePackage();
  pm.SetPackage(package);
  CControlUI* root = nullptr;
  if (!file.empty() && package != nullptr) {
    std::string error;
    CDialogBuilder builder;
    root = builder.Create(file.c_str(), package.get(), callback, &pm, &error);
  }
  if (root == nullptr) root = new CContainerUI;
  pm.AttachDialog(root);
}

void ApplyRoundRegion(CPaintManagerUI& pm, HWND hwnd) {
  const SIZE corner = pm.GetRoundCorner();
  if (IsIconic(hwnd) || (corner.cx <= 0 && corner.cy <= 0)) return;
  RECT window;
  if (!GetWindowRect(hwnd, &window)) return;
  HRGN region = CreateRoundRectRgn(0, 0, window.right - window.left + 1,
                                   window.bottom - window.top + 1, corner.cx, corner.cy);
  SetWindowRgn(hwnd, region, TRUE);
}

}  // namespace mfc_dui
