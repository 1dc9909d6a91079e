/*
 * Keeps a table schema as field infos by column plus a name-to-column map, and lays the fields out
 * one after another in a record's data block. Every change that places fields ends in _updateInfo,
 * which gives each field its 16-bit start, sums mDataSize and sizes the update-bit block to one
 * bit per column. Schemas are read from text ("count:[name type maxLength flags]...") or from a
 * stream (a count, then a type byte and the field's own data per column). Both readers require an
 * empty index, checked first by _checkNewSchema. BaseFieldIndex adds a check code built from the
 * column types, cached until the layout changes.
 */
#include "Tabrix/model/FieldIndex.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "Tabrix/core/Assertx.h"
#include "Tabrix/core/DataStream.h"
#include "Tabrix/core/Log.h"
#include "Tabrix/core/PoolAllocator.h"
#include "Tabrix/core/TableTool.h"
#include "Tabrix/model/FieldInfo.h"
#include "Tabrix/model/FieldTypeRegistry.h"
#include "Tabrix/table/BaseRecord.h"
#include "Tabrix/table/DBTableFieldInfo.h"

namespace {

constexpr const char* kSource = "Tabrix/FieldIndex";
constexpr const char* kFullFromString = "FieldIndex::FullFromString";
constexpr const char* kRestoreFromData = "FieldIndex::restoreFromData";
// Longest text _generateCode will hash; a longer text makes the code 0.
constexpr std::size_t kMaxCodeTextLength = 1024 * 10;

}  // namespace

FieldIndex::~FieldIndex() {
  // The index owns every field info it holds and deletes each one here; deleting an empty (null)
  // column does nothing.
  for (unsigned int col = 0; col < mFieldVec.size(); ++col) delete std::as_const(mFieldVec)[col];
  PoolAllocator::Free(mpUpdateBits);
}

void* FieldIndex::_allotRecordData(unsigned int size) { return PoolAllocator::Alloc(size); }

void FieldIndex::_freeRecordData(void* data) { PoolAllocator::Free(data); }

void FieldIndex::_releaseRecord(BaseRecord* record) { delete record; }

// Looked up by the characters, without building an AString; a missing name gives the map's
// shared null entry.
int FieldIndex::getFieldCol(const char* name) const {
  // A null name gives -1 without a lookup.
  if (name == nullptr) return -1;
  const auto& entry = mFieldMap.lookup(name);
  return &entry != &decltype(mFieldMap)::NullEntry() ? entry.mVal : -1;
}

tFieldInfo* FieldIndex::getFieldInfoByCol(int col) const {
  // A column inside the range can still be empty, so callers must handle null.
  if (col < 0 || col >= getCount()) return nullptr;
  return std::as_const(mFieldVec)[static_cast<unsigned int>(col)];
}

tFieldInfo* FieldIndex::getFieldInfo(const char* name) const {
  const int col = getFieldCol(name);
  if (col < 0) {
    WarnLine(kSource, __LINE__, "FieldIndex::getFieldInfo",
             "Warning: no exist field [%s] in current table", name != nullptr ? name : "");
    return nullptr;
  }
  return getFieldInfoByCol(col);
}

tFieldInfo* FieldIndex::setField(const char* name, const char* typeName, int col) {
  // The registry builds the info from the type keyword; an unknown keyword gives null, which
  // _setField returns as it is.
  return _setField("FieldIndex::setField", name,
                   FieldTypeRegistry::Instance().NewFieldInfo(typeName), col);
}

tFieldInfo* FieldIndex::setFieldByType(const char* name, int typeId, int col) {
  return _setField("FieldIndex::setFieldByType", name,
                   FieldTypeRegistry::Instance().NewFieldInfo(typeId), col);
}

// A refused field leaves the schema as it was: the column's old field is kept.
tFieldInfo* FieldIndex::_setField(const char* function, const char* name, tFieldInfo* info,
                                  int col) {
  if (info == nullptr) return nullptr;
  // The new info is owned here, so it is deleted when the column is out of range or the layout
  // with its size would push a start past the limit.
  if (!_columnFits(function, col) || !_fitsPositions(function, col, info->getDataSize())) {
    delete info;
    return nullptr;
  }
  _placeField(name, info, col);
  _updateInfo();
  return info;
}

void FieldIndex::_placeField(const char* name, tFieldInfo* info, int col) {
  const auto at = static_cast<unsigned int>(col);
  // A column past the end grows the vector: with 3 columns and col 5 there are 6 columns, and
  // columns 3 and 4 are new.
  if (col >= getCount()) mFieldVec.resize(at + 1);
  delete mFieldVec[at];
  mFieldVec[at] = info;
  info->setName(name);
  _appendField(name, col);
}

void FieldIndex::_appendField(const char* name, int col) {
  // A duplicate name is only warned about; the insert still runs.
  if (existField(name))
    WarnLine(kSource, __LINE__, "FieldIndex::_appendField", "已经存在字段 [%s]", name);
  mFieldMap.insert(AString(name), static_cast<short>(col));
}

bool FieldIndex::_columnFits(const char* function, int col) const {
  if (col >= 0 && col < kMaxColumnCount) return true;
  ErrorLine(kSource, __LINE__, function, "Field column %d out of range 0..%d", col,
            kMaxColumnCount - 1);
  return false;
}

// Positions are 16-bit: every present field must start below 65536, with the field at col
// taking size bytes (col -1: the columns as they are).
bool FieldIndex::_fitsPositions(const char* function, int col, int size) const {
  // The count reaches col + 1 so a column past the end is checked too. Only each start is limited,
  // not where the field ends: with INT-sized fields at columns 0 and 1 and col 3 of size 8, the
  // starts are 0, 4 and 8, and column 2 is skipped.
  const int count = std::max(getCount(), col + 1);
  unsigned long long start = 0;
  for (int i = 0; i < count; ++i) {
    const tFieldInfo* info = getFieldInfoByCol(i);
    if (i != col && info == nullptr) continue;
    if (start > kMaxFieldStart) {
      ErrorLine(kSource, __LINE__, function, "Field of column %d would start at %llu > %llu", i,
                start, kMaxFieldStart);
      return false;
    }
    start += static_cast<unsigned long long>(i == col ? size : info->getDataSize());
  }
  return true;
}

bool FieldIndex::_updateInfo() {
  // Col -1 checks the columns as they are now.
  if (!_fitsPositions("FieldIndex::_updateInfo", -1, 0)) return false;
  unsigned long long size = 0;
  for (int col = 0; col < getCount(); ++col) {
    tFieldInfo* info = getFieldInfoByCol(col);
    if (info == nullptr) continue;
    info->setPosition(static_cast<unsigned short>(size));
    size += static_cast<unsigned long long>(info->getDataSize());
  }
  // mDataSize includes the last field's size, so it can exceed the largest allowed start.
  mDataSize = size;
  // One bit per column, rounded up: 9 columns take 2 bytes.
  return _resizeUpdateBits((getCount() + 7) / 8);
}

// Bytes kept keep their bits; added bytes start with every bit set.
bool FieldIndex::_resizeUpdateBits(int length) {
  // Length 0 frees the block and leaves the pointer null.
  if (length == mUpdateBitsLength) return true;
  unsigned char* bits = nullptr;
  if (length > 0) {
    bits = static_cast<unsigned char*>(PoolAllocator::Alloc(static_cast<std::size_t>(length)));
    // A failed allocation leaves the old block and length untouched.
    if (bits == nullptr) return false;
    const int keep = std::min(length, mUpdateBitsLength);
    if (keep > 0) std::memcpy(bits, mpUpdateBits, static_cast<std::size_t>(keep));
    std::memset(bits + keep, 0xFF, static_cast<std::size_t>(length - keep));
  }
  PoolAllocator::Free(mpUpdateBits);
  mpUpdateBits = bits;
  mUpdateBitsLength = length;
  return true;
}

bool FieldIndex::setFieldBit(int col, bool clear) {
  // Bounds follow the bytes held, not the column count: with 9 columns there are 16 bits, so col
  // 12 is taken.
  if (col < 0 || col >= 8 * mUpdateBitsLength) return false;
  const auto bit = static_cast<unsigned char>(1u << (col % 8));
  if (clear) mpUpdateBits[col / 8] &= static_cast<unsigned char>(~bit);
  else mpUpdateBits[col / 8] |= bit;
  return true;
}

bool FieldIndex::isFieldBitClear(int col) const {
  // Out of range reads as clear.
  if (col < 0 || col >= 8 * mUpdateBitsLength) return true;
  return (mpUpdateBits[col / 8] & (1u << (col % 8))) == 0;
}

AString FieldIndex::ToString() const {
  // A STRING field named name with max length 32 and flags 0 alone gives 1:[name STRING 32 0]; an
  // empty column makes the whole text empty.
  std::string text = std::to_string(getCount()) + ":";
  for (int col = 0; col < getCount(); ++col) {
    const tFieldInfo* info = getFieldInfoByCol(col);
    if (info == nullptr) return AString();
    text += '[';
    text += info->getName().c_str();
    text += ' ';
    text += info->getTypeString();
    text += ' ' + std::to_string(info->getMaxLength()) + ' ' +
            std::to_string(info->getAttributeValue()) + ']';
  }
  return AString(text.c_str());
}

bool FieldIndex::FullFromString(const char* text) {
  _checkNewSchema(kFullFromString);
  const char* colon = text != nullptr ? std::strchr(text, ':') : nullptr;
  // The text needs a colon with a count in front of it; ":[...]" or a missing colon fails.
  if (colon == nullptr || colon == text) return false;
  const int count = std::atoi(text);
  // A count below 1, including a non-numeric one that atoi reads as 0, succeeds and leaves the
  // schema empty.
  if (count < 1) return true;
  const char* rest = colon + 1;
  // Room for every column at once; the columns are then cut back to those placed.
  if (!mFieldVec.resize(static_cast<unsigned int>(std::min(count, kMaxColumnCount)))) return false;
  int placed = 0;
  while (placed < count && _fieldFromString(rest, placed, text)) ++placed;
  mFieldVec.resize(static_cast<unsigned int>(placed));
  // Fields left by a failure stay in the schema, so they are laid out all the same.
  const bool laidOut = _updateInfo();
  return placed == count && laidOut && check();
}

// Reads the next "[name type maxLength flags]" block from rest and places its field at col.
bool FieldIndex::_fieldFromString(const char*& rest, int col, const char* text) {
  AString block;
  if (!AString::NextBlock(rest, '[', ']', block)) {
    ErrorLine(kSource, __LINE__, kFullFromString, "Restore field form string fail >%s", text);
    return false;
  }
  Array<AString> pieces;
  // At most 6 pieces are split off; fewer than 4 fail, and pieces after the fourth are ignored.
  if (AString::Split(block.c_str(), pieces, " ", 6) < 4) {
    ErrorLine(kSource, __LINE__, kFullFromString, "Field restore fail >%s", block.c_str());
    return false;
  }
  const char* name = pieces[0].c_str();
  const char* type = pieces[1].c_str();
  if (*name == '\0' || *type == '\0') {
    ErrorLine(kSource, __LINE__, kFullFromString,
              "Restore field info form string fail >Name %s, type %s >%s", name, type,
              block.c_str());
    return false;
  }
  tFieldInfo* info = FieldTypeRegistry::Instance().NewFieldInfo(type);
  if (info == nullptr || !_columnFits(kFullFromString, col)) {
    delete info;
    ErrorLine(kSource, __LINE__, kFullFromString,
              "Set field info form string fail >Name %s, type %s >%s", name, type, block.c_str());
    return false;
  }
  _placeField(name, info, col);
  // Max length and flags are set after placing; a non-numeric piece reads as 0.
  info->setMaxLength(std::atoi(pieces[2].c_str()));
  info->setAttributeValue(static_cast<unsigned short>(std::atoi(pieces[3].c_str())));
  return true;
}

bool FieldIndex::saveToData(DataStream& stream) const {
  // A column that is empty or fails to save stops the write with part of the schema already in the
  // stream.
  if (!stream.write(static_cast<unsigned short>(getCount()))) return false;
  for (int col = 0; col < getCount(); ++col) {
    const tFieldInfo* info = getFieldInfoByCol(col);
    if (info == nullptr) return false;
    if (!stream.write(static_cast<unsigned char>(info->getType())) || !info->saveToData(stream))
      return false;
  }
  return true;
}

bool FieldIndex::restoreFromData(DataStream& stream) {
  _checkNewSchema(kRestoreFromData);
  unsigned short count = 0;
  if (!stream.read(count)) return false;
  // Checked before resizing, so an oversized count allocates nothing.
  if (count > kMaxColumnCount) {
    ErrorLine(kSource, __LINE__, kRestoreFromData, "Field count %d > %d", count, kMaxColumnCount);
    return false;
  }
  if (!mFieldVec.resize(count)) return false;
  // A failed column stops the read with the earlier fields placed, later columns empty and no
  // layout done.
  for (int col = 0; col < count; ++col)
    if (!_fieldFromData(stream, col)) return false;
  return _updateInfo();
}

bool FieldIndex::_fieldFromData(DataStream& stream, int col) {
  unsigned char type = 0;
  if (!stream.read(type)) return false;
  tFieldInfo* info = FieldTypeRegistry::Instance().NewFieldInfo(type);
  if (info == nullptr) {
    ErrorLine(kSource, __LINE__, kRestoreFromData, "读取错误:不存在字段类型[%u]", type);
    return false;
  }
  if (!info->restoreFromData(stream)) {
    delete info;
    return false;
  }
  // The name comes from the field's own restoreFromData.
  mFieldVec[static_cast<unsigned int>(col)] = info;
  _appendField(info->getName().c_str(), col);
  return true;
}

bool FieldIndex::check() {
  // An empty schema fails, and the map must hold exactly one entry per column.
  if (getCount() == 0 || mFieldMap.size() != static_cast<unsigned long long>(getCount()))
    return false;
  if (!_updateInfo()) return false;
  for (int col = 0; col < getCount(); ++col) {
    tFieldInfo* info = getFieldInfoByCol(col);
    // The name must look up this very info, so a name that maps to another column fails.
    if (info == nullptr || getFieldInfo(info->getName().c_str()) != info) return false;
    // A table field reports its own sub-schema trouble; the schema itself stays sound.
    if (auto* table = dynamic_cast<DBTableFieldInfo*>(info)) table->CheckField();
  }
  return true;
}

void FieldIndex::_checkNewSchema(const char* function) const {
  // Any field or map entry already present raises instead of returning.
  if (mFieldVec.size() == 0 && mFieldMap.empty()) return;
  AssertRaise(kSource, __LINE__, function, "mFieldVec.empty() && mFieldMap.empty()",
              "Must is new init state when restore from data");
}

int BaseFieldIndex::getCheckCode() {
  // A code of 0 counts as not yet computed, so a schema whose code is 0 is generated again on each
  // call.
  if (mCheckCode == 0 || mDirty != 0) {
    mCheckCode = _generateCode();
    mDirty = 0;
  }
  return mCheckCode;
}

bool BaseFieldIndex::_updateInfo() {
  const bool done = FieldIndex::_updateInfo();
  // Marked dirty even when the layout fails, so the next getCheckCode builds the code again.
  mDirty = 1;
  return done;
}

// Only the column types, and the codes of table fields' sub-schemas, enter the code: names,
// flags and maximum lengths do not.
int BaseFieldIndex::_generateCode() const {
  std::string text;
  for (int col = 0; col < getCount(); ++col) {
    const tFieldInfo* info = getFieldInfoByCol(col);
    if (info == nullptr) continue;
    // A column of type id 3 adds 3_, and a table field whose sub-schema code is 77 then adds 77*.
    text += std::to_string(info->getType()) + '_';
    const auto* table = dynamic_cast<const DBTableFieldInfo*>(info);
    if (table != nullptr && table->getSubField().valid())
      text += std::to_string(table->getSubField()->getCheckCode()) + '*';
  }
  // The 0 returned here reads as not computed in getCheckCode, so the error repeats on each call.
  if (text.size() > kMaxCodeTextLength) {
    ErrorLine(kSource, __LINE__, "BaseFieldIndex::_generateCode",
              "字段哈希字符长度超过 1024 * 10 >%s", text.c_str());
    return 0;
  }
  return TableTool::GenerateID(text.c_str());
}
