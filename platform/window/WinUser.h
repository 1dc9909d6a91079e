#pragma once
// The window-message calls the system's code is written with: window handles, one message
// queue per thread that owns windows, posted and sent messages, timers and properties. Which
// display (if any) stands behind the windows is the business of the installed backend.
#include <chrono>
#include <functional>

#include "platform/os/Handle.h"
#include "platform/os/WinTypes.h"

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;  // timer clock, milliseconds
};

using WNDPROC = LRESULT (*)(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
using TIMERPROC = void (*)(HWND hwnd, UINT message, UINT_PTR id, DWORD time);

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

constexpr int GWLP_USERDATA = -21;

constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;
constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;

// Only the owning thread may destroy a window or set and kill its timers.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);

// From any thread. FALSE for a null, unknown or destroyed window; a message with a parameter
// deleter then has its parameter freed at once (see SetParamDeleter).
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The owning thread calls the procedure directly; any other thread waits until the owner
// takes the message from its loop, and meanwhile answers messages sent to its own windows.
// 0 for a null, unknown or destroyed window.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// A due timer gives one WM_TIMER (id in wParam) when no posted message waits; it never
// piles up, and its next period starts when that message is taken. Setting an existing id
// restarts it. The answer is non-zero on success.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// 0 for WM_QUIT, -1 for an invalid window filter, otherwise non-zero. Both first answer the
// messages sent to this thread's windows. Filters: a window (null: any) and a message range
// (0, 0: all); WM_QUIT passes every filter.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg);
// A message whose window is gone has its heap parameter freed instead.
LRESULT DispatchMessage(const MSG* msg);
void PostQuitMessage(int exitCode);

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index);
// Answers the previous value.
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);

// Property names compare without case, as atoms do.
BOOL SetPropA(HWND hwnd, const char* name, HANDLE data);
HANDLE GetPropA(HWND hwnd, const char* name);
HANDLE RemovePropA(HWND hwnd, const char* name);

// The newest window whose class name and title match (null matches any; no case).
HWND FindWindowA(const char* className, const char* title);

namespace platform::window {

// A window owned by the calling thread; WM_CREATE reaches it first (-1 refuses the window,
// the answer is then null). userData is its GWLP_USERDATA.
HWND CreateHeadlessWindow(WNDPROC procedure, void* userData, const char* className = nullptr,
                          const char* title = nullptr);

// Frees the heap parameter of a posted message that will never reach its window.
using ParamDeleter = void (*)(WPARAM wParam, LPARAM lParam);
// From then on PostMessage owns the parameters of that message: whatever is posted is either
// delivered (and freed by the receiving window) or freed by the window layer; null removes it.
void SetParamDeleter(UINT message, ParamDeleter deleter);

// Runs the calling thread's loop until done() holds or bound real time has passed; true when
// done() held. done() is asked again after each message, so it should turn true through one
// (a change made without a message is only seen at the bound). A WM_QUIT taken meanwhile is
// posted again and ends the pump.
bool PumpMessages(const std::function<bool()>& done, std::chrono::milliseconds bound);

}  // namespace platform::window
