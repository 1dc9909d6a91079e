/*
 * Wraps the Windows registry calls that the settings tests use to plant and inspect single values
 * under HKEY_CURRENT_USER. Each function opens its key, does one operation, and closes the key
 * before returning.
 */
#include "tests/Common/settings/TestRegistry.h"

#include <cstring>

namespace testing_support {

bool PutRegValue(const char* keyPath, const char* name, DWORD type, const std::string& bytes) {
  HKEY key = nullptr;
  // RegCreateKeyExA opens the key or creates it, so the caller never has to set up the key first.
  if (RegCreateKeyExA(HKEY_CURRENT_USER, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return false;
  const bool set = RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                  static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
  RegCloseKey(key);
  return set;
}

bool PutRegDword(const char* keyPath, const char* name, DWORD value) {
  return PutRegValue(keyPath, name, REG_DWORD, DwordValue(value)->second);
}

std::optional<RegValue> GetRegValue(const char* keyPath, const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return std::nullopt;
  DWORD type = 0, size = 0;
  std::optional<RegValue> value;
  // The first query, with a null buffer, only asks for the size. The second fills a string of that
  // size, and substr keeps the size the second call reports.
  if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    std::string bytes(size, '\0');
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size) ==
        ERROR_SUCCESS)
      value.emplace(type, bytes.substr(0, size));
  }
  RegCloseKey(key);
  return value;
}

std::optional<RegValue> DwordValue(DWORD value) {
  // Copies the DWORD's bytes in machine order, the same form in which GetRegValue returns
  // REG_DWORD data.
  std::string bytes(sizeof(value), '\0');
  std::memcpy(bytes.data(), &value, sizeof(value));
  return RegValue(REG_DWORD, bytes);
}

}  // namespace testing_support
