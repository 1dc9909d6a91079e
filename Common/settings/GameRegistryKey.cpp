#include "Common/settings/GameRegistryKey.h"

#include "Common/startup/LaunchHelper.h"

namespace {

bool Open(HKEY* key) {
  return RegOpenKeyExA(HKEY_CURRENT_USER, kGameRegistryKey, 0, KEY_ALL_ACCESS, key) ==
         ERROR_SUCCESS;
}

}  // namespace

GameRegistryKey::GameRegistryKey() {
  open_ = Open(&key_);
  if (open_) return;
  // Made the way the launcher makes any of its keys, with an empty default value.
  CLaunchHelper::CreateRegValue(kGameRegistryKey, "", "");
  open_ = Open(&key_);
}

GameRegistryKey::~GameRegistryKey() {
  if (open_) RegCloseKey(key_);
}
