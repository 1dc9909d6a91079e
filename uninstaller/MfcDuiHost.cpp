/*
 * Holds the skin host's shared helpers: which controls count as the window's caption for dragging,
 * the layout build with its empty fallback, and the window's rounded region. CreateSkin calls the
 * last two; OnSize calls the region again.
 */
#include "uninstaller/MfcDuiHost.h"

#include <cstring>
#include <string_view>

#include "platform/os/system/PlatformError.h"
#include "platform/skin/UIContainer.h"
#include "platform/skin/UIDlgBuilder.h"

namespace mfc_dui {
namespace {

constexpr const char* kSource = "uninstaller/MfcDuiHost";

}  // namespace

bool IsCaptionControl(const CControlUI* control) {
  if (control == nullptr) return true;
  // The toolkit names a control's class after its layout element, with "UI" added.
  std::string_view name = control->GetClass();
  // "ButtonUI" becomes "Button"; a class named just "UI" stays whole, so it counts as caption.
  if (name.size() > 2 && name.substr(name.size() - 2) == "UI") name.remove_suffix(2);
  for (const char* taken : {"Button", "ComboBox", "CheckBox", "Edit", "Option", "List", "Text",
                            "Progress", "Combo", "Label"}) {
    if (name == taken) return false;
  }
  return true;
}

void BuildSkin(CPaintManagerUI& pm, HWND hwnd, const std::string& file, INotifyUI* notifier,
               IMessageFilterUI* filter, IDialogBuilderCallback* callback) {
  std::string error;
  if (platform::skin::BuildWindowSkin(pm, hwnd, CPaintManagerUI::GetResourcePackage(), file, filter,
                                      callback, notifier, &error))
    return;
  // With no layout named there is nothing to report, but the empty container still follows.
  if (!file.empty()) {
    const std::string line = "加载资源文件失败 [" + file + "]: " + error;
    platform::ReportPlatformError(kSource, __LINE__, "CMfcDuiHost::CreateSkin", line.c_str());
  }
  // The manager always gets a root, and the host its notifications, even with no layout.
  pm.AttachDialog(new CContainerUI);
  pm.AddNotifier(notifier);
}

void ApplyRoundRegion(CPaintManagerUI& pm, HWND hwnd) {
  const SIZE corner = pm.GetRoundCorner();
  if (IsIconic(hwnd) || (corner.cx <= 0 && corner.cy <= 0)) return;
  RECT window;
  if (!GetWindowRect(hwnd, &window)) return;
  // The extra pixel covers the right and bottom edges, which the region leaves out: a 400 by 300
  // window gets 401 by 301.
  HRGN region = CreateRoundRectRgn(0, 0, window.right - window.left + 1,
                                   window.bottom - window.top + 1, corner.cx, corner.cy);
  SetWindowRgn(hwnd, region, TRUE);
}

}  // namespace mfc_dui
