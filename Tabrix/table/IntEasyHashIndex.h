#pragma once
// The integer hash indexes of configuration tables: the library's chained hash from int32
// (IntEasyHashIndex) or int64 (Int64HashIndex) keys to records. One record per key, no key
// order; growth keys continue above the greatest key.
#include "Tabrix/table/KeyedIndex.h"

class IntEasyHashIndexRecordIt;
class Int64HashIndexRecordIt;

// What the two kinds add to the hash index: growth keys and removal by an int key.
template <class Self, class K>
class IntegerHashIndex : public EasyHashRecordIndex<Self, K> {
 public:
  using EasyHashRecordIndex<Self, K>::GetRecord;
  using EasyHashRecordIndex<Self, K>::RemoveRecord;

  // The accessor's text, read as a text key.
  Auto<BaseRecord> GetRecord(const Data& key) override { return GetRecord(key.string().c_str()); }
  // The new key lies above every present key, so nothing is replaced.
  bool InsertLast(Auto<BaseRecord> record) override;
  long long GetNextGrowthKey() override;

  virtual bool RemoveRecord(int key) { return this->mHash.remove(static_cast<K>(key)); }

  // A record's key column read as int, or as unsigned 64-bit for the 64-bit kind.
  static K RecordKeyOf(const Data& value);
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
