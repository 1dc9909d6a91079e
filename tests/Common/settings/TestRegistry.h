#pragma once
// Sets and reads single HKCU values of the test's own registry, whatever their type.
#include <optional>
#include <string>
#include <utility>

#include "platform/os/stores/Registry.h"

namespace testing_support {

using RegValue = std::pair<DWORD, std::string>;  // type, bytes

// Creates the key as needed; false when the value could not be set.
bool PutRegValue(const char* keyPath, const char* name, DWORD type, const std::string& bytes);
bool PutRegDword(const char* keyPath, const char* name, DWORD value);
// Nothing when the key or the value is missing.
std::optional<RegValue> GetRegValue(const char* keyPath, const char* name);
std::optional<RegValue> DwordValue(DWORD value);

}  // namespace testing_support
