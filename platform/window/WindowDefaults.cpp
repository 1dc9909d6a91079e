// What a window procedure leaves to the system: the default answers, registered message ids,
// the system message box and icons.
#include <map>
#include <mutex>
#include <string>

#include "platform/os/process/Resource.h"
#include "platform/os/text/CodePage.h"
#include "platform/window/WinUser.h"
#include "platform/window/WindowBackend.h"
#include "platform/window/WindowInput.h"

// An icon is only the bytes of its ICON resource, which WM_SETICON hands to the backend as PNG.
struct HICON__ {
  std::string png;
};

namespace {

bool IsAltF4(UINT message, WPARAM wParam) { return message == WM_SYSKEYDOWN && wParam == VK_F4; }

}  // namespace

// When the window procedure answers HTCAPTION, a left press starts a caption drag; this default
// answers HTCLIENT, so no drag starts. WM_CLOSE destroys the window, and an Alt+F4 key (which is
// how DeliverCloseRequest arrives) posts WM_CLOSE. WM_PAINT runs an empty BeginPaint/EndPaint
// pair.
LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_NCHITTEST:
      return HTCLIENT;
    case WM_SYSCOMMAND:
      if (wParam == SC_MINIMIZE) ShowWindow(hwnd, SW_MINIMIZE);
      if (wParam == SC_RESTORE) ShowWindow(hwnd, SW_RESTORE);
      if (wParam == SC_CLOSE) PostMessage(hwnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_NCLBUTTONDOWN:
      if (wParam == HTCAPTION) platform::window::BeginCaptionDrag(hwnd);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(hwnd, &paint);
      EndPaint(hwnd, &paint);
      return 0;
    }
    case WM_SETICON:
      // Only a non-null big icon reaches the backend, and a small one is ignored.
      if (lParam != 0 && wParam == ICON_BIG) {
        platform::window::CurrentWindowBackend().windowIcon(hwnd,
                                                            reinterpret_cast<HICON>(lParam)->png);
      }
      return 0;
    default:
      if (IsAltF4(message, wParam)) PostMessage(hwnd, WM_CLOSE, 0, 0);
      return 0;
  }
}

HRESULT DwmIsCompositionEnabled(BOOL* enabled) {
  if (enabled == nullptr) return E_FAIL;
  *enabled = platform::window::CurrentWindowBackend().composited() ? TRUE : FALSE;
  return S_OK;
}

UINT RegisterWindowMessageA(const char* name) {
  if (name == nullptr || *name == 0) return 0;
  // Allocated once and never deleted, so calls made late in process shutdown still find them.
  static std::mutex* mutex = new std::mutex;
  static auto* ids = new std::map<std::string, UINT>;
  std::lock_guard<std::mutex> lock(*mutex);
  std::string key(name);
  // Names are compared without regard to ASCII case.
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');  // names are atoms
  // A new name gets 0xC000 plus the count of names before it. The first name gets 0xC000 and the
  // next distinct name gets 0xC001; "MyMsg" after "mymsg" finds the existing entry and returns
  // 0xC000 again.
  auto [it, added] = ids->emplace(key, static_cast<UINT>(0xC000 + ids->size()));
  return it->second;
}

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
  return platform::window::CurrentWindowBackend().messageBox(
      owner, platform::AnsiToUtf8(text != nullptr ? text : ""),
      platform::AnsiToUtf8(caption != nullptr ? caption : ""), type);
}

// Each call allocates a new icon that the caller frees with DestroyIcon. It answers null when the
// resource is absent or cannot be locked.
HICON LoadIconA(HMODULE module, LPCSTR name) {
  HRSRC found = FindResourceA(module, name, "ICON");
  HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) return nullptr;
  return new HICON__{std::string(static_cast<const char*>(bytes), SizeofResource(module, found))};
}

std::string platform::window::IconPng(HICON icon) { return icon != nullptr ? icon->png : ""; }

BOOL DestroyIcon(HICON icon) {
  delete icon;
  return icon != nullptr ? TRUE : FALSE;
}
