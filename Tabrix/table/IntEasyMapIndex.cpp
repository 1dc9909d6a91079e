/*
 * Serves the int32 index over an EasyMap that is kept in key order, where equal keys lie together.
 * Lookups reach a key's first entry through _firstOf, which steps back from find's hit. Iterators
 * hold only an index handle and an integer position. They read the map afresh on each call, so
 * they see changes made after they were taken.
 */
#include "Tabrix/table/IntEasyMapIndex.h"

IntEasyMapIndex::~IntEasyMapIndex() = default;

bool IntEasyMapIndex::HasRecord(const char* key) { return _has(StringToInt(key)); }

bool IntEasyMapIndex::HasRecord(float key) { return _has(FloatToInt32(key)); }

bool IntEasyMapIndex::RemoveRecord(const char* key) { return _remove(StringToInt(key)); }

bool IntEasyMapIndex::RemoveRecord(float key) { return _remove(FloatToInt32(key)); }

// A full map refuses the entry (its 16-bit capacity stops at 32768).
bool IntEasyMapIndex::InsertRecord(Auto<BaseRecord> record) {
  int key;
  if (!_recordKey(record.getPtr(), key)) return false;
  // A negative answer from insert counts as refused.
  return mMap.insert(key, record) >= 0;
}

bool IntEasyMapIndex::InsertLast(Auto<BaseRecord> record) { return _insertGrowth(record); }

bool IntEasyMapIndex::RemoveRecord(Auto<BaseRecord> record) {
  int key;
  return _recordKey(record.getPtr(), key) && _remove(key);
}

Auto<RecordIt> IntEasyMapIndex::GetRecordIt(Auto<BaseRecord> record) {
  int key;
  if (!_recordKey(record.getPtr(), key)) return Auto<RecordIt>();
  // The iterator starts at the first entry of the key, which may hold a different record; with
  // keys [2, 5, 5, 7], a record keyed 5 gets position 1.
  const int pos = _firstOf(key);
  return pos >= 0 ? _iteratorAt(pos) : Auto<RecordIt>();
}

Auto<RecordIt> IntEasyMapIndex::GetRecordIt(const Data& key) {
  // Empty accessor text gives an empty handle instead of a lookup of key 0.
  if (*key.c_str() == '\0') return Auto<RecordIt>();
  const int pos = _firstOf(KeyOf(key));
  return pos >= 0 ? _iteratorAt(pos) : Auto<RecordIt>();
}

Auto<RecordIt> IntEasyMapIndex::GetRecordIt() { return _iteratorAt(0); }

Auto<RecordIt> IntEasyMapIndex::GetLastRecordIt() {
  // An empty map gives position -1, an iterator at the end.
  return _iteratorAt(static_cast<long long>(mMap.size()) - 1);
}

long long IntEasyMapIndex::GetRecordPos(Auto<BaseRecord> record) {
  int key;
  // The answer is -1 when the record has no key and also when the key is absent.
  return _recordKey(record.getPtr(), key) ? _firstOf(key) : -1;
}

// Added in 32 bits: the key after the greatest int wraps to the least.
long long IntEasyMapIndex::GetNextGrowthKey() {
  if (mMap.size() == 0) return 1;
  // The last entry holds the greatest key. The add is done unsigned, so 2147483647 wraps to
  // -2147483648.
  const unsigned int last = static_cast<unsigned int>(mMap.at(mMap.size() - 1)->mKey);
  return static_cast<int>(last + 1u);
}

Auto<BaseRecord> IntEasyMapIndex::GetLastRecord() {
  // An empty map asks for position -1 and takes the empty handle when at() answers null.
  const Map::Value* last = mMap.at(static_cast<int>(mMap.size()) - 1);
  return last != nullptr ? last->mVal : Auto<BaseRecord>();
}

Auto<BaseRecord> IntEasyMapIndex::GetRandRecord() {
  if (mMap.size() == 0) return Auto<BaseRecord>();
  return mMap.at(static_cast<int>(RandIndex(mMap.size() - 1u)))->mVal;
}

void IntEasyMapIndex::ClearAll(tBaseTable* owner) { mMap.clear(false); }

// The last entry of the key: with equal keys, the first filed.
Auto<BaseRecord> IntEasyMapIndex::_find(const int& key) {
  const Map::Value* entry = mMap.at(mMap.find(key));
  return entry != nullptr ? entry->mVal : Auto<BaseRecord>();
}

bool IntEasyMapIndex::_remove(const int& key) {
  // From the run's first entry, pos is rechecked after each removal until the key changes, so
  // every entry of the key goes.
  int pos = _firstOf(key);
  if (pos < 0) return false;
  while (mMap.at(pos) != nullptr && mMap.at(pos)->mKey == key) mMap.remove(pos);
  return true;
}

int IntEasyMapIndex::_firstOf(int key) const {
  // With keys [3, 5, 5, 5], a find hit at 2 steps back to 1.
  int pos = mMap.find(key);
  while (pos > 0 && mMap.at(pos - 1)->mKey == key) --pos;
  return pos;
}

Auto<RecordIt> IntEasyMapIndex::_iteratorAt(long long pos) {
  return new IntEasyMapRecordIt(this, pos);
}

Auto<BaseRecord> IntEasyMapRecordIt::GetRecord() {
  const IntEasyMapIndex::Map::Value* entry = Have() ? _map().at(static_cast<int>(mPos)) : nullptr;
  return entry != nullptr ? entry->mVal : Auto<BaseRecord>();
}

Auto<BaseRecord> IntEasyMapRecordIt::Begin() {
  mPos = 0;
  return GetRecord();
}

// From -1 (stepped back off the first entry) this returns to the first entry.
bool IntEasyMapRecordIt::operator++() {
  if (mPos >= static_cast<long long>(_map().size())) return false;
  ++mPos;
  return Have();
}

bool IntEasyMapRecordIt::operator--() {
  // Stepping back from 0, or from either end, parks the iterator at -1.
  if (mPos > 0 && Have()) {
    --mPos;
    return true;
  }
  mPos = -1;
  return false;
}

bool IntEasyMapRecordIt::Have() {
  return mPos >= 0 && mPos < static_cast<long long>(_map().size());
}

bool IntEasyMapRecordIt::Erase() { return Have() && _map().remove(static_cast<int>(mPos)); }

Auto<RecordIt> IntEasyMapRecordIt::Copy() { return new IntEasyMapRecordIt(mIndex.getPtr(), mPos); }

bool IntEasyMapRecordIt::GetKey(long long& key) {
  key = Have() ? _map().at(static_cast<int>(mPos))->mKey : 0;
  return true;
}
