#pragma once
// The display's monitors: one process-wide list that a display backend or a test sets. Until
// then there is one primary 1920x1080 monitor at (0,0).
#include <cstdint>
#include <vector>

#include "platform/os/system/WinTypes.h"

struct HMONITOR__;
using HMONITOR = HMONITOR__*;
using HDC = void*;
using LPRECT = RECT*;
using LPCRECT = const RECT*;

struct MONITORINFO {
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
};
using LPMONITORINFO = MONITORINFO*;

constexpr DWORD MONITORINFOF_PRIMARY = 0x1;
constexpr UINT SPI_GETWORKAREA = 0x0030;
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;

using MONITORENUMPROC = BOOL (*)(HMONITOR monitor, HDC dc, LPRECT rect, LPARAM data);

namespace platform::window {

struct Monitor {
  RECT rect;
  RECT work;
  bool primary;
};

std::vector<Monitor> Monitors();
// A list without a primary monitor makes its first one the primary.
void SetMonitors(std::vector<Monitor> monitors);
void ResetMonitors();

// Moves the window, keeping its size, to the middle of its owner when the owner shows, else
// of the primary work area: the centring of every window kind here.
void CenterOverOwner(HWND hwnd);

}  // namespace platform::window

// Calls back once per monitor in list order, until the callback answers FALSE. A device
// context or a clip rectangle is not supported (FALSE).
BOOL EnumDisplayMonitors(HDC dc, LPCRECT clip, MONITORENUMPROC callback, LPARAM data);
// FALSE for a handle of an earlier list or a record whose cbSize is too small.
BOOL GetMonitorInfoA(HMONITOR monitor, LPMONITORINFO info);
// SM_CXSCREEN and SM_CYSCREEN: the primary monitor's size; 0 for anything else.
int GetSystemMetrics(int index);
// SPI_GETWORKAREA only: the primary monitor's work area into the RECT at out.
BOOL SystemParametersInfoA(UINT action, UINT param, void* out, UINT winIni);
