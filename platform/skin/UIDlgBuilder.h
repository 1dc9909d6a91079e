#pragma once
// Builds a window's controls from a layout: an XML document (UTF-8, a byte-order mark
// allowed) whose Window element carries the window's attributes, its fonts and default
// attribute lists, then one root control. Elements and attributes apply in document order;
// an element the toolkit does not know goes to the builder callback, else it is skipped
// with its subtree.
#include <memory>
#include <string>
#include <string_view>

#include "platform/skin/UIDefine.h"

class CPaintManagerUI;

namespace platform::skin {
class SkinPackage;
}

class CDialogBuilder {
 public:
  // Nesting deeper than this fails the build.
  static constexpr int kMaxDepth = 64;

  using ControlFactory = CControlUI* (*)();
  // Makes an element name known to every build (a later registration replaces an earlier).
  static void RegisterControl(const char* element, ControlFactory factory);

  // The root control, not yet attached; null with the reason in *error when the entry is
  // missing, the XML does not parse, the root is not Window, nesting is too deep or no
  // control was built.
  CControlUI* Create(const char* layout, const platform::skin::SkinPackage* package,
                     IDialogBuilderCallback* callback, CPaintManagerUI* manager,
                     std::string* error = nullptr);
  CControlUI* CreateFromText(std::string_view xml, IDialogBuilderCallback* callback,
                             CPaintManagerUI* manager, std::string* error = nullptr);
};

namespace platform::skin {

// The skin build of every skinned window host: the manager on the window with the filter as
// its key filter, the layout built from the package (the callback making the controls it
// does not know) and attached under its name, the notifier added. False, with the reason,
// when nothing was built: the manager has no root and no notifier then.
bool BuildWindowSkin(CPaintManagerUI& manager, HWND hwnd, std::shared_ptr<SkinPackage> package,
                     const std::string& layout, IMessageFilterUI* filter,
                     IDialogBuilderCallback* callback, INotifyUI* notifier, std::string* error);

}  // namespace platform::skin
