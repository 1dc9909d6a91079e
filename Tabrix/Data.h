#pragma once
// Read accessor of one value: a column of a record or a standalone value cell. Until records
// and value cells give accessors only the empty accessor is made, and its reads give empty
// values: every getter answers false and leaves its output untouched.
#include <typeinfo>

class AString;

class Data {
 public:
  bool empty() const { return true; }
  // The field type id of the value; 0 when there is none.
  int getType() const { return 0; }
  // The value as text; other types are converted into the accessor's own text.
  const char* c_str() const;
  const AString& string() const;
  bool get(int& out) const { return false; }
  bool get(float& out) const { return false; }
  bool get(unsigned long long& out) const { return false; }
  bool get(bool& out) const { return false; }
  // Copies the value into an object of the given type (a handle for object fields).
  bool get(void* out, const std::type_info& type) const { return false; }
};
