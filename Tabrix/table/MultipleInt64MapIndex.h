#pragma once
// MultipleInt64MapIndex: any number of records per signed 64-bit key, equal keys in the order
// filed. Removals by record pick the entry that holds that very record.
#include <map>

#include "Tabrix/table/KeyedIndex.h"

class HashMultiIntIndexRecordIt;

class MultipleInt64MapIndex
    : public StdMapRecordIndex<MultipleInt64MapIndex, long long,
                               std::multimap<long long, Auto<BaseRecord>>, true> {
 public:
  using It = HashMultiIntIndexRecordIt;
  using StdMapRecordIndex::InsertRecord;

  ~MultipleInt64MapIndex() override;

  // The last entry; an empty handle when empty.
  Auto<RecordIt> GetLastRecordIt() override;
  bool IsMultipleIntIndex() override { return true; }
  // Entries from the record's own entry to the last one, inclusive.
  long long GetRecordPos(Auto<BaseRecord> record) override;
  long long GetNextGrowthKey() override;
  // No last record is kept apart: the first one answers, with an error line.
  Auto<BaseRecord> GetLastRecord() override;

  // With `replace` every entry of the record's key goes first.
  virtual bool InsertRecord(Auto<BaseRecord> record, bool replace);
};
TABRIX_TYPE_NAME(MultipleInt64MapIndex, "class MultipleInt64MapIndex");

class HashMultiIntIndexRecordIt
    : public StdRecordIt<HashMultiIntIndexRecordIt, MultipleInt64MapIndex> {
 public:
  using StdRecordIt::StdRecordIt;
};
TABRIX_TYPE_NAME(HashMultiIntIndexRecordIt, "class HashMultiIntIndexRecordIt");
