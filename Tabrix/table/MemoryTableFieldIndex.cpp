#include "Tabrix/table/MemoryTableFieldIndex.h"

#include "Tabrix/core/Assertx.h"
#include "Tabrix/model/FieldInfo.h"
#include "Tabrix/model/FieldTypeRegistry.h"
#include "Tabrix/table/BaseTable.h"
#include "Tabrix/table/IndexDBRecord.h"

namespace {

constexpr const char* kSource = "Tabrix/MemoryTableFieldIndex";
constexpr const char* kUpdateInfo = "MemoryTableFieldIndex::_updateInfo";

}  // namespace

MemoryTableFieldIndex::MemoryTableFieldIndex(BaseTable* owner) : mpTable(owner) {}

MemoryTableFieldIndex::~MemoryTableFieldIndex() { _drainCache(); }

void* MemoryTableFieldIndex::_allotRecordData(unsigned int size) {
  const unsigned int room = mRecordPool.blockSize() - RecordMemPool::kHeaderSize;
  if (size > room)
    AssertRaise(kSource, 49, "MemoryTableFieldIndex::_allotRecordData", "0",
                "分配空间[%u]超过记录池设定大小[%llu]", size,
                static_cast<unsigned long long>(room));
  return mRecordPool.newPtr();
}

void MemoryTableFieldIndex::_freeRecordData(void* data) {
  if (data != nullptr) mRecordPool.deletePtr(data);
}

BaseRecord* MemoryTableFieldIndex::_allotRecord() {
  if (mKeptRecords.size() == 0) return nullptr;
  BaseRecord* record = mKeptRecords[mKeptRecords.size() - 1];
  mKeptRecords.pop();
  _reviveValues(record);
  return record;
}

// A DB_NICE value is destroyed in place by its release, unlike every other value.
void MemoryTableFieldIndex::_reviveValues(BaseRecord* record) const {
  if (record->mpRecordData == nullptr) return;
  for (int col = 0; col < getCount(); ++col) {
    tFieldInfo* info = getFieldInfoByCol(col);
    if (info != nullptr && info->getType() == FIELD_DB_NICE) info->initData(record->mpRecordData);
  }
}

// The record's values are released while it still reaches this schema; then it lets go of
// its table link and waits here, block and all.
void MemoryTableFieldIndex::_releaseRecord(BaseRecord* record) {
  auto* tracked = dynamic_cast<IndexDBRecord*>(record);
  if (mKeptRecords.size() > kKeepLimit || tracked == nullptr) {
    delete record;
    return;
  }
  record->InitData();
  if (!mKeptRecords.push_back(record)) {
    delete record;
    return;
  }
  tracked->SetTablePtr(Auto<TablePtr>());
}

void MemoryTableFieldIndex::_drainCache() {
  while (mKeptRecords.size() > 0) {
    BaseRecord* record = mKeptRecords[mKeptRecords.size() - 1];
    mKeptRecords.pop();
    if (record->mpRecordData != nullptr) {
      mRecordPool.deletePtr(record->mpRecordData);
      record->mpRecordData = nullptr;
    }
    delete record;
  }
}

// Blocks still out belong to records of the current layout, held elsewhere: freeing the
// chunks or changing the block size under them would corrupt them, so such a change stops
// the process like a change with records in the table. A pass that keeps the block size (the
// consistency check runs one) leaves the pool alone.
bool MemoryTableFieldIndex::_updateInfo() {
  if (mpTable != nullptr && mpTable->GetRecordCount() > 0)
    AssertRaise(kSource, 61, kUpdateInfo, "mpTable==NULL || mpTable->GetRecordCount()<=0",
                "Clear record data error : table exist record");
  _drainCache();
  const bool done = BaseFieldIndex::_updateInfo();
  const auto size = static_cast<unsigned int>(getDataSize() + (getCount() + 7) / 8);
  if (mRecordPool.blocksOut() == 0) {
    mRecordPool._FreeAll();
    mRecordPool.setBlockSize(size);
  } else if (RecordMemPool::BlockSizeFor(size) != mRecordPool.blockSize()) {
    AssertRaise(kSource, __LINE__, kUpdateInfo, "mRecordPool.blocksOut()==0",
                "Record pool still has [%llu] blocks out, layout cannot change",
                mRecordPool.blocksOut());
  }
  return done;
}

void MemoryTableFieldIndex::_detachTable(const tBaseTable* table) {
  if (mpTable != nullptr && static_cast<const tBaseTable*>(mpTable) == table) mpTable = nullptr;
}
