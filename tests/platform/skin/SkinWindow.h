#pragma once
// A skinned window for the toolkit's tests: its layout comes from a package the test made,
// it records the notifications it gets, and a test may answer unknown elements.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/skin/SkinPackage.h"
#include "platform/skin/UIControl.h"
#include "platform/skin/WindowImplBase.h"
#include "tests/support/SkinFixture.h"

namespace skin_test {

inline std::shared_ptr<platform::skin::SkinPackage> Package(
    const std::vector<testing_support::ZipEntry>& entries) {
  const std::string zip = testing_support::MakeZip(entries);
  return platform::skin::SkinPackage::Open(zip.data(), zip.size());
}

// A package holding one layout, "test.xml", with the given Window element, and images.
inline std::shared_ptr<platform::skin::SkinPackage> LayoutPackage(
    const std::string& window, std::vector<testing_support::ZipEntry> images = {}) {
  images.push_back({"test.xml", testing_support::Layout(window)});
  return Package(images);
}

class SkinWindow : public WindowImplBase {
 public:
  explicit SkinWindow(std::shared_ptr<platform::skin::SkinPackage> package,
                      std::string layout = "test.xml")
      : package_(std::move(package)), layout_(std::move(layout)) {}

  HWND Open(HWND owner = nullptr, DWORD style = WS_POPUP, DWORD exStyle = 0) {
    return Create(owner, "test", style, exStyle);
  }
  template <class T = CControlUI>
  T* Find(const char* name) {
    return dynamic_cast<T*>(m_pm.FindControl(name));
  }
  // "type:name" of every notification, in order.
  std::vector<std::string> notes;
  std::function<CControlUI*(const char*)> create;
  std::function<void(TNotifyUI&)> onNotify;
  // Sees key messages before the toolkit's filter; true swallows them.
  std::function<bool(UINT, WPARAM, LPARAM)> filter;
  // Drags the window from every spot where no control takes the mouse.
  bool dragFromBackground = false;
  bool deleteOnFinal = false;
  std::string error;

  void Notify(TNotifyUI& msg) override {
    notes.push_back(msg.sType + ":" + (msg.pSender != nullptr ? msg.pSender->GetName() : ""));
    if (onNotify) onNotify(msg);
  }
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override {
    if (filter && filter(uMsg, wParam, lParam)) {
      bHandled = true;
      return 0;
    }
    return WindowImplBase::MessageHandler(uMsg, wParam, lParam, bHandled);
  }
  CControlUI* CreateControl(const char* element) override {
    return create ? create(element) : nullptr;
  }

 protected:
  const char* GetWindowClassName() const override { return "SkinWindow"; }
  std::string GetSkinFile() override { return layout_; }
  LRESULT OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL&) override {
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ScreenToClient(m_hWnd, &pt);
    return !dragFromBackground || m_pm.FindControl(pt) != nullptr ? HTCLIENT : HTCAPTION;
  }
  void OnFinalMessage(HWND hwnd) override {
    WindowImplBase::OnFinalMessage(hwnd);
    if (deleteOnFinal) delete this;
  }
  LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&) override {
    if (!BuildSkin(package_, &error)) return -1;
    InitWindow();
    return 0;
  }

 private:
  std::shared_ptr<platform::skin::SkinPackage> package_;
  std::string layout_;
};

}  // namespace skin_test
