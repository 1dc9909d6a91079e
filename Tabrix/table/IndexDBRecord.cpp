/*
 * Gives each record a value block taken from the schema reached through the shared TablePtr, with
 * one change bit per column stored after the values. The setters flag bits through NotifyChanged,
 * and the text and 64-bit setters also hand the old value to the table so a key column can be
 * re-filed. Reading or creating a sub-table marks the record for a deferred check, which
 * NeedUpdate runs before testing the bits against the schema's update bits. saveUpdateData writes
 * the schema code, a has-update byte, the masked bits and the changed values. updateFromData
 * checks the code, reads the bits, restores each flagged column through _restoreColumn and flags
 * it again. Because GetField goes through mTablePtr, the block and its bits can be reached only
 * while that handle is set.
 */
#include "Tabrix/table/IndexDBRecord.h"

#include <cmath>
#include <cstring>

#include "Tabrix/core/ByteBuffer.h"
#include "Tabrix/core/DataStream.h"
#include "Tabrix/core/Log.h"
#include "Tabrix/model/FieldIndex.h"
#include "Tabrix/model/FieldInfo.h"
#include "Tabrix/model/FieldTypeRegistry.h"
#include "Tabrix/table/BaseTable.h"
#include "Tabrix/table/RecordIndex.h"

namespace {

constexpr const char* kSource = "Tabrix/IndexDBRecord";
constexpr const char* kUpdateFromData = "IndexDBRecord::updateFromData";

// Lets _setText compare a null text pointer as the empty text.
const char* Chars(const char* text) { return text != nullptr ? text : ""; }
const char* Chars(const AString& text) { return text.c_str(); }

// Equal when neither is NaN and neither is less nor greater.
bool SameFloat(float a, float b) { return !std::isnan(a) && !std::isnan(b) && a == b; }

bool TestBit(const unsigned char* bits, int col) {
  // Bit col % 8 of byte col / 8. For example, column 10 is bit 2 (mask 0x04) of byte 1.
  return (bits[col / 8] & (1u << (col % 8))) != 0;
}

// Calls visit(record) for every record of the table, until visit answers false.
template <class F>
void WalkRecords(tBaseTable& table, F visit) {
  const Auto<RecordIt> it = table.GetRecordIt();
  if (!it.valid()) return;
  for (; it->Have(); it->Next()) {
    const Auto<BaseRecord> record = it->Record();
    if (record.valid() && !visit(*record.getPtr())) return;
  }
}

}  // namespace

IndexDBRecord::IndexDBRecord(Auto<tBaseTable> table) : mTablePtr(table->GetTablePtr()) {}

IndexDBRecord::IndexDBRecord(const Auto<TablePtr>& tablePtr) : mTablePtr(tablePtr) {}

IndexDBRecord::~IndexDBRecord() {
  // The bits are cleared and the block freed while mTablePtr still reaches the schema. _freeData
  // hands the block back through that schema, so the handle is released last.
  IndexDBRecord::InitData();
  IndexDBRecord::_freeData();
  mTablePtr.setNull();
}

Auto<FieldIndex> IndexDBRecord::GetField() const {
  return mTablePtr.valid() ? mTablePtr->mField : Auto<FieldIndex>();
}

tBaseTable* IndexDBRecord::GetTable() const { return mTablePtr->mpTable; }

void IndexDBRecord::SetTablePtr(Auto<TablePtr> tablePtr) { mTablePtr = tablePtr; }

bool IndexDBRecord::set(int col, const void* value, const std::type_info& type) {
  if (!_set(col, value, type)) return false;
  NotifyChanged(col, true);
  return true;
}

template <class Text>
bool IndexDBRecord::_setText(int col, const Text& value) {
  // The old text is copied before _set, because the table needs it to find the record under its
  // former key.
  const AString old = getData(this, col).string();
  // An equal text returns true without flagging the column or telling the table.
  if (std::strcmp(old.c_str(), Chars(value)) == 0) return true;
  if (!_set(col, value)) return false;
  NotifyChanged(col, true);
  tBaseTable* table = GetTable();
  // Only a record that is filed in a table is re-filed. A free record just keeps its flag.
  if (table != nullptr && IsInTable())
    table->OnRecordKeyChanged(Auto<BaseRecord>(this), col, old.c_str());
  return true;
}

bool IndexDBRecord::set(int col, const AString& value) { return _setText(col, value); }

bool IndexDBRecord::set(int col, const char* value) { return _setText(col, value); }

bool IndexDBRecord::set(int col, long long value) {
  // The stored value is compared as an unsigned 64-bit value, so any bit-identical write is a
  // no-op.
  const unsigned long long old = getData(this, col);
  if (old == static_cast<unsigned long long>(value)) return true;
  if (!_set(col, value)) return false;
  NotifyChanged(col, true);
  tBaseTable* table = GetTable();
  if (table != nullptr && IsInTable())
    table->OnRecordKeyChanged(Auto<BaseRecord>(this), col, static_cast<long long>(old));
  return true;
}

// A float column is never a key: the table is not told.
bool IndexDBRecord::set(int col, float value) {
  if (SameFloat(getData(this, col), value)) return true;
  if (!_set(col, value)) return false;
  NotifyChanged(col, true);
  return true;
}

void IndexDBRecord::InitData() {
  BaseRecord::InitData();
  // The bits live inside the same block, so they are cleared after the base release. Without a
  // schema or block there is nothing to clear.
  if (unsigned char* bits = GetUpdateData())
    std::memset(bits, 0, static_cast<std::size_t>(GetUpdateDataLength()));
}

unsigned char* IndexDBRecord::GetUpdateData() const {
  const Auto<FieldIndex> schema = GetField();
  if (!schema.valid() || mpRecordData == nullptr) return nullptr;
  // The bits start right after the schema's value area. _alloctData reserves them as the extra
  // room.
  return mpRecordData + schema->getDataSize();
}

int IndexDBRecord::GetUpdateDataLength() const {
  const Auto<FieldIndex> schema = GetField();
  // For example, 10 columns give (10 + 7) / 8 = 2 bytes, and 16 columns give 2 bytes as well.
  return schema.valid() ? (schema->getCount() + 7) / 8 : 0;
}

bool IndexDBRecord::NotifyChanged(int col) { return col >= 0 && NotifyChanged(col, true); }

bool IndexDBRecord::NotifyChanged(int col, bool on) {
  unsigned char* bits = GetUpdateData();
  if (bits == nullptr) return false;
  // A column outside the bit block sets no bit, yet switching on still calls OnChanged(true) and
  // returns true.
  const bool inRange = col >= 0 && col < 8 * GetUpdateDataLength();
  const auto bit = static_cast<unsigned char>(inRange ? 1u << (col % 8) : 0u);
  if (on) {
    if (inRange) bits[col / 8] |= bit;
    OnChanged(true);
  } else if (inRange) {
    bits[col / 8] &= static_cast<unsigned char>(~bit);
  }
  return true;
}

bool IndexDBRecord::_changeBit(int col) const {
  const unsigned char* bits = GetUpdateData();
  // A column outside the bit block counts as unchanged.
  return bits != nullptr && col >= 0 && col < 8 * GetUpdateDataLength() && TestBit(bits, col);
}

bool IndexDBRecord::HadChanged(int col) const {
  const Auto<FieldIndex> schema = GetField();
  // A column whose schema field bit is clear reads as unchanged, whatever its change bit holds.
  return schema.valid() && !schema->isFieldBitClear(col) && _changeBit(col);
}

void IndexDBRecord::SetCheckSubTable() {
  // Only the flag is set here. The actual walk of the sub-tables waits for NeedUpdate.
  mCheckSubTable = 1;
  OnChanged(true);
}

tBaseTable* IndexDBRecord::CreateSubTable(int col) {
  SetCheckSubTable();
  return BaseRecord::CreateSubTable(col);
}

tBaseTable* IndexDBRecord::GetSubTable(int col) {
  SetCheckSubTable();
  return BaseRecord::GetSubTable(col);
}

template <class F>
void IndexDBRecord::_forTableColumns(F f) {
  const Auto<FieldIndex> schema = GetField();
  for (int col = 0; col < schema->getCount(); ++col) {
    const tFieldInfo* info = schema->getFieldInfoByCol(col);
    if (info != nullptr && (info->getType() == FIELD_TABLE || info->getType() == FIELD_DB_TABLE))
      f(col);
  }
}

void IndexDBRecord::SetAllChanged(bool on) {
  unsigned char* bits = GetUpdateData();
  if (bits == nullptr) return;
  // Every bit is overwritten at once, so the pending sub-table check is dropped.
  mCheckSubTable = 0;
  std::memset(bits, on ? 0xFF : 0x00, static_cast<std::size_t>(GetUpdateDataLength()));
  OnChanged(on);
  _forTableColumns([this, on](int col) {
    tBaseTable* table = GetSubTable(col);
    if (table == nullptr) return;
    // Clearing also forgets the sub-table's removals or change flag, so they are not reported
    // later.
    if (!on) table->ClearDeleteInfo();
    // Only tables whose records carry their own change bits are walked. DBFieldTable answers false
    // here.
    if (!table->NeedCheckRecordChange()) return;
    WalkRecords(*table, [on](BaseRecord& record) {
      record.SetAllChanged(on);
      return true;
    });
  });
}

bool IndexDBRecord::NeedUpdate() {
  // The deferred sub-table check runs first, so that sub-table changes are already in the bits
  // before they are tested.
  if (mCheckSubTable != 0) {
    CheckSubTableChanged();
    mCheckSubTable = 0;
  }
  const unsigned char* bits = GetUpdateData();
  const Auto<FieldIndex> schema = GetField();
  if (bits == nullptr || !schema.valid()) return false;
  const int length = GetUpdateDataLength();
  // A schema whose update bits are shorter than the record's bit block reports no update at all.
  if (schema->updateBitsLength() < length) return false;
  for (int i = 0; i < length; ++i)
    if ((schema->updateBits()[i] & bits[i]) != 0) return true;
  return false;
}

void IndexDBRecord::CheckSubTableChanged() {
  _forTableColumns([this](int col) {
    // A column that is already flagged needs no further search.
    if (HadChanged(col)) return;
    tBaseTable* table = getFieldTable(col);
    if (table == nullptr) return;
    // Removals alone are enough to flag the column, without looking at the remaining records.
    if (table->HasDeleteInfo()) {
      NotifyChanged(col);
      return;
    }
    if (!table->NeedCheckRecordChange()) return;
    WalkRecords(*table, [this, col](BaseRecord& record) {
      // Each sub-record gets its own deferred check, so changes nested deeper are found too. The
      // walk stops at the first record that needs an update.
      record.SetCheckSubTable();
      if (!record.NeedUpdate()) return true;
      NotifyChanged(col);
      return false;
    });
  });
}

// The change bits go out masked by the schema's update bits, so that they name exactly the
// values that follow: a change of a column excluded from updates is neither announced nor
// written, and the reader stays in step.
bool IndexDBRecord::saveUpdateData(DataStream* stream) {
  const Auto<FieldIndex> schema = GetField();
  const bool needUpdate = NeedUpdate();
  // With nothing to update, the code and a zero byte are still written, and the result is false.
  if (!stream->write(schema->getCheckCode()) ||
      !stream->write(static_cast<unsigned char>(needUpdate ? 1 : 0)) || !needUpdate)
    return false;
  const int length = GetUpdateDataLength();
  const unsigned char* bits = GetUpdateData();
  ByteBuffer masked(length);
  for (int i = 0; i < length; ++i)
    masked.data()[i] = static_cast<char>(bits[i] & schema->updateBits()[i]);
  if (!stream->_write(masked.data(), length)) return false;
  for (int col = 0; col < schema->getCount(); ++col) {
    if (!HadChanged(col)) continue;
    const tFieldInfo* info = schema->getFieldInfoByCol(col);
    // The values are written in column order, each from the record's value block.
    if (info == nullptr || !info->saveData(mpRecordData, *stream)) {
      Log(0, "Error: 严重错误>字段数据保存失败>[%s] type[%s] at table[%s]",
          info != nullptr ? info->getName().c_str() : "",
          info != nullptr ? info->getTypeString() : "", _tableName());
      return false;
    }
  }
  return true;
}

bool IndexDBRecord::updateFromData(DataStream* stream) {
  int code = 0;
  if (!stream->read(code)) {
    WarnLine(kSource, 55, kUpdateFromData, "Read data fail");
    return false;
  }
  const Auto<FieldIndex> schema = GetField();
  // A code of 0 is always refused, as is any code the schema does not accept.
  if (code == 0 || !schema->checkCode(code)) {
    ErrorLine(kSource, 59, kUpdateFromData, "记录字段校验失败 [%d] in table [%d]", code,
              schema->getCheckCode());
    return false;
  }
  unsigned char hasUpdate = 0;
  if (!stream->read(hasUpdate)) {
    WarnLine(kSource, 64, kUpdateFromData, "Read data fail");
    return false;
  }
  // A zero has-update byte is a complete image with nothing to apply.
  if (hasUpdate == 0) return true;
  // The bit block read has this record's length, so writer and reader must share the column count.
  ByteBuffer bits(GetUpdateDataLength());
  if (!stream->_read(bits.data(), static_cast<int>(bits.size()))) {
    ErrorLine(kSource, 73, kUpdateFromData, "恢复字段状态信息失败");
    return false;
  }
  tBaseTable* table = GetTable();
  if (table == nullptr) {
    ErrorLine(kSource, 83, kUpdateFromData, "记录数据修改时, 必须提供所在的表格");
    return false;
  }
  bool any = false;
  for (int col = 0; col < schema->getCount(); ++col) {
    if (!bits.testBit(col)) continue;
    any = true;
    tFieldInfo* info = schema->getFieldInfoByCol(col);
    // _restoreColumn reads the values in column order, the same order saveUpdateData wrote them.
    if (info == nullptr || !_restoreColumn(*stream, col, info, table)) {
      ErrorLine(kSource, 122, kUpdateFromData,
                "严重错误>字段数据恢复失败>[%s] type[%s] at table[%s]",
                info != nullptr ? info->getName().c_str() : "",
                info != nullptr ? info->getTypeString() : "", table->GetTableName());
      return false;
    }
    // Each restored column is flagged again, so the applied update counts as a change of this
    // record.
    NotifyChanged(col, true);
  }
  // An image that announces an update but carries no set bit is refused.
  if (!any) {
    ErrorLine(kSource, 133, kUpdateFromData, "未发现变化的数据");
    return false;
  }
  return true;
}

void IndexDBRecord::_alloctData(int extra) {
  // Without a schema nothing is allotted, because the bit length and the block size both come from
  // it.
  if (GetField().valid()) BaseRecord::_alloctData(GetUpdateDataLength());
}

void IndexDBRecord::_freeData() {
  const Auto<FieldIndex> schema = GetField();
  if (mpRecordData == nullptr || !schema.valid()) return;
  // The block goes back through the same schema that allotted it.
  schema->_freeRecordData(mpRecordData);
  mpRecordData = nullptr;
}

void* IndexDBRecord::_allotData(unsigned int size) {
  const Auto<FieldIndex> schema = GetField();
  return schema.valid() ? schema->_allotRecordData(size) : nullptr;
}
