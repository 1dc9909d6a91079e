#pragma once
// Typed reads and writes of single registry values, as the device id and the game's display
// preferences use them: a value of another type or size than asked counts as absent.
#include <string>

#include "platform/os/stores/Registry.h"

// The bytes of a REG_BINARY value of at most maxSize bytes; false when it is missing, of
// another type or larger.
bool QueryRegBinary(HKEY key, const char* name, std::string* bytes, DWORD maxSize);
// A REG_DWORD value of exactly four bytes.
bool QueryRegDword(HKEY key, const char* name, DWORD* value);
// A failed write answers false with an error line.
bool SetRegBinary(HKEY key, const char* name, const std::string& bytes);
bool SetRegDword(HKEY key, const char* name, DWORD value);
