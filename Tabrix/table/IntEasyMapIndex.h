#pragma once
// IntEasyMapIndex: the index of integer-keyed tables, a sorted array of {int32 key, record}
// searched by bisection. Positions are direct, so random and positional reads cost nothing
// more than a lookup. It holds at most 32768 entries; inserts beyond are refused.
#include "Tabrix/core/EasyMap.h"
#include "Tabrix/table/KeyedIndex.h"

class IntEasyMapIndex : public KeyedRecordIndex<IntEasyMapIndex, int> {
 public:
  using Map = EasyMap<int, Auto<BaseRecord>, 8, 0>;
  using KeyedRecordIndex::HasRecord;
  using KeyedRecordIndex::RemoveRecord;

  ~IntEasyMapIndex() override;

  // Texts and floats reach these straight as int32 (the lookups go through 64 bits).
  bool HasRecord(const char* key) override;
  bool HasRecord(float key) override;
  bool RemoveRecord(const char* key) override;
  bool RemoveRecord(float key) override;

  bool InsertRecord(Auto<BaseRecord> record) override;
  bool InsertLast(Auto<BaseRecord> record) override;
  bool RemoveRecord(Auto<BaseRecord> record) override;
  Auto<RecordIt> GetRecordIt(Auto<BaseRecord> record) override;
  Auto<RecordIt> GetRecordIt() override;
  Auto<RecordIt> GetLastRecordIt() override;
  long long GetCount() override { return mMap.size(); }
  long long GetRecordPos(Auto<BaseRecord> record) override;
  long long GetNextGrowthKey() override;
  Auto<BaseRecord> GetLastRecord() override;
  Auto<BaseRecord> GetRandRecord() override;
  void ClearAll(tBaseTable* owner) override;

  // An iterator on the first entry of the key the accessor reads.
  virtual Auto<RecordIt> GetRecordIt(const Data& key);

  Map& _container() { return mMap; }

 protected:
  Auto<BaseRecord> _find(const int& key) override;
  bool _has(const int& key) override { return mMap.find(key) >= 0; }
  bool _remove(const int& key) override;

 private:
  // Equal keys lie together; the first of them, or -1.
  int _firstOf(int key) const;
  Auto<RecordIt> _iteratorAt(long long pos);

  Map mMap;
};
TABRIX_TYPE_NAME(IntEasyMapIndex, "class IntEasyMapIndex");

// A position 0 to count - 1 on an entry; -1 or count and beyond at the end.
class IntEasyMapRecordIt : public RecordIt {
 public:
  IntEasyMapRecordIt(IntEasyMapIndex* index, long long pos) : mIndex(index), mPos(pos) {}

  Auto<BaseRecord> GetRecord() override;
  Auto<BaseRecord> Begin() override;
  bool operator++() override;
  bool operator--() override;
  bool Have() override;
  bool Erase() override;
  Auto<RecordIt> Copy() override;
  bool GetKey(long long& key) override;

 private:
  IntEasyMapIndex::Map& _map() const { return mIndex->_container(); }

  Auto<IntEasyMapIndex> mIndex;
  long long mPos;
};
TABRIX_TYPE_NAME(IntEasyMapRecordIt, "class IntEasyMapRecordIt");
