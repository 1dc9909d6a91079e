#pragma once
// Int64MapIndex: unique signed 64-bit keys in a balanced ordered map; the kind of UINT64 key
// fields, whose values from 2^63 sort below 0. A present key is refused.
#include <map>

#include "Tabrix/table/KeyedIndex.h"

class Int64IndexRecordIt;

class Int64MapIndex : public StdMapRecordIndex<Int64MapIndex, long long,
                                               std::map<long long, Auto<BaseRecord>>, false> {
 public:
  using It = Int64IndexRecordIt;

  ~Int64MapIndex() override;

  bool InsertLast(Auto<BaseRecord> record) override;
  // The last entry; at the end when empty.
  Auto<RecordIt> GetLastRecordIt() override;
  // Entries from the record's key to the last one, inclusive; 0 when the key is absent.
  long long GetRecordPos(Auto<BaseRecord> record) override;
  long long GetNextGrowthKey() override;
  Auto<BaseRecord> GetLastRecord() override;
};
TABRIX_TYPE_NAME(Int64MapIndex, "class Int64MapIndex");

class Int64IndexRecordIt : public StdRecordIt<Int64IndexRecordIt, Int64MapIndex> {
 public:
  using StdRecordIt::StdRecordIt;
  bool GetKey(long long& key) override;
};
TABRIX_TYPE_NAME(Int64IndexRecordIt, "class Int64IndexRecordIt");
