/*
 * Thin typed wrappers over the ANSI registry calls that accept a value only when its type and size
 * match what the caller asks for.
 */
#include "Common/RegistryValue.h"

#include <cstring>

bool QueryRegBinary(HKEY key, const char* name, std::string* bytes, DWORD maxSize) {
  DWORD type = REG_NONE;
  DWORD size = 0;
  // The first query only learns type and size, so an oversized value is refused before any buffer
  // is made; a zero-size value yields an empty string.
  if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      type != REG_BINARY || size > maxSize)
    return false;
  std::string data(size, '\0');
  if (size > 0 &&
      (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                        &size) != ERROR_SUCCESS ||
       type != REG_BINARY))
    return false;
  data.resize(size);  // the value may have shrunk between the two reads
  *bytes = std::move(data);
  return true;
}

bool QueryRegDword(HKEY key, const char* name, DWORD* value) {
  DWORD type = REG_NONE;
  BYTE data[sizeof(DWORD)] = {};
  DWORD size = sizeof(data);
  // The four-byte buffer makes a longer value fail the query, and the size check refuses a shorter
  // one.
  if (RegQueryValueExA(key, name, nullptr, &type, data, &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof(DWORD))
    return false;
  std::memcpy(value, data, sizeof(DWORD));
  return true;
}

bool SetRegBinary(HKEY key, const char* name, const std::string& bytes) {
  return RegSetValueExA(key, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(bytes.data()),
                        static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
}

bool SetRegDword(HKEY key, const char* name, DWORD value) {
  BYTE data[sizeof(DWORD)];
  std::memcpy(data, &value, sizeof(DWORD));
  return RegSetValueExA(key, name, 0, REG_DWORD, data, sizeof(data)) == ERROR_SUCCESS;
}
