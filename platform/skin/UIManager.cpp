/*
 * Runs one window's controls. It owns the root control tree, holds the focus, hover and pressed
 * controls as raw pointers into that tree, and turns the window's paint, mouse and key messages
 * into control events and notifications. Layout is lazy: NeedUpdate sets a flag and invalidates
 * the window, and UpdateLayout places the tree only on the next paint or point hit test.
 * Process-wide state (the instance handle and the shared skin package) lives behind one mutex in a
 * heap object that is never freed. ReapObjects clears any of the three control pointers that lies
 * inside a subtree being removed.
 */
#include "platform/skin/UIManager.h"

#include <algorithm>
#include <mutex>

#include <cairo.h>

#include "platform/skin/SkinPackage.h"
#include "platform/skin/SkinRender.h"
#include "platform/skin/UIControl.h"
#include "platform/skin/UiScript.h"
#include "platform/window/GtkBackend.h"

namespace {

// Every field is read and written only while the mutex is held.
struct ProcessSkin {
  std::mutex mutex;
  HMODULE instance = nullptr;
  std::shared_ptr<platform::skin::SkinPackage> package;
};

ProcessSkin& Process() {
  static ProcessSkin* skin = new ProcessSkin;  // windows may outlive static destruction
  return *skin;
}

// Walks up the parent chain, so the result is true when control is ancestor itself or lies below
// it; a null control gives false.
bool IsWithin(const CControlUI* control, const CControlUI* ancestor) {
  for (; control != nullptr; control = control->GetParent())
    if (control == ancestor) return true;
  return false;
}

// The GET_X/GET_Y macros sign-extend the 16-bit halves, so points left of or above the client area
// come out negative rather than as large positive values.
POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

// Notifiers and filters: each at most once, in the order added.
template <class T>
bool AddOnce(std::vector<T*>* list, T* item) {
  // A null or already present item is refused and false is returned, so callers can tell whether
  // anything was added.
  if (item == nullptr || std::find(list->begin(), list->end(), item) != list->end()) return false;
  list->push_back(item);
  return true;
}

template <class T>
bool RemoveOnce(std::vector<T*>* list, T* item) {
  // Removes only the first match; AddOnce keeps a second one from being added.
  auto it = std::find(list->begin(), list->end(), item);
  if (it == list->end()) return false;
  list->erase(it);
  return true;
}

}  // namespace

CPaintManagerUI::CPaintManagerUI() = default;

// The root is detached from this manager, and the focus, hover and pressed pointers are cleared,
// before the tree is deleted, so none of them points into freed controls.
CPaintManagerUI::~CPaintManagerUI() {
  CControlUI* root = m_pRoot;
  m_pRoot = nullptr;
  m_pFocus = m_pEventHover = m_pEventClick = nullptr;
  if (root != nullptr) {
    root->SetManager(nullptr, nullptr);
    delete root;
  }
}

void CPaintManagerUI::SetInstance(HMODULE instance) {
  {
    // The lock is released before the display and script are started, so those run without holding
    // it.
    std::lock_guard<std::mutex> lock(Process().mutex);
    Process().instance = instance;
  }
  // Windows go on the display when there is one (X11), else they stay without one.
  platform::window::StartGtkDisplay();
  platform::skin::StartUiScriptFromEnvironment();
}

HMODULE CPaintManagerUI::GetInstance() {
  std::lock_guard<std::mutex> lock(Process().mutex);
  return Process().instance;
}

// The package is opened outside the lock. Bytes that are refused leave the current package in
// place and return false.
bool CPaintManagerUI::SetResourceZip(const void* data, unsigned size) {
  std::shared_ptr<platform::skin::SkinPackage> package;
  if (data != nullptr && size > 0) {
    package = platform::skin::SkinPackage::Open(data, size);
    if (package == nullptr) return false;
  }
  std::lock_guard<std::mutex> lock(Process().mutex);
  Process().package = std::move(package);
  return true;
}

std::shared_ptr<platform::skin::SkinPackage> CPaintManagerUI::GetResourcePackage() {
  std::lock_guard<std::mutex> lock(Process().mutex);
  return Process().package;
}

void CPaintManagerUI::Init(HWND hwnd) { m_hWnd = hwnd; }

void CPaintManagerUI::SetPackage(std::shared_ptr<platform::skin::SkinPackage> package) {
  m_package = std::move(package);
}

// A new root replaces and deletes the old tree. The three control pointers are reset because they
// pointed into it, and m_bFirstPaint is set so that the next paint sends windowinit for the new
// root.
bool CPaintManagerUI::AttachDialog(CControlUI* root) {
  if (root == nullptr) return false;
  if (m_pRoot != nullptr) {
    m_pRoot->SetManager(nullptr, nullptr);
    delete m_pRoot;
  }
  m_pFocus = m_pEventHover = m_pEventClick = nullptr;
  m_pRoot = root;
  m_pRoot->SetManager(this, nullptr);
  m_bFirstPaint = true;
  NeedUpdate();
  return true;
}

void CPaintManagerUI::SetInitSize(int cx, int cy) {
  m_szInitSize = SIZE{cx, cy};
  if (m_hWnd != nullptr)
    SetWindowPos(m_hWnd, nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

void CPaintManagerUI::SetLayered(bool layered) {
  m_bLayered = layered;
  if (m_hWnd == nullptr) return;
  // Only the WS_EX_LAYERED bit is changed; the other extended styles are kept.
  const LONG_PTR style = GetWindowLongPtrA(m_hWnd, GWL_EXSTYLE);
  SetWindowLongPtrA(m_hWnd, GWL_EXSTYLE,
                    layered ? (style | WS_EX_LAYERED) : (style & ~LONG_PTR{WS_EX_LAYERED}));
  NeedUpdate();
}

void CPaintManagerUI::SetLayeredImage(const char* image) {
  m_sLayeredImage = image != nullptr ? image : "";
  NeedUpdate();
}

void CPaintManagerUI::SetLayeredOpacity(int opacity) {
  // Out-of-range values are clamped, e.g. 300 becomes 255 and -5 becomes 0.
  m_nOpacity = std::clamp(opacity, 0, 255);
  NeedUpdate();
}

void CPaintManagerUI::AddFont(int id, const platform::skin::FontInfo& font) { m_fonts[id] = font; }

const platform::skin::FontInfo& CPaintManagerUI::GetFontInfo(int id) const {
  auto it = m_fonts.find(id);
  // An id never given to AddFont falls back to m_defaultFont, so callers always get a usable font.
  return it != m_fonts.end() ? it->second : m_defaultFont;
}

SIZE CPaintManagerUI::MeasureText(int fontId, const char* text) const {
  return platform::skin::MeasureText(GetFontInfo(fontId), text != nullptr ? text : "");
}

SIZE CPaintManagerUI::MeasureText(int fontId, const char* text, int width) const {
  return platform::skin::MeasureText(GetFontInfo(fontId), text != nullptr ? text : "", width);
}

void CPaintManagerUI::AddDefaultAttributeList(const char* name, const char* list) {
  m_defaultAttributes[name] = list != nullptr ? list : "";
}

const char* CPaintManagerUI::GetDefaultAttributeList(const char* name) const {
  auto it = m_defaultAttributes.find(name);
  // The pointer refers to the map's own string and stays valid only until that entry is replaced
  // by another AddDefaultAttributeList call or the manager is destroyed.
  return it != m_defaultAttributes.end() ? it->second.c_str() : nullptr;
}

CControlUI* CPaintManagerUI::FindControl(const char* name) const {
  if (m_pRoot == nullptr || name == nullptr) return nullptr;
  return m_pRoot->FindControlByName(name);
}

CControlUI* CPaintManagerUI::FindControl(POINT pt) {
  if (m_pRoot == nullptr) return nullptr;
  // The layout is brought up to date first, so the hit test uses current positions.
  UpdateLayout();
  return m_pRoot->FindControlAt(pt);
}

void CPaintManagerUI::SetFocus(CControlUI* control) {
  if (control == m_pFocus) return;
  CControlUI* previous = m_pFocus;
  m_pFocus = control;
  // The old control gets KILLFOCUS before the new one gets SETFOCUS.
  if (previous != nullptr) {
    previous->SetFocusState(false);
    SendEvent(previous, UIEVENT_KILLFOCUS, m_ptLastMouse);
  }
  // If a KILLFOCUS handler moved the focus elsewhere, the new control's SETFOCUS is skipped.
  if (control != nullptr && m_pFocus == control) {
    control->SetFocusState(true);
    SendEvent(control, UIEVENT_SETFOCUS, m_ptLastMouse);
  }
}

bool CPaintManagerUI::AddNotifier(INotifyUI* notifier) { return AddOnce(&m_notifiers, notifier); }

bool CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) {
  return RemoveOnce(&m_notifiers, notifier);
}

void CPaintManagerUI::SendNotify(CControlUI* sender, const char* type, WPARAM wParam,
                                 LPARAM lParam) {
  TNotifyUI msg;
  msg.sType = type;
  msg.pSender = sender;
  msg.ptMouse = m_ptLastMouse;
  msg.wParam = wParam;
  msg.lParam = lParam;
  // The copy keeps the loop valid even when a notifier adds or removes notifiers during Notify.
  const std::vector<INotifyUI*> notifiers = m_notifiers;  // a notifier may remove itself
  for (INotifyUI* notifier : notifiers) notifier->Notify(msg);
}

bool CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* filter) {
  return AddOnce(&m_preFilters, filter);
}

bool CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* filter) {
  return RemoveOnce(&m_preFilters, filter);
}

bool CPaintManagerUI::PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  // Only keyboard messages reach the filters. The first filter that sets handled stops the loop,
  // and its result is stored in lRes.
  if (uMsg < WM_KEYFIRST || uMsg > WM_KEYLAST) return false;
  const std::vector<IMessageFilterUI*> filters = m_preFilters;
  for (IMessageFilterUI* filter : filters) {
    bool handled = false;
    const LRESULT result = filter->MessageHandler(uMsg, wParam, lParam, handled);
    if (handled) {
      lRes = result;
      return true;
    }
  }
  return false;
}

bool CPaintManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  // True is returned only for WM_PAINT, and for key and character messages while a control has the
  // focus. Every other message is left to the window's own handling as well.
  lRes = 0;
  platform::skin::UiScriptSeeWindow(*this, uMsg, wParam);
  switch (uMsg) {
    case WM_PAINT:
      Paint();
      return true;
    case WM_SIZE:
      NeedUpdate();
      return false;
    case WM_MOUSEMOVE:
      MouseMove(PointOf(lParam), wParam);
      return false;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      ButtonDown(uMsg, PointOf(lParam), wParam);
      return false;
    case WM_LBUTTONUP:
      ButtonUp(PointOf(lParam), wParam);
      return false;
    case WM_MOUSEWHEEL: {
      POINT pt = PointOf(lParam);
      // Wheel messages carry screen coordinates, unlike the other mouse messages, so the point is
      // converted before the hit test.
      ScreenToClient(m_hWnd, &pt);
      if (CControlUI* control = FindControl(pt))
        SendEvent(control, UIEVENT_SCROLLWHEEL, pt,
                  static_cast<WPARAM>(GET_WHEEL_DELTA_WPARAM(wParam)));
      return false;
    }
    case WM_MOUSELEAVE:
      SetHover(nullptr, m_ptLastMouse);
      return false;
    case WM_KILLFOCUS:
      // If the window loses focus while the button is held, a button-up at (-1, -1) is sent to the
      // pressed control, and the capture is released.
      if (m_pEventClick != nullptr) ButtonUp(POINT{-1, -1}, 0);
      SetHover(nullptr, m_ptLastMouse);
      return false;
    case WM_KEYDOWN:
      if (m_pFocus == nullptr) return false;
      SendEvent(m_pFocus, UIEVENT_KEYDOWN, m_ptLastMouse, wParam);
      return true;
    case WM_CHAR:
      if (m_pFocus == nullptr) return false;
      SendEvent(m_pFocus, UIEVENT_CHAR, m_ptLastMouse, wParam);
      return true;
    default:
      return false;
  }
}

void CPaintManagerUI::SendEvent(CControlUI* control, UIEventType type, POINT pt, WPARAM wParam,
                                WPARAM keys) {
  TEventUI event;
  event.Type = type;
  event.pSender = control;
  event.ptMouse = pt;
  event.wParam = wParam;
  event.wKeyState = keys;
  control->DoEvent(event);
}

void CPaintManagerUI::SetHover(CControlUI* control, POINT pt) {
  // Uses the same order as SetFocus: LEAVE to the old control first, and ENTER is skipped if a
  // LEAVE handler changed the hover.
  if (control == m_pEventHover) return;
  CControlUI* previous = m_pEventHover;
  m_pEventHover = control;
  if (previous != nullptr) SendEvent(previous, UIEVENT_MOUSELEAVE, pt);
  if (control != nullptr && m_pEventHover == control) SendEvent(control, UIEVENT_MOUSEENTER, pt);
}

void CPaintManagerUI::MouseMove(POINT pt, WPARAM keys) {
  m_ptLastMouse = pt;
  CControlUI* control = FindControl(pt);
  // Disabled controls never become the hover control.
  if (control != nullptr && !control->IsEnabled()) control = nullptr;
  SetHover(control, pt);
  // While the button is held, move events go to the pressed control, even when the mouse is
  // outside it.
  if (m_pEventClick != nullptr) {
    SendEvent(m_pEventClick, UIEVENT_MOUSEMOVE, pt, 0, keys);
  } else if (m_pEventHover != nullptr) {
    SendEvent(m_pEventHover, UIEVENT_MOUSEMOVE, pt, 0, keys);
  }
}

void CPaintManagerUI::ButtonDown(UINT uMsg, POINT pt, WPARAM keys) {
  m_ptLastMouse = pt;
  CControlUI* control = FindControl(pt);
  // A click on empty space, or on a control that cannot take focus, clears the focus.
  SetFocus(control != nullptr && control->IsFocusable() && control->IsEnabled() ? control
                                                                                : nullptr);
  if (control == nullptr) return;
  m_pEventClick = control;
  // The capture keeps moves and the release reaching this window even when they happen outside it.
  SetCapture(m_hWnd);
  SendEvent(control, uMsg == WM_LBUTTONDBLCLK ? UIEVENT_DBLCLICK : UIEVENT_BUTTONDOWN, pt, 0, keys);
}

void CPaintManagerUI::ButtonUp(POINT pt, WPARAM keys) {
  m_ptLastMouse = pt;
  if (GetCapture() == m_hWnd) ReleaseCapture();
  // m_pEventClick is cleared before BUTTONUP is sent, so a handler that re-enters sees no pressed
  // control.
  CControlUI* control = m_pEventClick;
  m_pEventClick = nullptr;
  if (control != nullptr) SendEvent(control, UIEVENT_BUTTONUP, pt, 0, keys);
}

void CPaintManagerUI::Invalidate(const RECT& rect) {
  if (m_hWnd != nullptr) InvalidateRect(m_hWnd, &rect, FALSE);
}

void CPaintManagerUI::NeedUpdate() {
  m_bUpdateNeeded = true;
  // A null rectangle invalidates the whole client area, so the next paint redraws everything after
  // layout.
  if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CPaintManagerUI::ReapObjects(CControlUI* control) {
  if (IsWithin(m_pFocus, control)) m_pFocus = nullptr;
  if (IsWithin(m_pEventHover, control)) m_pEventHover = nullptr;
  if (IsWithin(m_pEventClick, control)) m_pEventClick = nullptr;
}

void CPaintManagerUI::UpdateLayout() {
  // The flag is cleared before SetPos, so a NeedUpdate raised during positioning leaves it set for
  // the next pass.
  if (!m_bUpdateNeeded || m_pRoot == nullptr) return;
  m_bUpdateNeeded = false;
  RECT client{0, 0, 0, 0};
  GetClientRect(m_hWnd, &client);
  m_pRoot->SetPos(client);
}

void CPaintManagerUI::Paint() {
  PAINTSTRUCT ps;
  // In this backend BeginPaint hands back a cairo context; without one there is nothing to paint
  // or end.
  auto* cr = static_cast<cairo_t*>(BeginPaint(m_hWnd, &ps));
  if (cr == nullptr) return;
  UpdateLayout();
  // A layered window starts from transparency, its alpha giving its shape; any other from
  // black, which is what a display without alpha shows for it.
  cairo_save(cr);
  // SOURCE replaces pixels, alpha included, instead of blending over what the frame held before.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 0, 0, 0, m_bLayered ? 0 : 1);
  cairo_paint(cr);
  cairo_restore(cr);
  // When faded, the image and controls are drawn into one group and then composited at the window
  // opacity, so overlapping controls fade as a single picture. For example, an opacity of 128
  // paints the group at about 0.50 alpha.
  const bool faded = m_bLayered && m_nOpacity < 255;
  if (faded) cairo_push_group(cr);
  RECT client{0, 0, 0, 0};
  GetClientRect(m_hWnd, &client);
  // The layered image is drawn beneath the controls, from this window's own package, which may be
  // null.
  if (m_bLayered) platform::skin::DrawImage(cr, m_package.get(), m_sLayeredImage, client);
  if (m_pRoot != nullptr) m_pRoot->DoPaint(cr, ps.rcPaint);
  if (faded) {
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, m_nOpacity / 255.0);
  }
  EndPaint(m_hWnd, &ps);
  // windowinit is sent once per attached root, after its first paint has finished.
  if (m_bFirstPaint && m_pRoot != nullptr) {
    m_bFirstPaint = false;
    SendNotify(m_pRoot, "windowinit");
  }
}
