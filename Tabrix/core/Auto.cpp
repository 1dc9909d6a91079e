#include "Tabrix/core/Auto.h"

#include <cstdio>

#include "Tabrix/core/Assertx.h"
#include "Tabrix/core/Log.h"

namespace {

constexpr const char* kSource = "Tabrix/Auto";

}  // namespace

void AutoNullAccess(const char* typeName) {
  char function[256];
  std::snprintf(function, sizeof(function), "Auto<%s>::operator ->", typeName);
  AssertRaise(kSource, 66, function, "m_pBase!=NULL", "[%s] class's hand is null", typeName);
}
