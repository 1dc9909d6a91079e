#pragma once
// The base of a program's skinned windows: each is created from its layout in the skin package
// the program handed to the toolkit at start-up (LoadSkinPackage), dragged from every spot that
// takes no mouse, with keys, timers and mouse messages routed to its own handlers, its Escape,
// Return and Alt+F4 answered as its key policy declares, and centred over another window on
// request.
#include <string>

#include "DuiKit/KeyPolicy.h"
#include "platform/skin/UIControl.h"
#include "platform/skin/WindowImplBase.h"

class DuiBaseDlg : public WindowImplBase {
 public:
  DuiBaseDlg();
  ~DuiBaseDlg() override;

  // Moves the window so its centre lies over the reference window's centre (halves truncate
  // toward zero); size, z-order and activation stay. Uses only its two arguments.
  virtual void CenterOnWindow(HWND hwnd, HWND reference);

 protected:
  const char* GetWindowClassName() const override;
  std::string GetSkinFolder() override { return std::string(); }

  LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  // Applies the key policy; other keys take the toolkit's handling.
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

  // Which of Escape, Return and Alt+F4 the window takes; the toolkit's handling by default.
  virtual KeyPolicy GetKeyPolicy() const { return KeyPolicy(); }
  // A press the policy gives to the window (KeyAction::kWindow): true takes it, false lets it
  // go on to the default handling. Called once per press; its release is taken silently.
  virtual bool OnPolicyKey(PolicyKey key) { return true; }

  // wParam of OnTimer is the timer id. Each default answers 0 and leaves the message
  // unhandled, so it goes on to the paint manager and the default window procedure. Keys the
  // key policy decides never reach OnKeyMessage.
  virtual LRESULT OnTimer(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnKeyMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnMouseMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

  // Finds a control the window needs; an absent one (or one of another kind) is an error line
  // naming the layout and the control, and the caller then fails its creation (-1).
  template <class T>
  bool FindControl(T*& control, const char* name) {
    control = dynamic_cast<T*>(m_pm.FindControl(name));
    if (control == nullptr) ReportMissingControl(name);
    return control != nullptr;
  }

 private:
  void ReportMissingControl(const char* name);
};
