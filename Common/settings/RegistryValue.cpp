/*
 * Wraps RegQueryValueExA and RegSetValueExA. Reads check the type and size and leave the output
 * untouched on any mismatch or failure, and writes log the status when they fail.
 */
#include "Common/settings/RegistryValue.h"

#include <cstring>

#include "Tabrix/core/Log.h"

namespace {

// A value that cannot be written keeps its old content; the caller goes on, the log says why.
bool Written(LSTATUS status, const char* method, const char* name) {
  if (status == ERROR_SUCCESS) return true;
  ErrorLine("Common/RegistryValue", __LINE__, method, "写入注册表失败: Value=%s, ErrorCode=%d",
            name != nullptr ? name : "", static_cast<int>(status));
  return false;
}

}  // namespace

bool QueryRegBinary(HKEY key, const char* name, std::string* bytes, DWORD maxSize) {
  DWORD type = REG_NONE;
  DWORD size = 0;
  // The first query passes no buffer, so it learns only the type and size, and a value over
  // maxSize is refused before anything is allocated.
  if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      type != REG_BINARY || size > maxSize)
    return false;
  std::string data(size, '\0');
  // A zero-byte value skips the second read and comes back as an empty string.
  if (size > 0 && (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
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
  // A value longer than the four-byte buffer fails the call, and a shorter one fails the size
  // check, so only exactly four bytes reach the output.
  if (RegQueryValueExA(key, name, nullptr, &type, data, &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof(DWORD))
    return false;
  std::memcpy(value, data, sizeof(DWORD));
  return true;
}

bool SetRegBinary(HKEY key, const char* name, const std::string& bytes) {
  return Written(RegSetValueExA(key, name, 0, REG_BINARY,
                                reinterpret_cast<const BYTE*>(bytes.data()),
                                static_cast<DWORD>(bytes.size())),
                 "SetRegBinary", name);
}

bool SetRegDword(HKEY key, const char* name, DWORD value) {
  BYTE data[sizeof(DWORD)];
  // RegSetValueExA takes bytes, so the DWORD is copied in host order, which the little-endian
  // REG_DWORD layout matches on Windows.
  std::memcpy(data, &value, sizeof(DWORD));
  return Written(RegSetValueExA(key, name, 0, REG_DWORD, data, sizeof(data)), "SetRegDword", name);
}
