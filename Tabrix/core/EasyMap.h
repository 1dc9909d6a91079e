#pragma once
// EasyMap: an array of {key, value} entries kept in ascending key order (numbers by signed
// value, texts by AString's byte order), with 16-bit counts. Equal keys are all kept; a new
// one goes in front of the last entry of its key, so find answers the first inserted.
// The first two parameters choose the storage: (1, 1) "fit" keeps exactly as many slots as
// entries, for the many small per-object maps; (8, 0) "doubling" grows from 8 by doubling and
// keeps its storage on removal, for the record indexes.
#include <string>
#include <utility>

#include "Tabrix/core/Array.h"
#include "Tabrix/core/Assertx.h"
#include "Tabrix/core/Log.h"
#include "Tabrix/core/TypeName.h"

template <class K, class V>
struct EasyMapEntry {
  K mKey;
  V mVal;
};

template <class K, class V, int kStep, int kFit, int kPooled = 1, class CountT = unsigned short>
class EasyMap : protected ArrayBase<EasyMapEntry<K, V>, CountT> {
  using parent = ArrayBase<EasyMapEntry<K, V>, CountT>;

 public:
  using Value = EasyMapEntry<K, V>;
  class Iterator;

  using parent::capacity;
  using parent::size;

  // The entry's position, or -1 when the map cannot grow any further (nothing changes then).
  int insert(const K& key, const V& value);
  // The position of the last entry of the key (the first inserted), or -1.
  int find(const K& key) const;
  bool remove(int pos);
  void _resize(unsigned int n);
  void clear(bool freeMemory) { parent::clear(freeMemory || kFit != 0); }

  // Null for a position that holds no entry.
  Value* at(int pos) { return _holds(pos) ? this->mpItems + pos : nullptr; }
  const Value* at(int pos) const { return _holds(pos) ? this->mpItems + pos : nullptr; }
  Iterator begin() { return Iterator(this, 0); }

  // "EasyMap<int,class AData,1,1,1,unsigned short>", as messages print the instance.
  static const char* Name() {
    static const std::string text = "EasyMap<" + TemplateArgs<K, V>(kStep, kFit, kPooled) + "," +
                                    TypeName<CountT>::text() + ">";
    return text.c_str();
  }

 private:
  bool _holds(int pos) const { return pos >= 0 && static_cast<unsigned int>(pos) < this->mCount; }
  bool _grownCapacity(unsigned int* c) const;
  unsigned int _bisect(const K& key) const;
  unsigned int _insertPosition(const K& key) const;
};

// Positions 0 to count - 1 in key order.
template <class K, class V, int kStep, int kFit, int kPooled, class CountT>
class EasyMap<K, V, kStep, kFit, kPooled, CountT>::Iterator {
 public:
  Iterator() = default;
  Iterator(EasyMap* map, int pos) : mPos(pos), mpMap(map) {}

  bool have() const { return mpMap != nullptr && mpMap->_holds(mPos); }
  bool next() {
    if (mpMap == nullptr) return false;
    ++mPos;
    return have();
  }
  const K& key() const { return _at("key").mKey; }
  const V& get() const { return _at("get").mVal; }

 private:
  const Value& _at(const char* accessor) const {
    static const Value none{};
    if (mpMap == nullptr) {
      const std::string function = std::string(EasyMap::Name()) + "::Iterator::" + accessor;
      AssertRaise("Tabrix/EasyMap", __LINE__, function.c_str(), "mpMap != NULL",
                  "逻辑上不会出现这种情况");
    }
    return have() ? *mpMap->at(mPos) : none;
  }

  int mPos = 0;
  EasyMap* mpMap = nullptr;
};

template <class K, class V, int kStep, int kFit, int kPooled, class CountT>
int EasyMap<K, V, kStep, kFit, kPooled, CountT>::insert(const K& key, const V& value) {
  Value entry{key, value};  // taken first: key or value may live in the storage that moves
  if (this->mCount >= this->mCapacity) {
    unsigned int c;
    if (!_grownCapacity(&c)) return -1;
    _resize(c);
    if (this->mCapacity < c) return -1;
  }
  const unsigned int pos = _insertPosition(entry.mKey);
  Value* slot = this->mpItems + pos;
  std::memmove(static_cast<void*>(slot + 1), slot, sizeof(Value) * (this->mCount - pos));
  new (slot) Value(std::move(entry));  // the slot's old bytes now live one place up
  ++this->mCount;
  return static_cast<int>(pos);
}

template <class K, class V, int kStep, int kFit, int kPooled, class CountT>
int EasyMap<K, V, kStep, kFit, kPooled, CountT>::find(const K& key) const {
  if (this->mCount == 0) return -1;
  const unsigned int lo = _bisect(key);
  return this->mpItems[lo].mKey == key ? static_cast<int>(lo) : -1;
}

template <class K, class V, int kStep, int kFit, int kPooled, class CountT>
bool EasyMap<K, V, kStep, kFit, kPooled, CountT>::remove(int pos) {
  if (!_holds(pos)) return false;
  Value* slot = this->mpItems + pos;
  slot->~Value();
  const unsigned int last = this->mCount - 1u;
  std::memmove(static_cast<void*>(slot), slot + 1, sizeof(Value) * (last - pos));
  std::memset(static_cast<void*>(this->mpItems + last), 0, sizeof(Value));
  new (this->mpItems + last) Value();
  this->mCount = static_cast<CountT>(last);
  if (kFit != 0) _resize(this->mCount);
  return true;
}

template <class K, class V, int kStep, int kFit, int kPooled, class CountT>
void EasyMap<K, V, kStep, kFit, kPooled, CountT>::_resize(unsigned int n) {
  if (n == this->mCapacity) return;
  if (n == 0) {
    clear(false);
    return;
  }
  if (n > parent::kMaxCount) return;
  if (n < this->mCount) {
    static const std::string function = std::string(Name()) + "::_resize";
    WarnLine("Tabrix/EasyMap", 283, function.c_str(),
             "EasyMap _resize() changed count, because now resize count %llu < now count %llu",
             static_cast<unsigned long long>(n), static_cast<unsigned long long>(this->mCount));
  }
  this->_moveStorage(static_cast<CountT>(n));
}

template <class K, class V, int kStep, int kFit, int kPooled, class CountT>
bool EasyMap<K, V, kStep, kFit, kPooled, CountT>::_grownCapacity(unsigned int* c) const {
  if (kFit == 0) {
    CountT doubled;
    if (!this->_doubledCapacity(static_cast<CountT>(kStep), &doubled)) return false;
    *c = doubled;
    return true;
  }
  if (this->mCount >= parent::kMaxCount) return false;
  *c = this->mCount + 1u;
  return true;
}

// Narrows to one candidate: the last position whose key is not greater than the key (or 0).
template <class K, class V, int kStep, int kFit, int kPooled, class CountT>
unsigned int EasyMap<K, V, kStep, kFit, kPooled, CountT>::_bisect(const K& key) const {
  unsigned int lo = 0;
  unsigned int hi = this->mCount;
  while (hi - lo > 1) {
    const unsigned int mid = lo + (hi - lo) / 2;
    if (this->mpItems[mid].mKey > key) hi = mid;
    else lo = mid;
  }
  return lo;
}

template <class K, class V, int kStep, int kFit, int kPooled, class CountT>
unsigned int EasyMap<K, V, kStep, kFit, kPooled, CountT>::_insertPosition(const K& key) const {
  if (this->mCount == 0) return 0;
  const unsigned int lo = _bisect(key);
  return this->mpItems[lo].mKey < key ? lo + 1 : lo;
}
