#pragma once
// Version blocks of programs. Each program's build embeds its four-number version (cmake:
// morvane_program_version) as the section ".morvane_version" of its file; the calls answer for
// the running program and for any other such file, with the fixed-information root and one
// translation entry.
#include "platform/os/system/WinTypes.h"

struct VS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

namespace platform {

// What the build embeds; a program without one has no version block.
struct ProgramVersion {
  WORD parts[4];
};

}  // namespace platform

// 0 for a file that carries no version (or cannot be read).
DWORD GetFileVersionInfoSizeA(const char* fileName, DWORD* handle);
BOOL GetFileVersionInfoA(const char* fileName, DWORD handle, DWORD size, void* data);
// "\" gives the VS_FIXEDFILEINFO, "\VarFileInfo\Translation" one (language, code page) pair.
BOOL VerQueryValueA(const void* block, const char* subBlock, void** buffer, UINT* size);
