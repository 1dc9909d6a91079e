/*
 * Fills in the unique 64-bit std::map index: its growth key, last entry, position count and the
 * iterator's key read.
 */
#include "Tabrix/table/Int64MapIndex.h"

#include <iterator>

Int64MapIndex::~Int64MapIndex() = default;

bool Int64MapIndex::InsertLast(Auto<BaseRecord> record) { return _insertGrowth(record); }

Auto<RecordIt> Int64MapIndex::GetLastRecordIt() { return _iteratorAt(_last()); }

long long Int64MapIndex::GetRecordPos(Auto<BaseRecord> record) {
  long long key;
  if (!_recordKey(record.getPtr(), key)) return 0;
  const Map::iterator pos = mMap.find(key);
  // Counts entries from the key's entry through the last, so the cost grows with the distance
  // walked; with keys {3, 5, 9}, a record keyed 5 gives 2.
  return pos != mMap.end() ? std::distance(pos, mMap.end()) : 0;
}

// Added in 64 bits: the key after the greatest wraps to the least.
long long Int64MapIndex::GetNextGrowthKey() {
  // An empty map starts growth at 1.
  if (mMap.empty()) return 1;
  return static_cast<long long>(static_cast<unsigned long long>(mMap.rbegin()->first) + 1u);
}

Auto<BaseRecord> Int64MapIndex::GetLastRecord() {
  return mMap.empty() ? Auto<BaseRecord>() : mMap.rbegin()->second;
}

bool Int64IndexRecordIt::GetKey(long long& key) {
  if (!Have()) return false;
  key = mPos->first;
  return true;
}
