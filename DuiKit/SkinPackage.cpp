#include "DuiKit/SkinPackage.h"

#include "Tabrix/core/Log.h"
#include "platform/os/process/Resource.h"
#include "platform/skin/SkinError.h"
#include "platform/skin/UIManager.h"

namespace {

void LogSkinError(const char* source, int line, const char* function, const char* message) {
  ErrorLine(source, line, function, "%s", message);
}

}  // namespace

bool LoadSkinPackage(const char* type, int id) {
  platform::skin::SetSkinErrorHandler(&LogSkinError);
  HMODULE module = CPaintManagerUI::GetInstance();
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), type);
  if (found == nullptr) return false;
  HGLOBAL loaded = LoadResource(module, found);
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  const DWORD size = SizeofResource(module, found);
  if (bytes != nullptr && size != 0) CPaintManagerUI::SetResourceZip(bytes, size);
  return true;
}
