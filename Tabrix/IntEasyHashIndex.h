#pragma once
// The integer hash indexes of configuration tables: the library's chained hash from int32
// (IntEasyHashIndex) or int64 (Int64HashIndex) keys to records. One record per key, no key
// order; growth keys continue above the greatest key.
#include "Tabrix/KeyedIndex.h"

class IntEasyHashIndexRecordIt;
class Int64HashIndexRecordIt;

// What the two kinds share; K is the key type.
template <class Self, class K>
class IntegerHashIndex : public KeyedRecordIndex<Self, K> {
 public:
  using Hash = RecordHash<K>;
  using KeyedRecordIndex<Self, K>::GetRecord;
  using KeyedRecordIndex<Self, K>::RemoveRecord;

  // The accessor's text, read as a text key.
  Auto<BaseRecord> GetRecord(const Data& key) override { return GetRecord(key.string().c_str()); }
  // A present key takes the new record.
  bool InsertRecord(Auto<BaseRecord> record) override;
  bool InsertLast(Auto<BaseRecord> record) override;
  // Removes the entry of the record's key, whichever record it holds.
  bool RemoveRecord(Auto<BaseRecord> record) override;
  // Only when the key's entry holds this very record.
  Auto<RecordIt> GetRecordIt(Auto<BaseRecord> record) override;
  Auto<RecordIt> GetRecordIt() override;
  // The last entry of the last occupied bucket; at the end when empty.
  Auto<RecordIt> GetLastRecordIt() override;
  long long GetCount() override { return static_cast<long long>(mHash.size()); }
  long long GetNextGrowthKey() override;
  Auto<BaseRecord> GetLastRecord() override;
  // Not offered by these kinds: a warning and an empty handle.
  Auto<BaseRecord> GetRandRecord() override;
  void ClearAll(tBaseTable* owner) override { mHash.clear(false); }

  virtual bool RemoveRecord(int key) { return mHash.remove(static_cast<K>(key)); }

  Hash& _container() { return mHash; }

 protected:
  // The key column read as int, or as unsigned 64-bit for the 64-bit kind.
  static K KeyOfValue(const Data& value);
  bool _valueKey(const Data& value, K& key) const {
    if (value.empty()) return false;
    key = KeyOfValue(value);
    return true;
  }

  Auto<BaseRecord> _find(const K& key) override;
  bool _has(const K& key) override { return mHash.find(key) != nullptr; }
  bool _remove(const K& key) override { return mHash.remove(key); }

  Hash mHash;
};

// Keys are int32; key forms are read through 64 bits and keep their low 32 bits.
class IntEasyHashIndex : public IntegerHashIndex<IntEasyHashIndex, int> {
 public:
  using It = IntEasyHashIndexRecordIt;
  static constexpr const char* kName = "IntEasyHashIndex";
  using IntegerHashIndex::HasRecord;
  using IntegerHashIndex::RemoveRecord;

  ~IntEasyHashIndex() override;

  // A float is truncated straight to int32 here; lookups take it through 64 bits.
  bool HasRecord(float key) override { return _has(FloatToInt32(key)); }
  bool RemoveRecord(float key) override { return _remove(FloatToInt32(key)); }
};
TABRIX_TYPE_NAME(IntEasyHashIndex, "class IntEasyHashIndex");
extern template class IntegerHashIndex<IntEasyHashIndex, int>;

// Keys are int64; a record's key column is read as unsigned 64-bit.
class Int64HashIndex : public IntegerHashIndex<Int64HashIndex, long long> {
 public:
  using It = Int64HashIndexRecordIt;
  static constexpr const char* kName = "Int64HashIndex";
  ~Int64HashIndex() override;
};
TABRIX_TYPE_NAME(Int64HashIndex, "class Int64HashIndex");
extern template class IntegerHashIndex<Int64HashIndex, long long>;

// The iterators walk bucket by bucket and each bucket by position.
class IntEasyHashIndexRecordIt
    : public EasyHashRecordIt<IntEasyHashIndexRecordIt, IntEasyHashIndex> {
 public:
  using EasyHashRecordIt::EasyHashRecordIt;
  // The current key sign-extended; 0 at the end (still true).
  bool GetKey(long long& key) override;
};
TABRIX_TYPE_NAME(IntEasyHashIndexRecordIt, "class IntEasyHashIndexRecordIt");

class Int64HashIndexRecordIt : public EasyHashRecordIt<Int64HashIndexRecordIt, Int64HashIndex> {
 public:
  using EasyHashRecordIt::EasyHashRecordIt;
  bool GetKey(long long& key) override;
};
TABRIX_TYPE_NAME(Int64HashIndexRecordIt, "class Int64HashIndexRecordIt");
