/*
 * Implements the text-keyed index on mHash, the library's chained hash from AString keys to
 * records. Filing, removal and iterator lookup read the key through _recordKey. Every iterator is
 * made by _iteratorAt, which wraps a hash position.
 */
#include "Tabrix/StringEasyHashIndex.h"

#include "Tabrix/Log.h"

StringEasyHashIndex::~StringEasyHashIndex() = default;

// A present key takes the new record; the old one is let go.
bool StringEasyHashIndex::InsertRecord(Auto<BaseRecord> record) {
  AString key;
  // A record whose key cannot be read is not filed; && stops before the hash is touched.
  return _recordKey(record.getPtr(), key) && mHash.insert(key, record);
}

bool StringEasyHashIndex::RemoveRecord(Auto<BaseRecord> record) {
  AString key;
  return _recordKey(record.getPtr(), key) && mHash.remove(key);
}

Auto<RecordIt> StringEasyHashIndex::GetRecordIt(Auto<BaseRecord> record) {
  AString key;
  if (!_recordKey(record.getPtr(), key)) return Auto<RecordIt>();
  const Hash::iterator pos = mHash.position(key);
  // No iterator is made when another record holds the key.
  if (!pos.have() || pos.get().getPtr() != record.getPtr()) return Auto<RecordIt>();
  return _iteratorAt(pos);
}

Auto<RecordIt> StringEasyHashIndex::GetRecordIt() { return _iteratorAt(mHash.begin()); }

Auto<RecordIt> StringEasyHashIndex::GetLastRecordIt() { return _iteratorAt(mHash.lastIterator()); }

Auto<BaseRecord> StringEasyHashIndex::GetLastRecord() {
  const Auto<BaseRecord>* last = mHash.last();
  // An empty hash gives an empty handle.
  return last != nullptr ? *last : Auto<BaseRecord>();
}

Auto<BaseRecord> StringEasyHashIndex::GetRandRecord() {
  Log(1, "WARN: StringEasyHashIndex 当前未实现，使用此功能无意义");
  return Auto<BaseRecord>();
}

void StringEasyHashIndex::ClearAll(tBaseTable* owner) { mHash.clear(false); }

bool StringEasyHashIndex::RemoveRecord(int key) {
  // The buffer takes the decimal text of any int with its sign; for example, 42 removes the entry
  // keyed "42".
  char text[32];
  return _remove(IntToString(key, text));
}

Auto<BaseRecord> StringEasyHashIndex::_find(const AString& key) {
  const Auto<BaseRecord>* record = mHash.find(key);
  return record != nullptr ? *record : Auto<BaseRecord>();
}

Auto<RecordIt> StringEasyHashIndex::_iteratorAt(const Hash::iterator& pos) {
  return new StringEasyHashRecordIt(this, pos);
}
