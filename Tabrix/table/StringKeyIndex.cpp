/*
 * Builds the text-to-id table at construction and fills it lazily: KeyID hashes a text, caches the
 * pair and files a record under the id only if none exists, while KeyString reads the text back
 * from the table.
 */
#include "Tabrix/table/StringKeyIndex.h"

#include "Tabrix/core/Log.h"
#include "Tabrix/core/TableTool.h"
#include "Tabrix/model/FieldTypeRegistry.h"
#include "Tabrix/table/BaseRecord.h"
#include "Tabrix/table/BaseTable.h"

StringKeyIndex::StringKeyIndex() : mTable(NewSkipTable(false)) {
  mTable->AppendField("ID", FIELD_INT);
  mTable->AppendField("KEY", FIELD_STRING);
  // Field info is updated before the main index is set on column 0, the ID field.
  mTable->GetField()->_updateInfo();
  mTable->SetMainIndex(0, true, false);
}

StringKeyIndex::~StringKeyIndex() = default;

// A record already filed under the id stays as it is, whatever text it holds.
int StringKeyIndex::KeyID(const AString& key) {
  if (const int* known = mCache.find(key)) return *known;
  const int id = TableTool::GenerateID(key.c_str());
  if (mTable.valid() && !mTable->GetRecord(id).valid()) {
    Auto<BaseRecord> record = mTable->CreateRecord(id, true);
    if (record.valid()) record->set(1, key);
  }
  // The text is cached even when another text owns the id, so repeat calls skip the hash.
  mCache.insert(key, id);
  return id;
}

AString StringKeyIndex::KeyString(int id) {
  Auto<BaseRecord> record = mTable->GetRecord(id);
  if (record.valid()) return AString(record[1].string());
  ErrorLine("Tabrix/StringKeyIndex", __LINE__, "StringKeyIndex::KeyString", "%u key no exist",
            static_cast<unsigned int>(id));
  return AString();
}
