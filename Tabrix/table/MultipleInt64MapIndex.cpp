/*
 * Fills in the multi-valued 64-bit integer index on top of the shared map template: the last-entry
 * iterator, a record's position counted from its key, and insertion that can first drop the key's
 * entries; asking it for a growth key raises an assertion.
 */
#include "Tabrix/table/MultipleInt64MapIndex.h"

#include "Tabrix/core/Assertx.h"
#include "Tabrix/core/Log.h"

namespace {

constexpr const char* kSource = "Tabrix/MultipleInt64MapIndex";

}  // namespace

MultipleInt64MapIndex::~MultipleInt64MapIndex() = default;

Auto<RecordIt> MultipleInt64MapIndex::GetLastRecordIt() {
  return mMap.empty() ? Auto<RecordIt>() : _iteratorAt(_last());
}

// From the key's first entry to the end: the record's own entry restarts the count at 1.
long long MultipleInt64MapIndex::GetRecordPos(Auto<BaseRecord> record) {
  long long key;
  if (!_recordKey(record.getPtr(), key)) return 0;
  Map::iterator pos = mMap.lower_bound(key);
  if (pos == mMap.end() || pos->first != key) return 0;
  long long count = 0;
  // Example: entries 5:A, 5:B, 7:C and record B give 1 at A, a restart at 1 on B, then 2 at C; a
  // record not met leaves the count of every entry from the key's first one to the end.
  for (; pos != mMap.end(); ++pos) count = pos->second.getPtr() == record.getPtr() ? 1 : count + 1;
  return count;
}

long long MultipleInt64MapIndex::GetNextGrowthKey() {
  AssertRaise(kSource, 113, "MultipleInt64MapIndex::GetNextGrowthKey", "0", "字符串不支持自增长");
}

Auto<BaseRecord> MultipleInt64MapIndex::GetLastRecord() {
  ErrorLine(kSource, 141, "MultipleInt64MapIndex::GetLastRecord",
            "MultipleInt64MapIndex GetLastRecord is begin record");
  return mMap.empty() ? Auto<BaseRecord>() : mMap.begin()->second;
}

bool MultipleInt64MapIndex::InsertRecord(Auto<BaseRecord> record, bool replace) {
  long long key;
  if (!_recordKey(record.getPtr(), key)) return false;
  // Multimap erase by key drops every entry of that key.
  if (replace) mMap.erase(key);
  return InsertRecord(record);
}
