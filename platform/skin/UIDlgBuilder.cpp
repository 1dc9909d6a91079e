/*
 * Turns a layout held in a skin package into a tree of controls. Element names map to factory
 * functions in one process-wide registry guarded by a mutex; RegisterControl adds or replaces
 * entries and every build looks them up. Create reads the entry from the package, and
 * CreateFromText parses it with pugixml. A Build object then walks the Window element: window
 * attributes, fonts and default lists go into the manager, and the first other element becomes the
 * root, with its subtree built depth-first. BuildWindowSkin chains manager setup, the build and
 * attaching the root for a window host.
 */
#include "platform/skin/UIDlgBuilder.h"

#include <map>
#include <mutex>

#include <pugixml.hpp>

#include "platform/os/text/CodePage.h"
#include "platform/skin/SkinPackage.h"
#include "platform/skin/SkinValues.h"
#include "platform/skin/UIButton.h"
#include "platform/skin/UICombo.h"
#include "platform/skin/UIContainer.h"
#include "platform/skin/UIManager.h"
#include "platform/skin/UIProgress.h"
#include "platform/skin/UIRichEdit.h"
#include "platform/skin/WebBrowser.h"

namespace {

using platform::Utf8ToAnsi;

// Maps element names to factories, prefilled with the built-in controls. Registration and lookup
// both take the same mutex.
struct Registry {
  std::mutex mutex;
  std::map<std::string, CDialogBuilder::ControlFactory> factories{
      {"Control", [] { return new CControlUI; }},
      {"Container", []() -> CControlUI* { return new CContainerUI; }},
      {"VerticalLayout", []() -> CControlUI* { return new CVerticalLayoutUI; }},
      {"HorizontalLayout", []() -> CControlUI* { return new CHorizontalLayoutUI; }},
      {"Label", []() -> CControlUI* { return new CLabelUI; }},
      {"Text", []() -> CControlUI* { return new CTextUI; }},
      {"Button", []() -> CControlUI* { return new CButtonUI; }},
      {"Option", []() -> CControlUI* { return new COptionUI; }},
      {"Progress", []() -> CControlUI* { return new CProgressUI; }},
      {"Combo", []() -> CControlUI* { return new CComboUI; }},
      {"RichEdit", []() -> CControlUI* { return new CRichEditUI; }},
      {"WebBrowser", []() -> CControlUI* { return new CWebBrowserUI; }},
  };
};

Registry& TheRegistry() {
  // Allocated once and never freed, so it stays usable even during static destruction.
  static Registry* registry = new Registry;
  return *registry;
}

CDialogBuilder::ControlFactory FactoryOf(const char* element) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto it = registry.factories.find(element);
  // The factory is copied out under the lock and called after it is released; null means the name
  // is not registered.
  return it != registry.factories.end() ? it->second : nullptr;
}

// One build: the manager that takes the window's attributes and the callback for elements
// nobody registered.
class Build {
 public:
  Build(IDialogBuilderCallback* callback, CPaintManagerUI* manager)
      : callback_(callback), manager_(manager) {}

  // Only the first element that is neither Font nor Default becomes the root; later ones are
  // ignored. A Default after the root comes too late for it, since the root's subtree already took
  // its defaults when built.
  CControlUI* Run(const pugi::xml_node& window, std::string* error) {
    if (std::string_view(window.name()) != "Window") {
      *error = "the layout's root element is not Window";
      return nullptr;
    }
    ApplyWindowAttributes(window);
    CControlUI* root = nullptr;
    for (pugi::xml_node child : window.children()) {
      if (child.type() != pugi::node_element) continue;
      const std::string_view name = child.name();
      if (name == "Font") {
        AddFont(child);
      } else if (name == "Default") {
        AddDefault(child);
      } else if (root == nullptr) {
        // The Window element counts as depth 1, so the root starts at 2 and kMaxDepth bounds the
        // total nesting including Window.
        root = Control(child, 2);
      }
      if (too_deep_) break;
    }
    if (too_deep_) {
      // Deleting the root also deletes the children it already owns, so a too-deep layout leaves
      // nothing behind.
      delete root;
      *error = "the layout nests deeper than 64 levels";
      return nullptr;
    }
    if (root == nullptr) *error = "the layout builds no control";
    return root;
  }

 private:
  void ApplyWindowAttributes(const pugi::xml_node& window) {
    // Without a manager the window's attributes are ignored. Values are converted from UTF-8 to
    // ANSI before parsing.
    if (manager_ == nullptr) return;
    for (pugi::xml_attribute a : window.attributes()) {
      const std::string_view name = a.name();
      const std::string value = Utf8ToAnsi(a.value());
      if (name == "size") {
        const SIZE size = platform::skin::ParseSize(value);
        manager_->SetInitSize(size.cx, size.cy);
      } else if (name == "roundcorner") {
        const SIZE corner = platform::skin::ParseSize(value);
        manager_->SetRoundCorner(corner.cx, corner.cy);
      } else if (name == "layeredimage") {
        // A layered image implies a layered window.
        manager_->SetLayered(true);
        manager_->SetLayeredImage(value.c_str());
      } else if (name == "layered") {
        manager_->SetLayered(true);  // whatever the value says, as the toolkit always did
      } else if (name == "layeredopacity") {
        manager_->SetLayeredOpacity(platform::skin::ParseInt(value));
      }
    }
  }

  void AddFont(const pugi::xml_node& node) {
    const pugi::xml_attribute id = node.attribute("id");
    const pugi::xml_attribute face = node.attribute("name");
    // A font needs both an id and a face name or it is skipped. Size is set only when given;
    // otherwise FontInfo keeps its own default.
    if (manager_ == nullptr || id.empty() || face.empty()) return;
    platform::skin::FontInfo font;
    font.face = Utf8ToAnsi(face.value());
    if (const pugi::xml_attribute size = node.attribute("size"))
      font.size = platform::skin::ParseInt(size.value());
    font.bold = platform::skin::ParseBool(node.attribute("bold").value());
    font.underline = platform::skin::ParseBool(node.attribute("underline").value());
    font.italic = platform::skin::ParseBool(node.attribute("italic").value());
    manager_->AddFont(platform::skin::ParseInt(id.value()), font);
  }

  void AddDefault(const pugi::xml_node& node) {
    const pugi::xml_attribute name = node.attribute("name");
    if (manager_ == nullptr || name.empty()) return;
    // Defaults are stored per element name; Control looks them up with the name of each element it
    // builds.
    manager_->AddDefaultAttributeList(Utf8ToAnsi(name.value()).c_str(),
                                      Utf8ToAnsi(node.attribute("value").value()).c_str());
  }

  CControlUI* Create(const char* element) {
    // Registered factories take precedence, so a callback cannot replace a built-in element; it is
    // asked only for names no factory knows.
    if (ControlFactory factory = FactoryOf(element)) return factory();
    return callback_ != nullptr ? callback_->CreateControl(element) : nullptr;
  }

  // The control of one element with its subtree, or null (the subtree skipped).
  CControlUI* Control(const pugi::xml_node& node, int depth) {
    // The check runs before anything is created, and the flag makes every enclosing loop stop.
    if (depth > CDialogBuilder::kMaxDepth) {
      too_deep_ = true;
      return nullptr;
    }
    CControlUI* control = Create(node.name());
    if (control == nullptr) return nullptr;
    // Child elements of a control that is not a container are skipped without being built.
    auto* container = dynamic_cast<CContainerUI*>(control);
    for (pugi::xml_node child : node.children()) {
      if (child.type() != pugi::node_element || container == nullptr) continue;
      // A child that fails to build is dropped with its subtree while its siblings still build.
      // Children are added before the parent's own attributes are set.
      if (CControlUI* built = Control(child, depth + 1)) container->Add(built);
      if (too_deep_) break;
    }
    if (manager_ != nullptr) {
      // Defaults come first and the element's own attributes after, so an attribute written on the
      // element overrides its default.
      if (const char* defaults = manager_->GetDefaultAttributeList(node.name()))
        control->ApplyAttributeList(defaults);
    }
    for (pugi::xml_attribute a : node.attributes())
      control->SetAttribute(a.name(), Utf8ToAnsi(a.value()).c_str());
    return control;
  }

  using ControlFactory = CDialogBuilder::ControlFactory;
  IDialogBuilderCallback* callback_;
  CPaintManagerUI* manager_;
  bool too_deep_ = false;
};

}  // namespace

void CDialogBuilder::RegisterControl(const char* element, ControlFactory factory) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  // Assignment replaces any earlier factory, built-ins included, for builds that look it up
  // afterwards.
  registry.factories[element] = factory;
}

CControlUI* CDialogBuilder::Create(const char* layout, const platform::skin::SkinPackage* package,
                                   IDialogBuilderCallback* callback, CPaintManagerUI* manager,
                                   std::string* error) {
  std::string ignored;
  // With no error pointer, reasons go to a local string and are dropped.
  std::string& reason = error != nullptr ? *error : ignored;
  std::string xml;
  if (package == nullptr) {
    reason = "no skin package";
    return nullptr;
  }
  if (layout == nullptr || !package->Read(layout, &xml)) {
    // A null layout name yields the same message with an empty name.
    reason = std::string("no entry ") + (layout != nullptr ? layout : "") + " in the skin package";
    return nullptr;
  }
  return CreateFromText(xml, callback, manager, &reason);
}

CControlUI* CDialogBuilder::CreateFromText(std::string_view xml, IDialogBuilderCallback* callback,
                                           CPaintManagerUI* manager, std::string* error) {
  std::string ignored;
  std::string& reason = error != nullptr ? *error : ignored;
  pugi::xml_document document;
  const pugi::xml_parse_result parsed =
      document.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) {
    reason = std::string("XML error at offset ") + std::to_string(parsed.offset) + ": " +
             parsed.description();
    return nullptr;
  }
  // document_element is the first element of the document; Run rejects it unless it is Window.
  return Build(callback, manager).Run(document.document_element(), &reason);
}

namespace platform::skin {

bool BuildWindowSkin(CPaintManagerUI& manager, HWND hwnd, std::shared_ptr<SkinPackage> package,
                     const std::string& layout, IMessageFilterUI* filter,
                     IDialogBuilderCallback* callback, INotifyUI* notifier, std::string* error) {
  // The manager is attached to the window and given the filter before anything can fail, so those
  // steps stand even when the build does not.
  manager.Init(hwnd);
  manager.AddPreMessageFilter(filter);
  if (package == nullptr) {
    // A reason already given (why there is no package) is kept.
    if (error != nullptr && error->empty()) *error = "no skin package";
    return false;
  }
  // The package goes into the manager so controls can later draw images from it through
  // GetPackage.
  manager.SetPackage(package);
  CDialogBuilder builder;
  // Passing the manager lets the layout's window attributes, fonts and default lists land in this
  // window's manager.
  CControlUI* root = builder.Create(layout.c_str(), package.get(), callback, &manager, error);
  if (root == nullptr) return false;
  manager.SetLayoutName(layout);
  // The layout name and root are set, and the notifier added, only after a successful build.
  manager.AttachDialog(root);
  manager.AddNotifier(notifier);
  return true;
}

}  // namespace platform::skin
