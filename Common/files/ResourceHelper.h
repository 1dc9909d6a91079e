#pragma once
// The running program's folder and its own resources (configuration table, INI resource,
// server list, the BitTorrent library kept for repair, the installer's carried files).
#include <string>

#include "Tabrix/core/AutoString.h"
#include "platform/os/files/FolderHandle.h"
#include "platform/os/system/WinTypes.h"

// The executable's folder with '\' separators and a trailing '\'.
AString GetModuleDirectory();

class CResourceHelper {
 public:
  static CResourceHelper* GetInstance();
  static void ReleaseInstance();

  // The bytes of a resource of the program (not zero-terminated, valid for the life of the
  // process) and their count in size; null, size untouched, when it is missing.
  void* LoadResourceData(int id, const char* type, DWORD& size);
  // Writes the resource into the file at the path, through a file beside it renamed into place:
  // a cut write never leaves part of it, and a link at the path is replaced, never written
  // through. False when the file cannot be written or the resource is missing (an empty file
  // then stays behind, as the program has always left it).
  bool ExtractResourceToFile(const char* path, const char* type, const char* name,
                             unsigned mode = 0644);
  // The same into the file of that name (kernel bytes) in a folder held open.
  bool ExtractResourceInto(const platform::fs::FolderHandle& folder, const std::string& file,
                           const char* type, const char* name, unsigned mode = 0644);
  // No font is registered per process here: nothing to remove.
  void RemovePrivateFont() {}

  const AString& FontPath() const { return mFontPath; }

 private:
  CResourceHelper();
  ~CResourceHelper() { RemovePrivateFont(); }

  AString mFontPath;
};
