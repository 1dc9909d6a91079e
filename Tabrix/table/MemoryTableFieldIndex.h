#pragma once
// The pooled schema: its records take their blocks from one RecordMemPool, and released
// records are kept (reset, up to 1,001) for the table to hand out again. It refuses to change
// its layout while its table or anyone else still holds records of it.
#include "Tabrix/core/Array.h"
#include "Tabrix/core/TypeName.h"
#include "Tabrix/model/FieldIndex.h"
#include "Tabrix/table/RecordMemPool.h"

class BaseRecord;
class BaseTable;
class tBaseTable;

class MemoryTableFieldIndex : public BaseFieldIndex {
 public:
  // A released record is kept while the cache holds this many or fewer.
  static constexpr unsigned int kKeepLimit = 1000;

  // The owner may be null (the sub-schema of a TABLE field).
  explicit MemoryTableFieldIndex(BaseTable* owner);
  ~MemoryTableFieldIndex() override;

  int getIndexType() const override { return 1; }
  void* _allotRecordData(unsigned int size) override;
  void _freeRecordData(void* data) override;
  BaseRecord* _allotRecord() override;
  bool _updateInfo() override;
  void _releaseRecord(BaseRecord* record) override;
  void _detachTable(const tBaseTable* table) override;

  unsigned int keptRecordCount() const { return mKeptRecords.size(); }
  const RecordMemPool& recordPool() const { return mRecordPool; }

 private:
  void _drainCache();
  // Kept records lose values whose release leaves them unusable: those are made again.
  void _reviveValues(BaseRecord* record) const;

  RecordMemPool mRecordPool;
  Array<BaseRecord*> mKeptRecords;
  BaseTable* mpTable;
};

TABRIX_TYPE_NAME(MemoryTableFieldIndex, "class MemoryTableFieldIndex");
