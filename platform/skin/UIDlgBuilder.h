#pragma once
// Builds a window's controls from a layout: an XML document (UTF-8, a byte-order mark
// allowed) whose Window element carries the window's attributes, its fonts and default
// attribute lists, then one root control. Elements and attributes apply in document order;
// an element the toolkit does not know goes to the builder callback, else it is skipped
// with its subtree.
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
