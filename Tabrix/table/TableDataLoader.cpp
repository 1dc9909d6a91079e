#include "Tabrix/table/TableDataLoader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Tabrix/core/DataStream.h"
#include "Tabrix/core/Log.h"
#include "Tabrix/table/BaseRecord.h"
#include "Tabrix/table/BaseTable.h"
#include "Tabrix/table/RecordIndex.h"

namespace {

constexpr const char* kSource = "Tabrix/TableDataLoader";
constexpr const char* kLoad = "TableDataLoader::LoadTable";
constexpr const char* kSave = "TableDataLoader::SaveTable";
constexpr const char* kSortSave = "tBaseTable::SortSaveData";

// Mode byte, name and schema of a full image. A table without schema has no image.
bool SaveHead(tBaseTable* table, DataStream* stream, const char* name) {
  Auto<FieldIndex> schema = table->GetField();
  return schema.valid() && stream->write(TableDataLoader::kFullImage) &&
         stream->writeString(name) && schema->saveToData(*stream);
}

// The table's records with their key texts, in byte order of the texts; records of equal
// texts keep the main index's order.
class RecordsByKeyText {
 public:
  explicit RecordsByKeyText(tBaseTable* table) {
    mEntries.reserve(static_cast<std::size_t>(table->GetRecordCount()));
    for (Auto<RecordIt> it = table->GetRecordIt(); it.valid() && it->Have(); it->Next()) {
      Auto<BaseRecord> record = it->Record();
      if (record.valid()) mEntries.push_back({record->getKeyData().string(), record});
    }
    mOrder.reserve(mEntries.size());
    for (const Entry& entry : mEntries) mOrder.push_back(&entry);
    std::stable_sort(mOrder.begin(), mOrder.end(), [](const Entry* a, const Entry* b) {
      return std::strcmp(a->key.c_str(), b->key.c_str()) < 0;
    });
  }

  int count() const { return static_cast<int>(mOrder.size()); }
  template <class F>
  bool each(F f) const {
    for (const Entry* entry : mOrder)
      if (!f(entry->record)) return false;
    return true;
  }

 private:
  struct Entry {
    AString key;
    Auto<BaseRecord> record;
  };
  std::vector<Entry> mEntries;
  std::vector<const Entry*> mOrder;
};

// Name and schema of a full image. The table keeps its own schema object when the stored one
// has the same check code; either way the main index is made again, unique, on column 0.
bool LoadHead(tBaseTable* table, DataStream* stream) {
  AString name;
  if (!stream->readString(name)) return false;
  table->SetTableName(name.c_str());
  table->ClearAll();
  Auto<FieldIndex> stored = new BaseFieldIndex();
  if (!stored->restoreFromData(*stream)) {
    ErrorLine(kSource, __LINE__, kLoad, "恢复字段信息失败 [%s]", name.c_str());
    return false;
  }
  stored->_updateInfo();
  Auto<FieldIndex> own = table->GetField();
  if (!own.valid() || own->getCheckCode() != stored->getCheckCode()) table->InitField(stored);
  table->SetMainIndex(0, false, false);
  return true;
}

// A record of a full or record image; a later record of the same key replaces the earlier.
bool LoadRecord(tBaseTable* table, DataStream* stream) {
  Auto<BaseRecord> record = table->NewRecord();
  if (!record.valid() || !record->restoreData(stream)) {
    ErrorLine(kSource, __LINE__, kLoad, "恢复记录数据失败");
    return false;
  }
  table->AppendRecord(record, true, true);
  return true;
}

// A key text and the record's update data; a key the table lacks is created first.
bool LoadUpdate(tBaseTable* table, DataStream* stream) {
  AString key;
  if (!stream->readString(key)) return false;
  Auto<BaseRecord> record = table->GetRecord(key.c_str());
  if (!record.valid()) record = table->CreateRecord(key.c_str(), true);
  if (!record.valid() || !record->updateFromData(stream)) {
    ErrorLine(kSource, __LINE__, kLoad, "恢复记录更新数据失败");
    return false;
  }
  return true;
}

bool HasFields(tBaseTable* table) {
  Auto<FieldIndex> schema = table->GetField();
  return schema.valid() && schema->getCount() > 0;
}

}  // namespace

// Nothing is rolled back: records read before a failure stay in the table.
bool TableDataLoader::LoadTable(tBaseTable* table, DataStream* stream) {
  if (table == nullptr || stream == nullptr) return false;
  unsigned char mode = 0;
  if (!stream->read(mode)) {
    WarnLine(kSource, __LINE__, kLoad, "Read data fail");
    return false;
  }
  if (mode > kUpdateImage) {
    ErrorLine(kSource, __LINE__, kLoad, "恢复表格数据保存类型错误 [%d]", mode);
    return false;
  }
  if (mode == kFullImage && !LoadHead(table, stream)) return false;
  if (mode == kUpdateImage && !table->ApplyDeleteInfo(stream)) {
    ErrorLine(kSource, __LINE__, kLoad, "恢复使用删除记录信息失败 [%s]", table->GetTableName());
    return false;
  }
  if (!HasFields(table)) {
    ErrorLine(kSource, __LINE__, kLoad, "[%s]恢复表格记录前, 表格字段为空", table->GetTableName());
    return false;
  }
  int count = 0;
  if (!stream->read(count)) {
    WarnLine(kSource, __LINE__, kLoad, "Read data fail");
    return false;
  }
  for (int i = 0; i < count; ++i) {
    const bool read = mode == kUpdateImage ? LoadUpdate(table, stream) : LoadRecord(table, stream);
    if (!read) return false;
  }
  return true;
}

// The count goes in last, over a placeholder: a write that fails half-way leaves 0 there.
bool TableDataLoader::SaveTable(tBaseTable* table, DataStream* stream, const char* indexName) {
  if (table == nullptr || stream == nullptr) return false;
  if (!SaveHead(table, stream, table->GetTableName())) {
    ErrorLine(kSource, __LINE__, kSave, "序列字段信息失败");
    return false;
  }
  const int countPos = stream->tell();
  int count = 0;
  bool written = stream->write(count);
  for (Auto<RecordIt> it = table->GetRecordIt(); written && it.valid() && it->Have(); it->Next()) {
    Auto<BaseRecord> record = it->Record();
    if (!record.valid()) continue;
    written = record->saveData(stream);
    ++count;
  }
  const int end = stream->tell();
  if (!written || !stream->seek(countPos) || !stream->write(count) || !stream->seek(end)) {
    ErrorLine(kSource, __LINE__, kSave, "序列记录数据失败");
    return false;
  }
  return true;
}

bool tBaseTable::SaveData(DataStream* stream) {
  TableDataLoader loader;
  return SaveData(&loader, stream);
}

bool tBaseTable::LoadData(DataStream* stream) {
  TableDataLoader loader;
  return LoadData(&loader, stream);
}

// Sorted in memory without a limit on the record count, so every record is written.
bool tBaseTable::SortSaveData(DataStream* stream, bool withName) {
  if (stream == nullptr) return false;
  if (!SaveHead(this, stream, withName ? GetTableName() : "")) {
    ErrorLine(kSource, __LINE__, kSortSave, "序列字段信息失败");
    return false;
  }
  const RecordsByKeyText records(this);
  const bool written =
      stream->write(records.count()) &&
      records.each([stream](const Auto<BaseRecord>& record) { return record->saveData(stream); });
  if (!written) {
    ErrorLine(kSource, __LINE__, kSortSave, "序列记录数据失败");
    return false;
  }
  return true;
}
