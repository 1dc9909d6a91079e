#pragma once
// The running program's folder and its own resources (configuration table, INI resource,
// server list, the BitTorrent library kept for repair, the installer's carried files).
#include "Tabrix/core/AutoString.h"
#include "platform/os/WinTypes.h"

// The executable's folder with '\' separators and a trailing '\'.
AString GetModuleDirectory();

class CResourceHelper {
 public:
  static CResourceHelper* GetInstance();
  static void ReleaseInstance();

  // The bytes of a resource of the program (not zero-terminated, valid for the life of the
  // process) and their count in size; null, size untouched, when it is missing.
  void* LoadResourceData(int id, const char* type, DWORD& size);
  // Writes the resource into a new file at the path. False when the file cannot be made, the
  // resource is missing (an empty file stays behind) or not every byte reached the file.
  bool ExtractResourceToFile(const char* path, const char* type, const char* name);
  // No font is registered per process here: nothing to remove.
  void RemovePrivateFont() {}

  const AString& FontPath() const { return mFontPath; }

 private:
  CResourceHelper();
  ~CResourceHelper() { RemovePrivateFont(); }

  AString mFontPath;
};
