/*
 * Finds the resource by type and id in the toolkit's instance module and hands its locked bytes to
 * the toolkit as its package.
 */
#include "DuiKit/SkinPackage.h"

#include "platform/os/process/Resource.h"
#include "platform/skin/UIManager.h"

bool LoadSkinPackage(const char* type, int id) {
  HMODULE module = CPaintManagerUI::GetInstance();
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), type);
  if (found == nullptr) return false;
  HGLOBAL loaded = LoadResource(module, found);
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  const DWORD size = SizeofResource(module, found);
  if (bytes != nullptr && size != 0) CPaintManagerUI::SetResourceZip(bytes, size);
  // Also true when the resource is empty or could not be locked.
  return true;
}
