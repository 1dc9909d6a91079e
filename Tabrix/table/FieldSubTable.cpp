/*
 * Keeps the removal record for field sub-tables and sends DB_TABLE sub-table work through the
 * backing table. FieldSubTable wraps each BaseTable removal path and stores the key text of every
 * removed record in a sorted set. Appending a record of that key again drops it from the set.
 * SaveDeleteInfo writes the set out, and on the reading side ApplyDeleteInfo removes the same
 * keys. DBFieldTable asks its owning field for the backing table on every call, lets that table
 * make, replace or delete the records, lists them in its own index and raises mChanged, which
 * HasDeleteInfo reports.
 */
#include "Tabrix/table/FieldSubTable.h"

#include "Tabrix/core/DataStream.h"
#include "Tabrix/core/Log.h"
#include "Tabrix/table/BaseRecord.h"
#include "Tabrix/table/DBTableFieldInfo.h"
#include "Tabrix/table/RecordIndex.h"

namespace {

constexpr const char* kSource = "Tabrix/FieldSubTable";
constexpr const char* kNoBackingTable = "DB field DB table is NULL";

// Calls visit with each key text of a delete-information block: an i32 count, then the keys.
template <class Visit>
bool ForEachListedKey(DataStream& stream, const char* function, Visit visit) {
  // A count of zero or below visits nothing and still succeeds. A key that fails to read stops the
  // walk, but the keys before it have already been visited.
  int count = 0;
  if (!stream.read(count)) {
    WarnLine(kSource, __LINE__, function, "Read data fail");
    return false;
  }
  AString key;
  for (int i = 0; i < count; ++i) {
    if (!stream.readString(key)) {
      ErrorLine(kSource, __LINE__, function, "恢复删除记录KEY失败");
      return false;
    }
    visit(key.c_str());
  }
  return true;
}

}  // namespace

Auto<tBaseTable> NewFieldSubTable(bool pooled) {
  // The flag picks only the schema kind the sub-table starts with. Both kinds give a
  // FieldSubTable.
  return new FieldSubTable(pooled ? BaseTable::kPooledSchema : BaseTable::kNoSchema);
}

// The key is read after the removal: the record still reaches this table.
void FieldSubTable::_rememberKeyOf(const Auto<BaseRecord>& record) {
  mRemovedKeys.insert(record->getKeyData().string());
}

bool FieldSubTable::RemoveRecord(Auto<BaseRecord> record) {
  // The key is remembered only when the base removal succeeded, so a key this table never held
  // never enters the set.
  if (!BaseTable::RemoveRecord(record)) return false;
  _rememberKeyOf(record);
  return true;
}

bool FieldSubTable::RemoveRecord(const char* key) {
  if (!BaseTable::RemoveRecord(key)) return false;
  mRemovedKeys.insert(AString(key));
  return true;
}

bool FieldSubTable::RemoveRecord(float key) {
  if (!BaseTable::RemoveRecord(key)) return false;
  AString text;
  // A float key becomes text with seven decimals, e.g. 1.5f becomes "1.5000000", and that text is
  // what the set stores.
  text.Format("%.7f", static_cast<double>(key));
  mRemovedKeys.insert(text);
  return true;
}

bool FieldSubTable::RemoveRecord(long long key) {
  if (!BaseTable::RemoveRecord(key)) return false;
  AString text;
  text.Format("%lld", key);
  mRemovedKeys.insert(text);
  return true;
}

bool FieldSubTable::AppendRecord(Auto<BaseRecord> record, bool replace, bool restore) {
  // The base append always runs with restore false. SetAllChanged(true) then makes the next update
  // image carry the whole record, and erasing the key means a remove followed by an append leaves
  // no removal behind.
  if (!BaseTable::AppendRecord(record, replace, false)) return false;
  record->SetAllChanged(true);
  mRemovedKeys.erase(record->getKeyData().string());
  return true;
}

void FieldSubTable::ClearAll() {
  // Without a main index there are no records to remember, and the base clear is skipped as well.
  if (!mMainIndex.valid()) return;
  for (Auto<RecordIt> it = mMainIndex->GetRecordIt(); it.valid() && it->Have(); it->Next()) {
    const Auto<BaseRecord> record = it->Record();
    // Every key is collected before the base clear, because afterwards the records are gone.
    if (record.valid()) _rememberKeyOf(record);
  }
  BaseTable::ClearAll();
}

// Keys that could not be written are kept.
bool FieldSubTable::SaveDeleteInfo(DataStream* stream, bool clear) {
  // The keys go out in the set's byte order. A failed write returns at once and leaves the set as
  // it was.
  if (!stream->write(static_cast<int>(mRemovedKeys.size()))) return false;
  for (const AString& key : mRemovedKeys)
    if (!stream->writeString(key)) return false;
  // The set is emptied only after every key was written, and only when the caller asks for it.
  if (clear) mRemovedKeys.clear();
  return true;
}

bool FieldSubTable::ApplyDeleteInfo(DataStream* stream) {
  return ForEachListedKey(*stream, "FieldSubTable::ApplyDeleteInfo",
                          [this](const char* key) { RemoveRecord(key); });
}

DBFieldTable::DBFieldTable(ExDBTableFieldInfo* owner)
    : NormalBaseTable(kNoSchema), mpOwner(owner) {}

Auto<tBaseTable> DBFieldTable::_backingTable(const char* function) const {
  // A missing owner is handled like a missing backing table: an empty handle and the error line.
  Auto<tBaseTable> backing = mpOwner != nullptr ? mpOwner->getBackingTable() : Auto<tBaseTable>();
  if (!backing.valid()) ErrorLine(kSource, __LINE__, function, kNoBackingTable);
  return backing;
}

Auto<BaseRecord> DBFieldTable::_listed(Auto<BaseRecord> record) {
  if (!record.valid()) return record;
  // Replace is true, so a listed record of the same key gives way. An empty handle from the
  // backing table passes through without being listed.
  BaseTable::AppendRecord(record, true, false);
  mChanged = 1;
  return record;
}

Auto<BaseRecord> DBFieldTable::NewRecord() {
  const Auto<tBaseTable> backing = _backingTable("DBFieldTable::NewRecord");
  // A record made this way stays unlisted until it is appended.
  return backing.valid() ? backing->NewRecord() : Auto<BaseRecord>();
}

Auto<BaseRecord> DBFieldTable::CreateRecord(const char* key, bool replace) {
  const Auto<tBaseTable> backing = _backingTable("DBFieldTable::CreateRecord");
  return backing.valid() ? _listed(backing->CreateRecord(key, replace)) : Auto<BaseRecord>();
}

Auto<BaseRecord> DBFieldTable::CreateRecord(float key, bool replace) {
  const Auto<tBaseTable> backing = _backingTable("DBFieldTable::CreateRecord");
  return backing.valid() ? _listed(backing->CreateRecord(key, replace)) : Auto<BaseRecord>();
}

Auto<BaseRecord> DBFieldTable::CreateRecord(long long key, bool replace) {
  const Auto<tBaseTable> backing = _backingTable("DBFieldTable::CreateRecord");
  return backing.valid() ? _listed(backing->CreateRecord(key, replace)) : Auto<BaseRecord>();
}

Auto<BaseRecord> DBFieldTable::GrowthNewRecord(DataStream* stream) {
  const Auto<tBaseTable> backing = _backingTable("DBFieldTable::GrowthNewRecord");
  return backing.valid() ? _listed(backing->GrowthNewRecord(stream)) : Auto<BaseRecord>();
}

// A restored record replaces the backing table's record of its key; the record learns whether
// the backing table had one.
bool DBFieldTable::AppendRecord(Auto<BaseRecord> record, bool replace, bool restore) {
  // A plain append only lists the record here and leaves the backing table untouched.
  if (!restore) return BaseTable::AppendRecord(record, replace, false);
  constexpr const char* kFunction = "DBFieldTable::AppendRecord";
  const Auto<tBaseTable> backing = _backingTable(kFunction);
  if (!backing.valid() || !record.valid()) return false;
  // Whether the backing table already had the key is decided before the append replaces the
  // record. The lookup uses column 0 of the record as the key.
  const bool isNew = !backing->GetRecord(BaseRecord::getData(record.getPtr(), 0).string()).valid();
  if (!backing->AppendRecord(record, true, false)) {
    ErrorLine(kSource, __LINE__, kFunction, kNoBackingTable);
    return false;
  }
  record->SetNewInBackingTable(isNew);
  mChanged = 1;
  // The record is listed here only after the backing table took it. A failure there leaves this
  // table unchanged.
  return BaseTable::AppendRecord(record, true, false);
}

bool DBFieldTable::DeleteRecord(Auto<BaseRecord> record) {
  // With the attribute bit set, the record leaves only this listing, and success is reported even
  // if it was not listed.
  if (mpOwner != nullptr && mpOwner->hasAttribute(kKeepBackingRecord)) {
    BaseTable::RemoveRecord(record);
    mChanged = 1;
    return true;
  }
  const Auto<tBaseTable> backing = _backingTable("DBFieldTable::DeleteRecord");
  // The backing delete must succeed first. Otherwise the record stays listed and false is
  // returned.
  if (!backing.valid() || !backing->DeleteRecord(record)) return false;
  BaseTable::RemoveRecord(record);
  mChanged = 1;
  return true;
}

// Without a backing table the listed records stay.
bool DBFieldTable::ApplyDeleteInfo(DataStream* stream) {
  return ForEachListedKey(*stream, "DBFieldTable::ApplyDeleteInfo", [this](const char* key) {
    // Only keys this table lists are deleted. DeleteRecord applies the keep-backing rule.
    const Auto<BaseRecord> record = GetRecord(key);
    if (record.valid() && mpOwner != nullptr && mpOwner->getBackingTable().valid())
      DeleteRecord(record);
  });
}
