#pragma once
// The registry as the programs use it: HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE, keys
// created, opened and deleted with their subtrees, REG_SZ, REG_DWORD and REG_BINARY values
// (other types are kept as raw bytes), names compared without case, Windows result codes.
// Each root is one REGEDIT4-like UTF-8 text file in $XDG_CONFIG_HOME/Morvane/registry/,
// read again by every call and rewritten atomically under a process and a file lock, so
// several programs share it; lines it cannot read are kept as they stand. A root whose file
// exists but cannot be read answers ERROR_ACCESS_DENIED to every open, query and change, and
// is never rewritten.
#include <cstdint>
#include <string>

#include "platform/os/system/LastError.h"
#include "platform/os/system/WinTypes.h"

struct HKEY__;
using HKEY = HKEY__*;
using LSTATUS = LONG;
using REGSAM = DWORD;

inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t{0x80000001});
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t{0x80000002});

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM DELETE = 0x00010000;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Creates the key and every missing parent; *disposition tells whether it existed.
LSTATUS RegCreateKeyExA(HKEY key, const char* subKey, DWORD reserved, char* keyClass, DWORD options,
                        REGSAM access, void* security, HKEY* result, DWORD* disposition);
LSTATUS RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM access, HKEY* result);
// Null data asks only for the size; a buffer too small gives ERROR_MORE_DATA and the size.
// A REG_SZ value comes back as ANSI text with its terminating zero.
LSTATUS RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                         DWORD* dataSize);
// A REG_SZ value is the ANSI text up to its first zero within the size.
LSTATUS RegSetValueExA(HKEY key, const char* valueName, DWORD reserved, DWORD type,
                       const BYTE* data, DWORD dataSize);
LSTATUS RegDeleteValueA(HKEY key, const char* valueName);
// The name (ANSI) of the index-th sub key, in name order without case; *nameSize holds the
// buffer's characters with the terminator and comes back as the name's length without it.
// ERROR_NO_MORE_ITEMS past the last, ERROR_MORE_DATA when the name does not fit. The class
// and time are not kept here: a class comes back empty, the time untouched.
LSTATUS RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved,
                      char* keyClass, DWORD* classSize, void* lastWriteTime);
// Deletes a key that has no sub key (ERROR_ACCESS_DENIED while it has one), with its values.
LSTATUS RegDeleteKeyA(HKEY key, const char* subKey);
// With a sub key: that key and everything below it. Without: everything below the key and
// its values; the key itself stays.
LSTATUS RegDeleteTreeA(HKEY key, const char* subKey);
LSTATUS RegCloseKey(HKEY key);

namespace platform {

// Kernel path of a root's file (for tests and diagnostics); empty for an unknown root.
std::string RegistryFilePath(HKEY root);

}  // namespace platform
