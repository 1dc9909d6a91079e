#include "Tabrix/core/Auto.h"

#include <cstdio>

#include "Tabrix/core/Assertx.h"
#include "Tabrix/core/Data.h"
#include "Tabrix/core/Log.h"

namespace {

constexpr const char* kSource = "Tabrix/Auto";
// The object pointer's static type, as the messages have always printed it.
constexpr const char* kObjectPointerType = "class AutoBase *";

}  // namespace

void AutoNullAccess(const char* typeName) {
  char function[256];
  std::snprintf(function, sizeof(function), "Auto<%s>::operator ->", typeName);
  AssertRaise(kSource, 66, function, "m_pBase!=NULL", "[%s] class's hand is null", typeName);
}

// The first of the handle base's virtual operations: defining it here puts the base's virtual
// table in the core, with the streams that derive from it.
Data AutoBase::_getData(int col) {
  ErrorLine(kSource, 29, "AutoBase::_getData",
            "\r\nNo overwrite AutoBase _getData function, or load error data object [%s] of key "
            "[%d]\r\n",
            kObjectPointerType, col);
  return Data();
}

Data AutoBase::_getData(const char* fieldName) {
  ErrorLine(kSource, 28, "AutoBase::_getData",
            "\r\nNo overwrite AutoBase _getData function, or load error data object [%s] of key "
            "[%s]\r\n",
            kObjectPointerType, fieldName != nullptr ? fieldName : "");
  return Data();
}

Data AutoNullIndex(const char* typeName, int col) {
  char function[256];
  std::snprintf(function, sizeof(function), "Auto<%s>::operator []", typeName);
  ErrorLine(kSource, 101, function, "\r\nERROR: Data object [%s] is NULL, when get >[%d]\r\n",
            typeName, col);
  return Data();
}

Data AutoNullIndex(const char* typeName, const char* fieldName) {
  char function[256];
  std::snprintf(function, sizeof(function), "Auto<%s>::operator []", typeName);
  ErrorLine(kSource, 101, function, "\r\nERROR: Data object [%s] is NULL, when get >[%s]\r\n",
            typeName, fieldName != nullptr ? fieldName : "");
  return Data();
}
