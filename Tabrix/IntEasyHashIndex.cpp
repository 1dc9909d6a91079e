/*
 * Holds the shared int32/int64 hash index template and instantiates it for IntEasyHashIndex and
 * Int64HashIndex. Inserts and removals read the record's key column through _valueKey and work on
 * mHash. Iterators wrap a hash position in Self's iterator type. Growth keys come from a scan of
 * every key.
 */
#include "Tabrix/IntEasyHashIndex.h"

#include <type_traits>

#include "Tabrix/Log.h"

namespace {

// Every int32 key lies above it; it is the floor of the 64-bit kind's greatest key.
constexpr long long kGrowthFloor = -4294967295LL;

}  // namespace

template <class Self, class K>
K IntegerHashIndex<Self, K>::KeyOfValue(const Data& value) {
  // The 64-bit kind reads unsigned and reinterprets the bits, so a stored 2^64 − 1 becomes key −1.
  if constexpr (std::is_same_v<K, int>) return static_cast<int>(value);
  else return static_cast<long long>(static_cast<unsigned long long>(value));
}

template <class Self, class K>
Auto<BaseRecord> IntegerHashIndex<Self, K>::_find(const K& key) {
  const Auto<BaseRecord>* record = mHash.find(key);
  return record != nullptr ? *record : Auto<BaseRecord>();
}

template <class Self, class K>
bool IntegerHashIndex<Self, K>::InsertRecord(Auto<BaseRecord> record) {
  K key;
  // A record with an empty key column is not filed.
  if (!_valueKey(this->_keyData(record.getPtr()), key)) return false;
  return mHash.insert(key, record);
}

// The new key lies above every present key, so nothing is replaced; a key restored into the
// record before is overwritten.
template <class Self, class K>
bool IntegerHashIndex<Self, K>::InsertLast(Auto<BaseRecord> record) {
  if (!record.valid()) return false;
  const long long next = GetNextGrowthKey();
  record->_set(this->GetKeyCol(), next);
  mHash.insert(static_cast<K>(next), record);
  return true;
}

template <class Self, class K>
bool IntegerHashIndex<Self, K>::RemoveRecord(Auto<BaseRecord> record) {
  K key;
  if (!_valueKey(this->_keyData(record.getPtr()), key)) return false;
  return mHash.remove(key);
}

template <class Self, class K>
Auto<RecordIt> IntegerHashIndex<Self, K>::GetRecordIt(Auto<BaseRecord> record) {
  if (!record.valid()) return Auto<RecordIt>();
  const Data value = record->getKeyData();
  // An empty key column looks up key 0, which matches only if that entry holds this very record.
  const K key = value.empty() ? K() : KeyOfValue(value);
  typename Hash::iterator pos = mHash.position(key);
  if (!pos.have() || pos.get().getPtr() != record.getPtr()) return Auto<RecordIt>();
  // The iterator keeps the index pointer and the hash position.
  return new typename Self::It(static_cast<Self*>(this), pos);
}

template <class Self, class K>
Auto<RecordIt> IntegerHashIndex<Self, K>::GetRecordIt() {
  return new typename Self::It(static_cast<Self*>(this), mHash.begin());
}

template <class Self, class K>
Auto<RecordIt> IntegerHashIndex<Self, K>::GetLastRecordIt() {
  return new typename Self::It(static_cast<Self*>(this), mHash.lastIterator());
}

template <class Self, class K>
long long IntegerHashIndex<Self, K>::GetNextGrowthKey() {
  // An empty index starts growth at 1.
  if (mHash.empty()) return 1;
  long long greatest = kGrowthFloor;
  // The hash keeps no key order, so every entry is scanned; for example, keys {3, 7, −2} give 8.
  for (typename Hash::iterator it = mHash.begin(); it.have(); it.next())
    if (static_cast<long long>(it.key()) > greatest) greatest = it.key();
  // The increment is done unsigned so that it is not signed-overflow arithmetic.
  return static_cast<long long>(static_cast<unsigned long long>(greatest) + 1);
}

template <class Self, class K>
Auto<BaseRecord> IntegerHashIndex<Self, K>::GetLastRecord() {
  const Auto<BaseRecord>* record = mHash.last();
  return record != nullptr ? *record : Auto<BaseRecord>();
}

template <class Self, class K>
Auto<BaseRecord> IntegerHashIndex<Self, K>::GetRandRecord() {
  Log(1, "WARN: %s 当前未实现，使用此功能无意义", Self::kName);
  return Auto<BaseRecord>();
}

// These explicit instantiations match the header's extern declarations, so the template bodies are
// compiled only here.
template class IntegerHashIndex<IntEasyHashIndex, int>;
template class IntegerHashIndex<Int64HashIndex, long long>;

IntEasyHashIndex::~IntEasyHashIndex() = default;

Int64HashIndex::~Int64HashIndex() = default;

bool IntEasyHashIndexRecordIt::GetKey(long long& key) {
  // Past the end it reports 0 and still answers true, so this call alone cannot tell the end from
  // a key 0.
  key = mPos.have() ? mPos.key() : 0;
  return true;
}

bool Int64HashIndexRecordIt::GetKey(long long& key) {
  key = mPos.have() ? mPos.key() : 0;
  return true;
}
