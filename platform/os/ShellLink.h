#pragma once
// The shell-link object and the few COM calls that make it. Saving a link writes a
// freedesktop Desktop Entry (UTF-8) at the link's path mapped through the file layer
// ("Morvane.lnk" becomes "Morvane.desktop"), written atomically.
#include <cstdint>

#include "platform/os/WinTypes.h"

using ULONG = std::uint32_t;

constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
using CLSID = GUID;
using IID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

bool operator==(const GUID& a, const GUID& b);

extern const CLSID CLSID_ShellLink;
extern const IID IID_IUnknown;
extern const IID IID_IShellLinkA;
extern const IID IID_IPersistFile;

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

struct IShellLinkA : IUnknown {
  virtual HRESULT SetPath(LPCSTR file) = 0;
  virtual HRESULT SetWorkingDirectory(LPCSTR folder) = 0;

 protected:
  ~IShellLinkA() = default;
};

struct IPersistFile : IUnknown {
  // file: UTF-16 path of the link; remember makes it the object's current file.
  virtual HRESULT Save(const char16_t* file, BOOL remember) = 0;

 protected:
  ~IPersistFile() = default;
};

HRESULT CoInitialize(void* reserved);
void CoUninitialize();
// Only CLSID_ShellLink (in-process) is known.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out);

namespace platform {

// Test-only: while false, CoCreateInstance fails as on a machine without the shell's class.
void SetShellLinkAvailable(bool available);

}  // namespace platform
