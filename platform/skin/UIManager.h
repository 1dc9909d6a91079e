#pragma once
// The paint manager of one window: its built controls, fonts, default attribute lists and
// skin package; it lays the controls out, paints them into the window's frame, turns the
// window's mouse and key messages into control events and sends notifications to the
// window's notifiers.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/skin/SkinText.h"
#include "platform/skin/UIDefine.h"

namespace platform::skin {
class SkinPackage;
}

class CPaintManagerUI {
 public:
  CPaintManagerUI();
  ~CPaintManagerUI();
  CPaintManagerUI(const CPaintManagerUI&) = delete;
  CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

  // The program's instance; giving it starts the toolkit: on the X display that DISPLAY
  // names when it opens, otherwise without a display.
  static void SetInstance(HMODULE instance);
  static HMODULE GetInstance();
  // The process-wide package, read from the bytes (copied): windows without a package of
  // their own draw from it. False, with an error line, when the bytes are refused; null or
  // empty bytes clear it.
  static bool SetResourceZip(const void* data, unsigned size);
  static std::shared_ptr<platform::skin::SkinPackage> GetResourcePackage();

  void Init(HWND hwnd);
  HWND GetPaintWindow() const { return m_hWnd; }
  // The layout file the window was built from.
  void SetLayoutName(std::string name) { m_sLayoutName = std::move(name); }
  const std::string& GetLayoutName() const { return m_sLayoutName; }
  void SetPackage(std::shared_ptr<platform::skin::SkinPackage> package);
  const platform::skin::SkinPackage* GetPackage() const { return m_package.get(); }

  // Takes ownership of the built root control.
  bool AttachDialog(CControlUI* root);
  CControlUI* GetRoot() const { return m_pRoot; }

  // The layout's Window attributes.
  void SetInitSize(int cx, int cy);
  SIZE GetInitSize() const { return m_szInitSize; }
  // The corners' ellipse; the window host gives the window a region with it.
  void SetRoundCorner(int cx, int cy) { m_szRoundCorner = SIZE{cx, cy}; }
  SIZE GetRoundCorner() const { return m_szRoundCorner; }
  void SetLayered(bool layered);
  bool IsLayered() const { return m_bLayered; }
  void SetLayeredImage(const char* image);
  const std::string& GetLayeredImage() const { return m_sLayeredImage; }
  void SetLayeredOpacity(int opacity);
  int GetLayeredOpacity() const { return m_nOpacity; }

  void AddFont(int id, const platform::skin::FontInfo& font);
  // The font with the id, or the window's default font (12 pixels).
  const platform::skin::FontInfo& GetFontInfo(int id) const;
  // The extent of an ANSI text in one of the window's fonts (see platform::skin::MeasureText).
  SIZE MeasureText(int fontId, const char* text) const;
  // Its extent as a multi-line label of the width sets it, wrapped lines counted.
  SIZE MeasureText(int fontId, const char* text, int width) const;

  void AddDefaultAttributeList(const char* name, const char* list);
  // Null when none.
  const char* GetDefaultAttributeList(const char* name) const;

  CControlUI* FindControl(const char* name) const;
  // The control the mouse reaches at a client point (the layout brought up to date first).
  CControlUI* FindControl(POINT pt);

  CControlUI* GetFocus() const { return m_pFocus; }
  void SetFocus(CControlUI* control);

  bool AddNotifier(INotifyUI* notifier);
  bool RemoveNotifier(INotifyUI* notifier);
  void SendNotify(CControlUI* sender, const char* type, WPARAM wParam = 0, LPARAM lParam = 0);

  bool AddPreMessageFilter(IMessageFilterUI* filter);
  bool RemovePreMessageFilter(IMessageFilterUI* filter);
  // The pre-translate filters see key messages first; true when one handled the message.
  bool PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
  // True when the message was handled here.
  bool MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);

  void Invalidate(const RECT& rect);
  void NeedUpdate();
  // A control that goes (or hides) stops being the focus, hot or pressed control.
  void ReapObjects(CControlUI* control);

 private:
  void Paint();
  void UpdateLayout();
  void MouseMove(POINT pt, WPARAM keys);
  void ButtonDown(UINT uMsg, POINT pt, WPARAM keys);
  void ButtonUp(POINT pt, WPARAM keys);
  void SetHover(CControlUI* control, POINT pt);
  void SendEvent(CControlUI* control, UIEventType type, POINT pt, WPARAM wParam = 0,
                 WPARAM keys = 0);

  HWND m_hWnd = nullptr;
  std::string m_sLayoutName;
  std::shared_ptr<platform::skin::SkinPackage> m_package;
  CControlUI* m_pRoot = nullptr;
  SIZE m_szInitSize = {0, 0};
  SIZE m_szRoundCorner = {0, 0};
  bool m_bLayered = false;
  std::string m_sLayeredImage;
  int m_nOpacity = 255;
  std::map<int, platform::skin::FontInfo> m_fonts;
  platform::skin::FontInfo m_defaultFont;
  std::map<std::string, std::string> m_defaultAttributes;
  std::vector<INotifyUI*> m_notifiers;
  std::vector<IMessageFilterUI*> m_preFilters;
  CControlUI* m_pFocus = nullptr;
  CControlUI* m_pEventHover = nullptr;
  CControlUI* m_pEventClick = nullptr;
  POINT m_ptLastMouse = {0, 0};
  bool m_bUpdateNeeded = true;
  bool m_bFirstPaint = true;
};
