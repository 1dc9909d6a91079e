#pragma once
// What the index kinds share: KeyedRecordIndex reduces every key form to the kind's own key
// type, StdRecordIt walks a standard container and EasyHashRecordIt the library's hash.
// Iterators hold a count on their index, so an index lives as long as any of its iterators.
#include <iterator>
#include <new>

#include "Tabrix/core/Data.h"
#include "Tabrix/core/EasyHash.h"
#include "Tabrix/core/Log.h"
#include "Tabrix/table/BaseRecord.h"
#include "Tabrix/table/RecordIndex.h"

// A key form converted to a key type: integer kinds parse texts as unsigned decimal and keep
// the low bits, text kinds print numbers ("%.7f" for floats).
void ToIndexKey(const char* text, int& key);
void ToIndexKey(float value, int& key);
void ToIndexKey(long long value, int& key);
void ToIndexKey(const Data& value, int& key);
void ToIndexKey(const char* text, long long& key);
void ToIndexKey(float value, long long& key);
void ToIndexKey(long long value, long long& key);
void ToIndexKey(const Data& value, long long& key);
void ToIndexKey(const char* text, AString& key);
void ToIndexKey(float value, AString& key);
void ToIndexKey(long long value, AString& key);
void ToIndexKey(const Data& value, AString& key);

// Self is the kind, K its key type.
template <class Self, class K>
class KeyedRecordIndex : public RecordIndex {
 public:
  using RecordIndex::GetRecord;
  using RecordIndex::RemoveRecord;

  Auto<BaseRecord> GetRecord(const Data& key) override { return _find(KeyOf(key)); }
  Auto<BaseRecord> GetRecord(const char* key) override { return _find(KeyOf(key)); }
  Auto<BaseRecord> GetRecord(float key) override { return _find(KeyOf(key)); }
  Auto<BaseRecord> GetRecord(long long key) override { return _find(KeyOf(key)); }
  bool HasRecord(const char* key) override { return _has(KeyOf(key)); }
  bool HasRecord(float key) override { return _has(KeyOf(key)); }
  bool HasRecord(long long key) override { return _has(KeyOf(key)); }
  bool RemoveRecord(long long key) override { return _remove(KeyOf(key)); }
  bool RemoveRecord(const char* key) override { return _remove(KeyOf(key)); }
  bool RemoveRecord(float key) override { return _remove(KeyOf(key)); }
  const char* _typeName() const override { return TypeName<Self>::text(); }

 protected:
  template <class Form>
  static K KeyOf(const Form& form) {
    K key{};
    ToIndexKey(form, key);
    return key;
  }
  // False for an empty handle or an empty key value. A kind may read the value its own way
  // (Self::RecordKeyOf).
  bool _recordKey(BaseRecord* record, K& key) const {
    const Data data = _keyData(record);
    if (data.empty()) return false;
    if constexpr (requires { Self::RecordKeyOf(data); }) {
      key = Self::RecordKeyOf(data);
    } else {
      ToIndexKey(data, key);
    }
    return true;
  }

  // The record the lookups answer for the key; an empty handle when absent.
  virtual Auto<BaseRecord> _find(const K& key) = 0;
  virtual bool _has(const K& key) = 0;
  virtual bool _remove(const K& key) = 0;
};

// An index over a standard map M from K to records, walked by Self::It. A unique map refuses a
// present key; a multimap keeps equal keys as filed, and its removals by record pick the entry
// that holds that very record. Lookups answer the first entry of a key.
template <class Self, class K, class M, bool kMultiple>
class StdMapRecordIndex : public KeyedRecordIndex<Self, K> {
 public:
  using Map = M;
  using KeyedRecordIndex<Self, K>::RemoveRecord;

  bool InsertRecord(Auto<BaseRecord> record) override {
    K key;
    if (!this->_recordKey(record.getPtr(), key)) return false;
    try {
      if constexpr (kMultiple) {
        mMap.emplace(key, record);
        return true;
      } else {
        return mMap.emplace(key, record).second;
      }
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  bool RemoveRecord(const char* key, Auto<BaseRecord> expected) override {
    if constexpr (kMultiple) return _removeEntry(this->KeyOf(key), expected.getPtr());
    return RecordIndex::RemoveRecord(key, expected);
  }
  bool RemoveRecord(long long key, Auto<BaseRecord> expected) override {
    if constexpr (kMultiple) return _removeEntry(this->KeyOf(key), expected.getPtr());
    return RecordIndex::RemoveRecord(key, expected);
  }
  bool RemoveRecord(Auto<BaseRecord> record) override {
    K key;
    if (!this->_recordKey(record.getPtr(), key)) return false;
    if constexpr (kMultiple) return _removeEntry(key, record.getPtr());
    return _remove(key);
  }
  Auto<RecordIt> GetRecordIt(Auto<BaseRecord> record) override {
    K key;
    if (!this->_recordKey(record.getPtr(), key)) return Auto<RecordIt>();
    typename M::iterator pos = kMultiple ? _entryOf(key, record.getPtr()) : mMap.find(key);
    return pos != mMap.end() ? _iteratorAt(pos) : Auto<RecordIt>();
  }
  Auto<RecordIt> GetRecordIt() override { return _iteratorAt(mMap.begin()); }
  long long GetCount() override { return static_cast<long long>(mMap.size()); }
  bool IsMultiple() override { return kMultiple; }
  Auto<BaseRecord> GetRandRecord() override {
    if (mMap.empty()) return Auto<BaseRecord>();
    auto pos = mMap.begin();
    std::advance(pos, RandIndex(static_cast<unsigned int>(mMap.size() - 1)));
    return pos->second;
  }
  void ClearAll(tBaseTable*) override { mMap.clear(); }

  Map& _container() { return mMap; }

 protected:
  Auto<BaseRecord> _find(const K& key) override {
    auto pos = mMap.equal_range(key).first;
    return pos != mMap.end() && pos->first == key ? pos->second : Auto<BaseRecord>();
  }
  bool _has(const K& key) override { return mMap.find(key) != mMap.end(); }
  bool _remove(const K& key) override {
    auto range = mMap.equal_range(key);
    if (range.first == range.second) return false;
    mMap.erase(range.first);
    return true;
  }

  Auto<RecordIt> _iteratorAt(typename M::iterator pos) {
    return new typename Self::It(static_cast<Self*>(this), pos);
  }
  // The last entry, or the end when empty.
  typename M::iterator _last() { return mMap.empty() ? mMap.end() : std::prev(mMap.end()); }

  Map mMap;

 private:
  // The key's entry that holds the record, or the end.
  typename M::iterator _entryOf(const K& key, const BaseRecord* record) {
    auto range = mMap.equal_range(key);
    for (auto pos = range.first; pos != range.second; ++pos)
      if (pos->second.getPtr() == record) return pos;
    return mMap.end();
  }
  bool _removeEntry(const K& key, const BaseRecord* record) {
    auto pos = _entryOf(key, record);
    if (pos == mMap.end()) return false;
    mMap.erase(pos);
    return true;
  }
};

// An iterator over an index's standard container (Index::Map, reached by _container()).
template <class Self, class Index>
class StdRecordIt : public RecordIt {
 public:
  using Map = typename Index::Map;
  using Pos = typename Map::iterator;

  StdRecordIt(Index* index, Pos pos) : mIndex(index), mPos(pos) {}

  Auto<BaseRecord> GetRecord() override { return Have() ? mPos->second : Auto<BaseRecord>(); }
  Auto<BaseRecord> Begin() override {
    mPos = _map().begin();
    return GetRecord();
  }
  bool operator++() override {
    if (!Have()) return false;
    ++mPos;
    return Have();
  }
  // Off the first entry to the end; at the end nothing moves.
  bool operator--() override {
    if constexpr (std::bidirectional_iterator<Pos>) {
      if (!Have()) return false;
      if (mPos == _map().begin()) {
        mPos = _map().end();
        return false;
      }
      --mPos;
      return true;
    } else {
      return false;
    }
  }
  bool Have() override { return mPos != _map().end(); }
  bool Erase() override {
    if (!Have()) return false;
    mPos = _map().erase(mPos);
    return true;
  }
  Auto<RecordIt> Copy() override { return new Self(mIndex.getPtr(), mPos); }

 protected:
  Map& _map() const { return mIndex->_container(); }

  Auto<Index> mIndex;
  Pos mPos;
};

// The library's hash from keys to records, able to name the position of a key.
template <class K>
class RecordHash : public EasyHash<K, Auto<BaseRecord>, 8, 1> {
  using parent = EasyHash<K, Auto<BaseRecord>, 8, 1>;

 public:
  // The key's entry; at the end when absent.
  typename parent::iterator position(const K& key) {
    const unsigned int b = this->_indexOf(EasyHashCode(key));
    const typename parent::Bucket& bucket = this->_bucket(b);
    for (unsigned int pos = 0, n = bucket.size(); pos < n; ++pos)
      if (bucket[pos].mKey == key) return typename parent::iterator(this, b, pos);
    return typename parent::iterator(this, this->bucketCount(), 0);
  }
};

// An index over a RecordHash from K to records, walked by Self::It: one record per key (a present
// key takes the new record), no key order. Self::kName names the kind in its warning.
template <class Self, class K>
class EasyHashRecordIndex : public KeyedRecordIndex<Self, K> {
 public:
  using Hash = RecordHash<K>;
  using KeyedRecordIndex<Self, K>::RemoveRecord;

  bool InsertRecord(Auto<BaseRecord> record) override {
    K key;
    return this->_recordKey(record.getPtr(), key) && mHash.insert(key, record);
  }
  // Removes the entry of the record's key, whichever record it holds.
  bool RemoveRecord(Auto<BaseRecord> record) override {
    K key;
    return this->_recordKey(record.getPtr(), key) && mHash.remove(key);
  }
  // Only when the key's entry holds this very record.
  Auto<RecordIt> GetRecordIt(Auto<BaseRecord> record) override {
    K key;
    if (!this->_recordKey(record.getPtr(), key)) return Auto<RecordIt>();
    const typename Hash::iterator pos = mHash.position(key);
    if (!pos.have() || pos.get().getPtr() != record.getPtr()) return Auto<RecordIt>();
    return _iteratorAt(pos);
  }
  Auto<RecordIt> GetRecordIt() override { return _iteratorAt(mHash.begin()); }
  // The last entry of the last occupied bucket; at the end when empty.
  Auto<RecordIt> GetLastRecordIt() override { return _iteratorAt(mHash.lastIterator()); }
  long long GetCount() override { return static_cast<long long>(mHash.size()); }
  Auto<BaseRecord> GetLastRecord() override {
    const Auto<BaseRecord>* last = mHash.last();
    return last != nullptr ? *last : Auto<BaseRecord>();
  }
  // Not offered by these kinds: a warning and an empty handle.
  Auto<BaseRecord> GetRandRecord() override {
    Log(1, "WARN: %s 当前未实现，使用此功能无意义", Self::kName);
    return Auto<BaseRecord>();
  }
  // The bucket table keeps its size and storage.
  void ClearAll(tBaseTable*) override { mHash.clear(false); }

 protected:
  Auto<BaseRecord> _find(const K& key) override {
    const Auto<BaseRecord>* record = mHash.find(key);
    return record != nullptr ? *record : Auto<BaseRecord>();
  }
  bool _has(const K& key) override { return mHash.find(key) != nullptr; }
  bool _remove(const K& key) override { return mHash.remove(key); }

  Auto<RecordIt> _iteratorAt(const typename Hash::iterator& pos) {
    return new typename Self::It(static_cast<Self*>(this), pos);
  }

  Hash mHash;
};

// An iterator over an index's RecordHash (Index::Hash): bucket by bucket, each bucket by
// position.
template <class Self, class Index>
class EasyHashRecordIt : public RecordIt {
 public:
  using Pos = typename Index::Hash::iterator;

  EasyHashRecordIt(Index* index, Pos pos) : mIndex(index), mPos(pos) {}

  Auto<BaseRecord> GetRecord() override { return mPos.have() ? mPos.get() : Auto<BaseRecord>(); }
  Auto<BaseRecord> Begin() override {
    mPos.reset();
    return GetRecord();
  }
  bool operator++() override { return mPos.next(); }
  // From the end to the last entry; off the first entry to the end.
  bool operator--() override { return mPos.prev(); }
  bool Have() override { return mPos.have(); }
  // The bucket's last entry takes the freed position; else the iterator moves on.
  bool Erase() override { return mPos.erase(); }
  Auto<RecordIt> Copy() override { return new Self(mIndex.getPtr(), mPos); }

 protected:
  Auto<Index> mIndex;
  Pos mPos;
};
