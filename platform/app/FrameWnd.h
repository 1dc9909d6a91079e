#pragma once
// A top-level frame window. Registering its window class is a formality here: the window layer
// takes any class name, which FindWindowA then finds.
#include "platform/app/Wnd.h"

class CFrameWnd : public CWnd {
 public:
  // rect may be empty (the window then sizes itself); the menu is not supported (ignored).
  BOOL Create(const char* className, const char* title, DWORD style, const RECT& rect,
              CWnd* parent = nullptr, const char* menuName = nullptr);

 protected:
  // The application's main window ends the thread's loop as it goes.
  void OnNcDestroy() override;
};
