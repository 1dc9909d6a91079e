#pragma once
// The shell-link object and the few COM calls that make it. Saving a link writes a
// freedesktop Desktop Entry (UTF-8) at the link's path mapped through the file layer
// ("Morvane.lnk" becomes "Morvane.desktop"), written atomically, that GLib's desktop entry
// reader loads and starts whatever characters the paths hold. A path the file layer does not
// map to a desktop entry (outside the shortcut folders) fails the save.
#include <cstdint>
#include <string>

#include "platform/os/files/FolderHandle.h"
#include "platform/os/system/WinTypes.h"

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
  // The entry's comment; empty writes none.
  virtual HRESULT SetDescription(LPCSTR text) = 0;
  // A program file holds no icon a desktop can read: here the path names an image file, and
  // the index has no meaning. Empty writes no icon.
  virtual HRESULT SetIconLocation(LPCSTR path, int index) = 0;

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

// What a desktop entry says that a shell link has no field for, from the link object's
// QueryInterface: the menu categories ("Game;"), and the window class (WM_CLASS) of the
// program's windows, by which a task bar groups them under the entry.
extern const IID IID_IDesktopEntry;

struct IDesktopEntry : IUnknown {
  virtual HRESULT SetCategories(LPCSTR categories) = 0;
  virtual HRESULT SetWindowClass(LPCSTR windowClass) = 0;

 protected:
  ~IDesktopEntry() = default;
};

// Removes what a save of a link, killed while it wrote the desktop entry of that name in the
// folder, left beside it: the entry's temporary (the file layer's whole-file writer names it),
// a regular file that no live writer holds; links, folders and the temporaries of other names
// stay. For a removal of the entry. errno is kept.
void RemoveAbandonedEntryTemporaries(const fs::FolderHandle& folder, const std::string& entry);

// The program a desktop entry in the folder starts (kernel path), as a saved link writes it;
// false when the entry is no regular file (a link is not followed), or holds no such command.
bool ReadShortcutTarget(const fs::FolderHandle& folder, const std::string& entry,
                        std::string* target);

// Test-only: while false, CoCreateInstance fails as on a machine without the shell's class.
void SetShellLinkAvailable(bool available);

}  // namespace platform
