/*
 * Implements the window-message calls by forwarding each one to the WindowManager reached through
 * Instance(), and adds helpers that fill a WindowCreation or run the manager's message pump.
 */
#include "platform/window/WinUser.h"

#include "platform/window/WindowManager.h"

using platform::window::WindowManager;

BOOL DestroyWindow(HWND hwnd) { return WindowManager::Instance().destroy(hwnd); }
// exists answers a bool, so it is mapped to TRUE or FALSE explicitly.
BOOL IsWindow(HWND hwnd) { return WindowManager::Instance().exists(hwnd) ? TRUE : FALSE; }

// The wrapper checks nothing itself; null, unknown and destroyed windows are left to the manager.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return WindowManager::Instance().post(hwnd, message, wParam, lParam);
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return WindowManager::Instance().send(hwnd, message, wParam, lParam);
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  return WindowManager::Instance().setTimer(hwnd, id, elapse, proc);
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) { return WindowManager::Instance().killTimer(hwnd, id); }

// The answer can be -1 for an invalid filter, so a loop on it must test for a positive value, not
// merely non-zero.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  return WindowManager::Instance().getMessage(msg, hwnd, filterMin, filterMax);
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
  return WindowManager::Instance().peekMessage(msg, hwnd, filterMin, filterMax, removeMsg);
}

LRESULT DispatchMessage(const MSG* msg) { return WindowManager::Instance().dispatch(msg); }
void PostQuitMessage(int exitCode) { WindowManager::Instance().postQuit(exitCode); }

BOOL SetPropA(HWND hwnd, const char* name, HANDLE data) {
  return WindowManager::Instance().setProp(hwnd, name, data);
}

HANDLE GetPropA(HWND hwnd, const char* name) {
  return WindowManager::Instance().getProp(hwnd, name);
}

HANDLE RemovePropA(HWND hwnd, const char* name) {
  return WindowManager::Instance().removeProp(hwnd, name);
}

BOOL SetWindowTextA(HWND hwnd, const char* text) {
  return WindowManager::Instance().setTitle(hwnd, text);
}

int GetWindowTextA(HWND hwnd, char* buffer, int size) {
  return WindowManager::Instance().getTitle(hwnd, buffer, size);
}

HWND FindWindowA(const char* className, const char* title) {
  return WindowManager::Instance().find(className, title);
}

namespace platform::window {

HWND CreateHeadlessWindow(WNDPROC procedure, void* userData, const char* className,
                          const char* title) {
  // Only procedure, user data, class name and title are set; style, ex_style, owner and rectangle
  // keep their defaults of zero, null and an empty rectangle.
  WindowCreation creation;
  creation.procedure = procedure;
  creation.user_data = userData;
  creation.class_name = className;
  creation.title = title;
  return WindowManager::Instance().create(creation, false);
}

// The deleter is held by the one manager, so it applies to every later post of that message from
// any thread.
void SetParamDeleter(UINT message, ParamDeleter deleter) {
  WindowManager::Instance().setParamDeleter(message, deleter);
}

bool PumpMessages(const std::function<bool()>& done, std::chrono::milliseconds bound) {
  return WindowManager::Instance().pump(done, bound);
}

}  // namespace platform::window
