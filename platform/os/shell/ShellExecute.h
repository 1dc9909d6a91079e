#pragma once
// The shell's execute for programs: the file is started as a process of its own, with its
// arguments, in the given working folder. Verbs and documents have no counterpart here.
#include "platform/os/process/Process.h"
#include "platform/os/system/WinTypes.h"
#include "platform/os/threads/Handle.h"

constexpr DWORD SEE_MASK_NOCLOSEPROCESS = 0x00000040;
constexpr int SW_SHOWMAXIMIZED = 3;

struct SHELLEXECUTEINFOA {
  DWORD cbSize = sizeof(SHELLEXECUTEINFOA);
  DWORD fMask = 0;
  HWND hwnd = nullptr;
  const char* lpVerb = nullptr;        // null or "open"
  const char* lpFile = nullptr;        // the program
  const char* lpParameters = nullptr;  // none: null or empty
  // Unlike the Windows record the arguments are a list (ANSI texts, null-terminated; null:
  // none): each reaches the program as one argument, whatever blanks or quotes it holds.
  const char* const* lpArguments = nullptr;
  const char* lpDirectory = nullptr;  // working folder; null keeps ours
  int nShow = 0;                      // the window manager decides how windows show
  HMODULE hInstApp = nullptr;         // above 32 when started, else an error number
  HANDLE hProcess = nullptr;          // with SEE_MASK_NOCLOSEPROCESS, for the caller to close
};

// A program that came without execute bits (downloads carry none) gets them wherever it has
// read bits; the started process is reaped as soon as it ends, even while its handle is held.
// FALSE, with the last error, when the program could not be started (missing, not
// executable, the working folder missing) or parameters or another verb were asked for.
BOOL ShellExecuteExA(SHELLEXECUTEINFOA* info);

namespace platform {

// ShellExecuteExA, the program also inheriting the descriptor (null: none).
BOOL ShellExecuteInheriting(SHELLEXECUTEINFOA* info, const InheritedDescriptor* inherited);

}  // namespace platform
