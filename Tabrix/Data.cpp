/*
 * Reads of an empty value: c_str gives an empty literal and string a shared static empty AString.
 */
#include "Tabrix/Data.h"

#include "Tabrix/AutoString.h"

const char* Data::c_str() const { return ""; }

const AString& Data::string() const {
  static const AString empty;
  return empty;
}
