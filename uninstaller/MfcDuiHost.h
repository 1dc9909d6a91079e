#pragma once
// What the uninstaller's two skinned hosts share: a framework window (a frame or a dialog)
// owning one paint manager, which builds the host's layout from the process-wide skin package,
// paints it and turns mouse and keys into notifications. A press on a spot of the window that
// no button, text or bar takes drags the window; a double click there is swallowed; the
// window's corners follow the layout's round-corner size.
#include <string>

#include "platform/app/Wnd.h"
#include "platform/skin/UIControl.h"
#include "platform/skin/UIDefine.h"
#include "platform/skin/UIManager.h"

namespace mfc_dui {

// Whether a control lets the press through to the window's drag: none, or one of a class that
// is no button, box, text or bar.
bool IsCaptionControl(const CControlUI* control);
// The toolkit's skin build from the process-wide package (the layout named, so scripted input
// finds the window), the host as filter, builder callback and notifier; an empty container
// when nothing can be built (no name, a missing or bad file).
void BuildSkin(CPaintManagerUI& pm, HWND hwnd, const std::string& file, INotifyUI* notifier,
               IMessageFilterUI* filter, IDialogBuilderCallback* callback);
// The window's region: the rounded rectangle of the manager's corners, while it has any and
// the window is not minimised.
void ApplyRoundRegion(CPaintManagerUI& pm, HWND hwnd);

}  // namespace mfc_dui

template <class Window>
class CMfcDuiHost : public Window,
                    public INotifyUI,
                    public IMessageFilterUI,
                    public IDialogBuilderCallback {
 public:
  using Window::Window;

  void Notify(TNotifyUI&) override {}
  LRESULT MessageHandler(UINT, WPARAM, LPARAM, bool&) override { return 0; }
  CControlUI* CreateControl(const char*) override { return nullptr; }

  // A point in client coordinates.
  bool IsCaptionPoint(POINT pt) { return mfc_dui::IsCaptionControl(m_pm.FindControl(pt)); }

  CPaintManagerUI& GetPaintManager() { return m_pm; }

  BOOL PreTranslateMessage(MSG* msg) override {
    LRESULT result = 0;
    if (msg->hwnd == this->m_hWnd &&
        m_pm.PreMessageHandler(msg->message, msg->wParam, msg->lParam, result))
      return TRUE;
    return Window::PreTranslateMessage(msg);
  }

 protected:
  virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    BOOL handled = FALSE;
    LRESULT result = 0;
    switch (message) {
      case WM_SIZE:
        result = OnSize(message, wParam, lParam, handled);
        break;
      case WM_LBUTTONDOWN:
        if (OnLButtonDown(message, wParam, lParam, handled) == 1) return 0;
        break;
      case WM_LBUTTONDBLCLK:
        if (OnLButtonDblClk(message, wParam, lParam, handled) == 1) return 0;
        break;
      default:
        break;
    }
    if (handled) return result;
    result = HandleCustomMessage(message, wParam, lParam, handled);
    if (handled) return result;
    if (!m_pm.MessageHandler(message, wParam, lParam, result)) return 0;
    return result;
  }

  virtual std::string GetSkinFile() { return std::string(); }
  virtual void InitWindow() {}

  virtual LRESULT OnLButtonDown(UINT, WPARAM, LPARAM lParam, BOOL& handled) {
    const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (!IsCaptionPoint(pt)) return 0;
    if (!this->IsZoomed()) {
      POINT screen = pt;
      ClientToScreen(this->m_hWnd, &screen);
      this->PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(screen.x, screen.y));
    }
    handled = TRUE;
    return 1;
  }

  virtual LRESULT OnLButtonDblClk(UINT, WPARAM, LPARAM lParam, BOOL& handled) {
    if (!IsCaptionPoint(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)})) return 0;
    handled = TRUE;
    return 1;
  }

  virtual LRESULT HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL&) { return 0; }

  // Handled stays false: the paint manager sees WM_SIZE as well.
  virtual LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&) {
    mfc_dui::ApplyRoundRegion(m_pm, this->m_hWnd);
    return 0;
  }

  // The manager on the window, the layout built and attached, InitWindow run.
  int CreateSkin() {
    mfc_dui::BuildSkin(m_pm, this->m_hWnd, GetSkinFile(), this, this, this);
    InitWindow();
    // The window layer sends no WM_SIZE at the first show: the corners are cut once the layout
    // and InitWindow have set the size and the corner.
    mfc_dui::ApplyRoundRegion(m_pm, this->m_hWnd);
    return 0;
  }

  void OnNcDestroy() override {
    m_pm.RemovePreMessageFilter(this);
    m_pm.RemoveNotifier(this);
    Window::OnNcDestroy();
  }

  CPaintManagerUI m_pm;
};
