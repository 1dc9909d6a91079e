/*
 * Implements three key-value containers behind one tNiceData interface: NiceData keyed by text in
 * a hash, ArrayNiceData keyed by index in a growable array of cells, and IDNiceData keyed by int
 * ids that the table manager's key index turns text into. One iterator type serves all three by
 * switching on the container kind it was built for, and dump, append and the id conversion all
 * walk through it. The text and id containers save as a one-byte count followed by the savable
 * entries, while the array saves a two-byte count and every cell. Thread-local storage holds the
 * key text that iterators return and the empty cell handed out past the end.
 */
#include "Tabrix/nicedata/NiceData.h"

#include <cstring>
#include <string>
#include <utility>

#include "Tabrix/core/Data.h"
#include "Tabrix/core/DataBuffer.h"
#include "Tabrix/core/DataStream.h"
#include "Tabrix/core/Log.h"
#include "Tabrix/model/FieldInfo.h"
#include "Tabrix/model/FieldTypeRegistry.h"
#include "Tabrix/table/TableManager.h"

namespace {

constexpr const char* kSource = "Tabrix/NiceData";
// The text and id forms count their entries in one byte.
constexpr int kMaxSavedEntries = 255;

// A null key is looked up as the empty text.
const char* TextOf(const char* key) { return key != nullptr ? key : ""; }

// Each indent level adds eight spaces to dump lines.
std::string Pad(int indent) {
  std::string pad;
  for (int i = 0; i < indent; ++i) pad += "        ";
  return pad;
}

// Iterators write array and id keys here. Per thread: a second thread walking another
// container must not overwrite the key this thread is reading.
AString& KeyText() {
  thread_local AString text;
  return text;
}

// The key text of an id; an id that no text was turned into shows its number.
AString IdKeyText(int id) {
  AString text = TableManager::Instance()->GetKeyIndex().KeyString(id);
  if (!text.empty()) return text;
  WarnLine(kSource, __LINE__, "tNiceData::iterator::key",
           "IDNiceData unkwon key string, now return temp key ID string");
  return AString(std::to_string(id).c_str());
}

// What iterators past the end hand out; it reads empty whenever it is handed out.
AData& EmptyCell() {
  thread_local AData cell;
  // Freeing on every hand-out discards anything a caller wrote into the cell the last time it was
  // returned.
  cell.free();
  return cell;
}

const char* TypeKeyword(const AData& cell) {
  const tFieldInfo* info = cell.typeFieldInfo();
  return info != nullptr ? info->getTypeString() : "";
}

bool HoldsContainer(const AData& cell) {
  return cell.getType() == FIELD_NICEDATA || cell.getType() == FIELD_ARRAYDATA;
}

// An array cell is read as an ArrayNiceData and widened to the base handle; any other cell type
// gives an empty handle.
Auto<tNiceData> NestedOf(const AData& cell) {
  Auto<tNiceData> nested;
  if (cell.getType() == FIELD_NICEDATA) {
    cell.get(nested);
  } else if (cell.getType() == FIELD_ARRAYDATA) {
    Auto<ArrayNiceData> array;
    if (cell.get(array)) nested = Auto<tNiceData>(array);
  }
  return nested;
}

// The type's get-as-text.
std::string CellText(const AData& cell) {
  AString text;
  const tFieldInfo* info = cell.typeFieldInfo();
  if (info != nullptr) info->get(cell.dataPtr(), text);
  return text.c_str();
}

// The text a type keeps itself, else its get-as-text.
std::string OwnText(const AData& cell) {
  const tFieldInfo* info = cell.typeFieldInfo();
  // A type can return null from getCString, as SQL_DATA does, and then its text form is used
  // instead.
  const char* kept = info != nullptr ? info->getCString(cell.dataPtr()) : nullptr;
  return kept != nullptr ? kept : CellText(cell);
}

// A cell the saved forms of the text and id containers can carry.
bool Savable(const AData& cell) {
  const tFieldInfo* info = cell.typeFieldInfo();
  return info != nullptr && info->canSave();
}

// A count field written before its entries is corrected once they are known.
bool PatchCount(DataStream& stream, int countPos, int written) {
  // The end position is saved so that, after the count byte is rewritten, writing continues after
  // the entries. For example, 10 entries with 3 unsavable ones turn a count of 10 into 7.
  const int end = stream.tell();
  return stream.seek(countPos) && stream.write(static_cast<unsigned char>(written)) &&
         stream.seek(end);
}

// The saved form of the text and id containers: a one-byte count, then the entries that
// writeEntries writes (it counts them). More than 255 entries are refused before any byte.
template <class WriteEntries>
bool SaveCounted(tNiceData& data, const char* className, const char* function, DataStream& stream,
                 WriteEntries&& writeEntries) {
  const int n = data.count();
  if (n > kMaxSavedEntries) {
    ErrorLine(kSource, __LINE__, function, "%s 数量[%llu]超过了 %d\r\n%s", className,
              static_cast<unsigned long long>(n), kMaxSavedEntries, data.dump(0, 0).c_str());
    return false;
  }
  // The count is written before the entries so the stream needs only one pass; it is rewritten
  // only when writeEntries skipped some.
  const int countPos = stream.tell();
  int written = 0;
  if (!stream.write(static_cast<unsigned char>(n)) || !writeEntries(written) ||
      (written < n && !PatchCount(stream, countPos, written))) {
    ErrorLine(kSource, __LINE__, function, "Write data fail");
    return false;
  }
  return true;
}

// Removes cell pos and moves the later cells down one place.
void EraseCell(Array<AData>& cells, unsigned int pos) {
  // For example, with size 4 and pos 1: cell 1 is freed, cells 2 and 3 are moved byte-wise into 1
  // and 2, slot 3 is zeroed, and the array shrinks to 3.
  const unsigned int last = cells.size() - 1;
  AData* items = &cells[0];
  items[pos].free();
  std::memmove(static_cast<void*>(items + pos), items + pos + 1, sizeof(AData) * (last - pos));
  // After the move the last slot still holds a byte copy of the cell that moved down; zeroing it
  // removes that copy before the array shrinks.
  std::memset(static_cast<void*>(items + last), 0, sizeof(AData));
  cells.resize(last);
}

}  // namespace

Data tNiceData::_getData(int key) { return (*this)[key]; }

Data tNiceData::_getData(const char* key) {
  AData* cell = _cellFor(key);
  return cell != nullptr ? Data(*cell) : Data();
}

// The qualified call skips virtual dispatch, so the int is always looked up as decimal text
// through _cellFor, whatever a derived class does with text keys. For example, 5 reads key "5".
Data tNiceData::operator[](int key) { return tNiceData::_getData(std::to_string(key).c_str()); }

tNiceData& tNiceData::copy(tNiceData& source) {
  // Copying into itself returns at once, because clearing first would empty the source as well.
  if (&source == this) return *this;
  clear(false);
  append(source, true);
  return *this;
}

bool tNiceData::setUInt64(const AString& key, unsigned long long value) {
  return !key.empty() && set(key.c_str(), value);
}

bool tNiceData::setString(const AString& key, const AString& value) {
  if (key.empty()) return false;
  AData* cell = _cellFor(key.c_str());
  if (cell == nullptr) return false;
  *cell = value;
  return true;
}

bool tNiceData::setStringArray(const char* key, const Array<AString>& items) {
  // The strings are packed into one buffer, starting at 128 bytes, and stored as a single stream
  // cell; getStringArray reads that form back.
  Auto<DataStream> buffer(new DataBuffer(128));
  if (!buffer.valid() || !buffer->writeStringArray(items)) return false;
  return set(key, buffer);
}

bool tNiceData::getStringArray(const char* key, Array<AString>& items) {
  Auto<DataStream> stream;
  if (!findAData(key).get(stream) || !stream.valid()) return false;
  // The stream is rewound first, so the read starts at the first string whatever position an
  // earlier reader left it at.
  stream->seek(0);
  return stream->readStringArray(items);
}

AData& tNiceData::findADataByIndex(int key) {
  return getOrCreateAData(std::to_string(key).c_str());
}

bool tNiceData::set(const char* key, const char* value) {
  AData* cell = _cellFor(key);
  if (cell == nullptr) return false;
  *cell = value;
  // This is true only when the cell ends up typed as a string after the assignment.
  return cell->getType() == FIELD_STRING;
}

bool tNiceData::set(const char* key, int value) {
  AData* cell = _cellFor(key);
  if (cell == nullptr) return false;
  *cell = value;
  return cell->getType() == FIELD_INT;
}

bool tNiceData::set(const char* key, float value) {
  AData* cell = _cellFor(key);
  if (cell == nullptr) return false;
  *cell = value;
  return cell->getType() == FIELD_FLOAT;
}

bool tNiceData::set(const char* key, unsigned long long value) {
  AData* cell = _cellFor(key);
  if (cell == nullptr) return false;
  *cell = value;
  return cell->getType() == FIELD_UINT64;
}

bool tNiceData::set(const char* key, const Auto<DataStream>& value) {
  AData* cell = _cellFor(key);
  return cell != nullptr && cell->set(value);
}

bool tNiceData::set(const char* key, const Auto<tNiceData>& value) {
  AData* cell = _cellFor(key);
  return cell != nullptr && cell->set(value);
}

const char* tNiceData::ClassText(const tNiceData& data) {
  switch (data.getType()) {
    case kText:
      return TypeName<NiceData>::text();
    case kArray:
      return TypeName<ArrayNiceData>::text();
    case kId:
      return TypeName<IDNiceData>::text();
    default:
      return TypeName<tNiceData>::text();
  }
}

// The top level is framed by a rule of 45 underscores above and 53 below, while nested levels end
// with a blank line. Each nested container is dumped at indent plus one with its entry number n.
AString tNiceData::_dumpEntries(int indent) {
  const std::string pad = Pad(indent);
  std::string text = "\r\n";
  if (indent == 0) text += std::string(45, '_') + "\r\n";
  int n = 0;
  for (iterator it = begin(); it.have(); it.next(), ++n) {
    const AData& cell = it.get();
    // Taken now: a nested dump makes keys of its own in the same text.
    const std::string key = it.key().c_str();
    text += pad + "[" + TypeKeyword(cell) + "]:[" + key + "] = ";
    // Type 0 marks a cell that holds no value.
    if (cell.getType() == 0) {
      text += "NULL(WARN)";
    } else if (HoldsContainer(cell)) {
      Auto<tNiceData> nested = NestedOf(cell);
      if (nested.valid()) {
        text += nested->getType() == kText ? "SUB Nice\r\n" : "SUB Array\r\n";
        text += pad + "   {" + nested->dump(indent + 1, n).c_str() + pad + "   }" + key;
      } else {
        text += "NULL";
      }
    } else if (cell.getType() == FIELD_STRING) {
      // String cells are passed through getANSI before they are appended.
      text += AString::getANSI(CellText(cell).c_str()).c_str();
    } else {
      text += CellText(cell);
    }
    text += "\r\n";
  }
  text += pad + (indent > 0 ? "\r\n" : std::string(53, '_') + "\r\n");
  return AString(text.c_str());
}

Data tNiceData::iterator::data() { return Data(get()); }

// The text kind returns the hash's own key, while the array and id kinds write into the
// thread-local text, so the reference stays right only until this thread's next key call. Past the
// end, an array gives "-1" and an id walk gives empty text.
const AString& tNiceData::iterator::key() {
  AString& text = KeyText();
  switch (mKind) {
    case kText:
      return mHashIt.key();
    case kArray:
      text = have() ? std::to_string(mPos).c_str() : "-1";
      return text;
    case kId:
      text = have() ? IdKeyText(mpMap->at(mPos)->mKey) : AString();
      return text;
    default:
      text.release();
      return text;
  }
}

// Past the end, every kind returns the thread-local empty cell rather than failing.
AData& tNiceData::iterator::get() {
  if (!have()) return EmptyCell();
  switch (mKind) {
    case kText:
      return const_cast<AData&>(mHashIt.get());
    case kArray:
      return (*mpArray)[static_cast<unsigned int>(mPos)];
    default:
      return mpMap->at(mPos)->mVal;
  }
}

bool tNiceData::iterator::have() const {
  switch (mKind) {
    case kText:
      return mHashIt.have();
    case kArray:
      return mpArray != nullptr && mPos >= 0 && static_cast<unsigned int>(mPos) < mpArray->size();
    case kId:
      // The id walk ends where the map's at gives null for mPos.
      return mpMap != nullptr && mpMap->at(mPos) != nullptr;
    default:
      return false;
  }
}

// The array and id kinds advance only while in range, so a finished iterator stays where it is and
// keeps reporting false.
bool tNiceData::iterator::next() {
  if (mKind == kText) return mHashIt.next();
  if (!have()) return false;
  ++mPos;
  return have();
}

// An array erase shifts the later cells down, so mPos then names the cell that followed; an id
// erase removes the entry at mPos.
bool tNiceData::iterator::erase() {
  if (!have()) return false;
  switch (mKind) {
    case kText:
      return mHashIt.erase();
    case kArray:
      EraseCell(*mpArray, static_cast<unsigned int>(mPos));
      return true;
    default:
      return mpMap->remove(mPos);
  }
}

void tNiceData::iterator::reset() {
  // The position is zeroed for every kind; only the text kind also has a hash iterator to rewind.
  mPos = 0;
  if (mKind == kText) mHashIt.reset();
}

void NiceData::Cells::swap(Cells& other) {
  mBuckets.swap(other.mBuckets);
  std::swap(mCount, other.mCount);
}

// Values are freed but keys stay, so every key remains present with an empty cell.
void NiceData::freeAllData() {
  for (Cells::iterator it = mHash.begin(); it.have(); it.next())
    const_cast<AData&>(it.get()).free();
}

// The const char* lookup is tried first, so an AString is built only when the key must be
// inserted.
AData& NiceData::getOrCreateAData(const char* key) {
  AData* cell = mHash.find(TextOf(key));
  return cell != nullptr ? *cell : getOrCreateAData(AString(TextOf(key)));
}

AData& NiceData::getOrCreateAData(const AString& key) {
  AData* cell = mHash.find(key);
  if (cell != nullptr) return *cell;
  // A failed insert gives the shared null cell, which callers test with _isNull.
  if (!mHash.insert(key, AData())) return _nullCell();
  return *mHash.find(key);
}

AData& NiceData::findAData(const char* key) {
  AData* cell = mHash.find(TextOf(key));
  return cell != nullptr ? *cell : _nullCell();
}

// Only NiceData sources are taken, and appending to itself adds nothing. With replace, each source
// key replaces this key's cell; without it, a filled cell is kept and an empty one is filled. The
// result counts the cells taken. For example, this {a:1, b:empty} and source {a:2, b:3, c:4}
// without replace give 2: b is filled, c is inserted, a is kept.
int NiceData::append(tNiceData& source, bool replace) {
  NiceData* from = dynamic_cast<NiceData*>(&source);
  if (from == nullptr) {
    ErrorLine(kSource, __LINE__, "NiceData::append",
              "NiceData append必须追加的源数据为 NiceData, now [%d]", source.getType());
    return 0;
  }
  if (from == this) return 0;
  int taken = 0;
  for (Cells::iterator it = from->mHash.begin(); it.have(); it.next()) {
    const AString& key = it.key();
    if (replace) {
      mHash.remove(key);
    } else if (AData* present = mHash.find(key)) {
      if (present->getType() != 0) continue;
      *present = it.get();
      ++taken;
      continue;
    }
    if (mHash.insert(key, it.get())) ++taken;
  }
  return taken;
}

bool NiceData::setAData(const char* key, const AData& cell, bool replace) {
  AData* present = mHash.find(TextOf(key));
  if (present != nullptr) {
    // Without replace an existing key is left alone, even if its cell is empty.
    if (!replace) return false;
    *present = cell;
    return true;
  }
  return mHash.insert(AString(TextOf(key)), cell);
}

bool NiceData::append(int key, const AData& cell, bool replace) {
  ErrorLine(kSource, __LINE__, "NiceData::append", "XXX ERROR: NiceData Can not use append int");
  return false;
}

bool NiceData::serialize(DataStream& stream) {
  return SaveCounted(*this, "NiceData", "NiceData::serialize", stream, [&](int& written) {
    for (Cells::iterator it = mHash.begin(); it.have(); it.next()) {
      const AData& cell = it.get();
      // Cells whose type cannot be saved are skipped, and SaveCounted then corrects the count
      // byte.
      if (!Savable(cell)) continue;
      if (!stream.writeString(it.key()) || !cell.serialize(stream)) return false;
      ++written;
    }
    return true;
  });
}

bool NiceData::restore(DataStream& stream) {
  clear(false);
  // A stream with no last data restores as an empty container and succeeds.
  if (stream.lastDataSize() <= 0) return true;
  unsigned char n = 0;
  if (!stream.read(n)) return false;
  for (int i = 0; i < n; ++i) {
    AString key;
    if (!stream.readString(key)) return false;
    // A key that appears twice in the stream reuses its cell, so the later value wins.
    AData& cell = getOrCreateAData(key);
    if (_isNull(cell)) return false;
    cell.free();
    if (!cell.restore(stream)) return false;
  }
  return true;
}

bool NiceData::remove(const char* key) { return mHash.remove(AString(TextOf(key))); }

void NiceData::swap(tNiceData& other) {
  // A container of another class is left unchanged, with no error.
  if (_sameClass(other)) mHash.swap(static_cast<NiceData&>(other).mHash);
}

tNiceData::iterator NiceData::begin() { return iterator(&mHash); }

AString NiceData::dump(int indent, int index) { return _dumpEntries(indent); }

// Negative results give -1, and a zero result counts only when the text begins with '0'. For
// example, "12" gives 12, "0" gives 0, and "-3" gives -1.
int ArrayNiceData::TextIndex(const char* text) {
  if (text == nullptr) return -1;
  const int value = TextToInt(text);
  if (value < 0 || (value == 0 && text[0] != '0')) return -1;
  return value;
}

bool ArrayNiceData::_reach(unsigned int index) {
  // The array grows to index plus one. For example, index 9 on a size-3 array resizes it to 10.
  return index < mArray.size() || mArray.resize(index + 1);
}

AData& ArrayNiceData::_get(unsigned int index) {
  // Indexes above kMaxIndex are refused before any growth.
  if (index > static_cast<unsigned int>(kMaxIndex)) {
    ErrorLine(kSource, __LINE__, "ArrayNiceData::_get", "数组下标超过 0x2FFFF");
    return _nullCell();
  }
  if (!_reach(index)) return _nullCell();
  return mArray[index];
}

// Reading an index grows the array up to it, so a read can add empty cells.
Data ArrayNiceData::operator[](int key) {
  if (key < 0) return Data();
  if (key > kMaxIndex) {
    ErrorLine(kSource, __LINE__, "ArrayNiceData::operator []", "数组下标超过 0x2FFFF");
    return Data();
  }
  const auto index = static_cast<unsigned int>(key);
  return _reach(index) ? Data(mArray[index]) : Data();
}

Data ArrayNiceData::_getData(const char* key) {
  const int index = TextIndex(key);
  return index < 0 ? Data() : _getData(index);
}

AData& ArrayNiceData::findADataByIndex(int key) {
  return key < 0 ? _nullCell() : _get(static_cast<unsigned int>(key));
}

AData& ArrayNiceData::getOrCreateAData(const char* key) {
  const int index = TextIndex(key);
  return index < 0 ? _nullCell() : _get(static_cast<unsigned int>(index));
}

AString ArrayNiceData::keyString(int index) { return AString(std::to_string(index).c_str()); }

void ArrayNiceData::freeAllData() {
  for (unsigned int i = 0; i < mArray.size(); ++i) mArray[i].free();
}

int ArrayNiceData::append(tNiceData& source, bool replace) {
  ArrayNiceData* from = dynamic_cast<ArrayNiceData*>(&source);
  if (from == nullptr) {
    Log(1, "ERROR: XXX ArrayNiceData append only ArrayNiceData param type");
    return 0;
  }
  const unsigned int n = from->mArray.size();
  // The source must fit the saved form's two-byte count.
  if (n > static_cast<unsigned int>(kMaxSavedCount)) {
    ErrorLine(kSource, __LINE__, "ArrayNiceData::append", "原数据下标超过 65535");
    return 0;
  }
  // One growth to the source's length instead of one per cell.
  if (n > 0 && !_reach(n - 1)) return 0;
  // Source cells overwrite positions 0 to n-1 whatever replace says; cells of this array past n
  // stay as they were.
  for (unsigned int i = 0; i < n; ++i) mArray[i] = from->mArray[i];
  return static_cast<int>(n);
}

bool ArrayNiceData::setAData(const char* key, const AData& cell, bool replace) {
  const int index = TextIndex(key);
  return index >= 0 && append(index, cell, replace);
}

bool ArrayNiceData::append(int key, const AData& cell, bool replace) {
  if (key < 0) return false;
  if (key > kMaxIndex) {
    ErrorLine(kSource, __LINE__, "ArrayNiceData::append",
              "数据下标过大, 超过 0x2FFFF，[%s] 追加失败", Data(cell).c_str());
    return false;
  }
  const auto index = static_cast<unsigned int>(key);
  // A key past the end always takes the cell; replace matters only for positions already present.
  if (index >= mArray.size()) {
    const AData value(cell);  // the cell may live in the storage that the growth moves
    if (!_reach(index)) return false;
    mArray[index] = value;
    return true;
  }
  AData& target = mArray[index];
  // Without replace, an occupied position refuses the cell, while an empty one takes it.
  if (!replace && target.getType() != 0) return false;
  target = cell;
  return true;
}

bool ArrayNiceData::serialize(DataStream& stream) {
  const unsigned int n = mArray.size();
  if (n > static_cast<unsigned int>(kMaxSavedCount)) {
    ErrorLine(kSource, __LINE__, "ArrayNiceData::serialize",
              "ArrayNiceData 数量[%u]超过了 %d\r\n%s", n, kMaxSavedCount, dump(0, 0).c_str());
    return false;
  }
  // The count is two bytes, and every cell is written, including empty and unsavable ones, unlike
  // the text and id forms.
  if (!stream.write(static_cast<unsigned short>(n))) {
    ErrorLine(kSource, __LINE__, "ArrayNiceData::serialize", "Write data fail");
    return false;
  }
  for (unsigned int i = 0; i < n; ++i) {
    if (!mArray[i].serialize(stream)) {
      ErrorLine(kSource, __LINE__, "ArrayNiceData::serialize", "数据 [%u] 序列保存失败", i);
      return false;
    }
  }
  return true;
}

bool ArrayNiceData::restore(DataStream& stream) {
  unsigned short n = 0;
  if (!stream.read(n)) return false;
  // The array is grown to n cells at once, and the first n are then restored in order.
  if (n > 0 && !_reach(n - 1u)) return false;
  for (unsigned int i = 0; i < n; ++i) {
    AData& cell = mArray[i];
    if (!cell.restore(stream)) {
      const char* keyword = cell.getType() != 0 ? TypeKeyword(cell) : "NULL";
      ErrorLine(kSource, __LINE__, "ArrayNiceData::restore", "数据 [%u] type >[%s] 恢复失败", i,
                keyword);
      return false;
    }
  }
  return true;
}

bool ArrayNiceData::remove(const char* key) {
  const int index = TextIndex(key);
  if (index < 0 || static_cast<unsigned int>(index) >= mArray.size()) return false;
  // The cell is emptied but its position stays, so later indexes do not shift as they would with
  // iterator erase.
  mArray[static_cast<unsigned int>(index)].free();
  return true;
}

void ArrayNiceData::swap(tNiceData& other) {
  if (_sameClass(other)) {
    mArray.swap(static_cast<ArrayNiceData&>(other).mArray);
  } else if (&other != this) {
    ErrorLine(kSource, __LINE__, "ArrayNiceData::swap", "ArrayNiceData 交换对象必须是相同类型 [%s]",
              ClassText(other));
  }
}

tNiceData::iterator ArrayNiceData::begin() { return iterator(&mArray); }

bool ArrayNiceData::_storeNested(unsigned int index, const Auto<tNiceData>& nested) {
  AData& cell = _get(index);
  // The nested container is stored only when index is accepted by _get; otherwise the null cell is
  // left untouched.
  return !_isNull(cell) && cell.set(nested);
}

// When index is above zero, each line is prefixed with it. For example, cell 0 of a container
// nested at parent index 2 shows as "2_0". The top level ends with 73 dashes.
AString ArrayNiceData::dump(int indent, int index) {
  const std::string pad = Pad(indent);
  std::string text;
  for (unsigned int i = 0; i < mArray.size(); ++i) {
    const AData& cell = mArray[i];
    const std::string at = std::to_string(i);
    text += "\r\n" + pad;
    if (index > 0) text += std::to_string(index) + "_";
    text += at;
    if (cell.getType() == 0) {
      text += ">[NULL]";
      continue;
    }
    text += std::string(">[") + TypeKeyword(cell) + "] = ";
    if (!HoldsContainer(cell)) {
      text += OwnText(cell);
      continue;
    }
    Auto<tNiceData> nested = NestedOf(cell);
    if (!nested.valid()) {
      text += "NULL";
      continue;
    }
    text += cell.getType() == FIELD_NICEDATA ? "SUB Nice\r\n" : "SUB Array\r\n";
    text +=
        pad + "   {" + nested->dump(indent + 1, static_cast<int>(i)).c_str() + pad + "   }" + at;
  }
  text += pad + (indent != 0 ? "\r\n" : std::string(73, '-') + "\r\n");
  return AString(text.c_str());
}

void IDNiceData::Map::swap(Map& other) {
  ArrayBase<EasyMapEntry<int, AData>, unsigned short>::swap(other);
}

int IDNiceData::KeyID(const char* key) {
  return TableManager::Instance()->GetKeyIndex().KeyID(AString(TextOf(key)));
}

// A missing id is inserted with an empty cell; a full map gives the null cell.
AData& IDNiceData::_cellOf(int id) {
  int pos = mMap.find(id);
  if (pos < 0) pos = _insert(id, AData());
  return pos >= 0 ? mMap.at(pos)->mVal : _nullCell();
}

int IDNiceData::_insert(int id, const AData& cell) {
  // A full map refuses the insert with the same -1 the map itself returns on failure, so one check
  // covers both.
  const int pos = count() < kMaxCount ? mMap.insert(id, cell) : -1;
  if (pos < 0) {
    ErrorLine(kSource, __LINE__, "IDNiceData::_insert", "IDNiceData 已满 %d 项, 不能加入 [%d]",
              kMaxCount, id);
  }
  return pos;
}

bool IDNiceData::_removeId(int id) {
  bool removed = false;
  // The loop searches again after each removal, because restore can leave one id in several
  // entries. The result is that of the last removal.
  for (int pos = mMap.find(id); pos >= 0; pos = mMap.find(id)) removed = mMap.remove(pos);
  return removed;
}

bool IDNiceData::_take(int id, const AData& cell, bool replace) {
  // Without replace, an absent id is inserted, an empty cell is filled, and a filled one is kept.
  if (replace) return append(id, cell, true);
  const int pos = mMap.find(id);
  if (pos < 0) return _insert(id, cell) >= 0;
  AData& present = mMap.at(pos)->mVal;
  if (present.getType() != 0) return false;
  present = cell;
  return true;
}

Data IDNiceData::_getData(int key) {
  AData& cell = _cellOf(key);
  return _isNull(cell) ? Data() : Data(cell);
}

AData& IDNiceData::getOrCreateAData(const char* key) { return _cellOf(KeyID(key)); }

AData& IDNiceData::findAData(const char* key) {
  const int pos = mMap.find(KeyID(key));
  return pos >= 0 ? mMap.at(pos)->mVal : _nullCell();
}

int IDNiceData::append(tNiceData& source, bool replace) {
  if (IDNiceData* from = dynamic_cast<IDNiceData*>(&source)) {
    // Id sources return this map's total count, while text sources return the number of cells
    // taken.
    if (from == this) return count();
    for (int pos = 0; pos < from->count(); ++pos) {
      const Map::Value* entry = from->mMap.at(pos);
      _take(entry->mKey, entry->mVal, replace);
    }
    return count();
  }
  if (source.getType() == kText) {
    int taken = 0;
    // Each text key is turned into its id, so text that maps to an existing id merges into that
    // entry.
    for (iterator it = source.begin(); it.have(); it.next())
      if (_take(KeyID(it.key().c_str()), it.get(), replace)) ++taken;
    return taken;
  }
  ErrorLine(kSource, __LINE__, "IDNiceData::append",
            "IDNiceData append 追加的源数据必须为 IDNiceData 或者 NiceData, now type [%d]",
            source.getType());
  return 0;
}

bool IDNiceData::setAData(const char* key, const AData& cell, bool replace) {
  return append(KeyID(key), cell, replace);
}

// A present id takes the value in place; copies of it that a stored form brought are dropped.
bool IDNiceData::append(int key, const AData& cell, bool replace) {
  int pos = mMap.find(key);
  if (pos < 0) return _insert(key, cell) >= 0;
  if (!replace) {
    WarnLine(kSource, __LINE__, "IDNiceData::append", "Already exist >[%d]", key);
    return false;
  }
  // The new value goes into the found entry, and then any entries with the same id lying directly
  // before it are removed, moving pos down with each removal.
  mMap.at(pos)->mVal = cell;
  while (pos > 0 && mMap.at(pos - 1)->mKey == key) mMap.remove(--pos);
  return true;
}

// Refused above 255 entries like the text form: its count field is one byte too.
bool IDNiceData::serialize(DataStream& stream) {
  return SaveCounted(*this, "IDNiceData", "IDNiceData::serialize", stream, [&](int& written) {
    for (int pos = 0; pos < count(); ++pos) {
      const Map::Value* entry = mMap.at(pos);
      if (!Savable(entry->mVal)) continue;
      // Each entry is written as its int id followed by the cell; unsavable cells are skipped and
      // the count is corrected afterward.
      if (!stream.write(entry->mKey) || !entry->mVal.serialize(stream)) return false;
      ++written;
    }
    return true;
  });
}

bool IDNiceData::restore(DataStream& stream) {
  mMap.clear(true);
  unsigned char n = 0;
  if (!stream.read(n)) return false;
  for (int i = 0; i < n; ++i) {
    int id = 0;
    if (!stream.read(id)) return false;
    // Ids are inserted without a duplicate check, so a repeated id in the stream leaves several
    // entries, which append and _removeId later reduce.
    const int pos = mMap.insert(id, AData());
    if (pos < 0 || !mMap.at(pos)->mVal.restore(stream)) return false;
  }
  return true;
}

bool IDNiceData::remove(const char* key) { return _removeId(KeyID(key)); }

void IDNiceData::swap(tNiceData& other) {
  // A container of another class is left unchanged, with no error.
  if (_sameClass(other)) mMap.swap(static_cast<IDNiceData&>(other).mMap);
}

tNiceData::iterator IDNiceData::begin() { return iterator(&mMap); }

AString IDNiceData::dump(int indent, int index) { return _dumpEntries(indent); }
