#pragma once
// Read accessor of one value: a column of a record or a standalone value cell. Until records
// exist only the empty accessor is made, and its reads give empty values.

class Data {
 public:
  bool empty() const { return true; }
};
