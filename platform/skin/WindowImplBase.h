#pragma once
// The skinned window base: a window whose controls are built from a layout in a skin package,
// joined to its paint manager as notifier, pre-translate message filter and builder callback.
// Its filter closes the window with code 1 on Escape. Messages reach, in order: the filter
// (keys), the named handlers below, HandleCustomMessage, the paint manager, then the default
// window procedure; each handler passes a message on by clearing the handled flag.
#include <memory>
#include <string>

#include "platform/skin/UIDefine.h"
#include "platform/skin/UIManager.h"
#include "platform/skin/UIWindow.h"

namespace platform::skin {
class SkinPackage;
}

class WindowImplBase : public CWindowWnd,
                       public INotifyUI,
                       public IMessageFilterUI,
                       public IDialogBuilderCallback {
 public:
  WindowImplBase();
  ~WindowImplBase() override;

  virtual void InitWindow() {}
  void Notify(TNotifyUI& msg) override {}
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
  CControlUI* CreateControl(const char* pstrClass) override { return nullptr; }

  CPaintManagerUI& GetPaintManager() { return m_pm; }

 protected:
  void OnFinalMessage(HWND hWnd) override;
  virtual std::string GetSkinFolder() { return std::string(); }
  virtual std::string GetSkinFile() = 0;
  virtual UILIB_RESOURCETYPE GetResourceType() const { return UILIB_FILE; }
  // The "ZIPRES" resource id read by UILIB_ZIPRESOURCE windows.
  virtual int GetResourceID() const { return 0; }

  virtual LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnKillFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnSetFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

  // Creation's shared steps: frame bits cleared, the paint manager on the window, this window
  // as its filter, the layout built from the package and attached, this window as its
  // notifier. False, with the reason, when the layout cannot be built.
  bool BuildSkin(std::shared_ptr<platform::skin::SkinPackage> package, std::string* error);
  // The package a UILIB_ZIPRESOURCE window reads: the program's "ZIPRES" resource.
  std::shared_ptr<platform::skin::SkinPackage> LoadResourcePackage(std::string* error) const;

  CPaintManagerUI m_pm;
};
