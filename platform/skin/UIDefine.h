#pragma once
// The toolkit's shared vocabulary: notifications to windows, the interfaces a window joins
// (notifier, message filter, builder callback) and the events controls receive.
#include <string>

#include "platform/window/WinUser.h"

class CControlUI;

// A control's notification: "windowinit", "click", "selectchanged", "itemselect",
// "setfocus", "killfocus", "textchanged".
struct TNotifyUI {
  std::string sType;
  CControlUI* pSender = nullptr;
  DWORD dwTimestamp = 0;
  POINT ptMouse = {0, 0};
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

class INotifyUI {
 public:
  virtual ~INotifyUI() = default;
  virtual void Notify(TNotifyUI& msg) = 0;
};

// Sees the window's key messages before anything else (the pre-translate filter).
class IMessageFilterUI {
 public:
  virtual ~IMessageFilterUI() = default;
  virtual LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) = 0;
};

// Creates controls for layout elements the toolkit does not know; null skips the element.
class IDialogBuilderCallback {
 public:
  virtual ~IDialogBuilderCallback() = default;
  virtual CControlUI* CreateControl(const char* pstrClass) = 0;
};

enum UIEventType {
  UIEVENT_MOUSEMOVE,
  UIEVENT_MOUSEENTER,
  UIEVENT_MOUSELEAVE,
  UIEVENT_BUTTONDOWN,
  UIEVENT_BUTTONUP,
  UIEVENT_DBLCLICK,
  UIEVENT_SCROLLWHEEL,
  UIEVENT_KEYDOWN,
  UIEVENT_CHAR,
  UIEVENT_SETFOCUS,
  UIEVENT_KILLFOCUS,
};

struct TEventUI {
  UIEventType Type;
  CControlUI* pSender = nullptr;
  POINT ptMouse = {0, 0};  // client coordinates
  WPARAM wParam = 0;       // key, character or wheel delta
  WPARAM wKeyState = 0;    // MK_* flags
};

// Where a window's layouts come from (WindowImplBase::GetResourceType).
enum UILIB_RESOURCETYPE {
  UILIB_FILE = 1,
  UILIB_ZIP = 2,
  UILIB_RESOURCE = 3,
  UILIB_ZIPRESOURCE = 4,  // a "ZIPRES" resource of the program, by GetResourceID
};
