/*
 * Provides the growth keys that the int32 and int64 hash indexes share and instantiates the
 * template for both kinds. It also supplies the iterators' key reads. InsertLast asks
 * GetNextGrowthKey for a key, writes it into the record's key column and then files the record
 * under that key.
 */
#include "Tabrix/table/IntEasyHashIndex.h"

#include <type_traits>

namespace {

// Every int32 key lies above it; it is the floor of the 64-bit kind's greatest key.
constexpr long long kGrowthFloor = -4294967295LL;

}  // namespace

template <class Self, class K>
K IntegerHashIndex<Self, K>::RecordKeyOf(const Data& value) {
  if constexpr (std::is_same_v<K, int>) return static_cast<int>(value);
  else return static_cast<long long>(static_cast<unsigned long long>(value));
}

// A key restored into the record before is overwritten.
template <class Self, class K>
bool IntegerHashIndex<Self, K>::InsertLast(Auto<BaseRecord> record) {
  if (!record.valid()) return false;
  const long long next = GetNextGrowthKey();
  // The key column is set before the hash insert, so the record's own key matches its entry.
  record->_set(this->GetKeyCol(), next);
  this->mHash.insert(static_cast<K>(next), record);
  return true;
}

template <class Self, class K>
long long IntegerHashIndex<Self, K>::GetNextGrowthKey() {
  if (this->mHash.empty()) return 1;
  // The hash has no order, so every entry is scanned. Starting at kGrowthFloor lets any key win;
  // with keys {-5, 7} the result is 8.
  long long greatest = kGrowthFloor;
  for (auto it = this->mHash.begin(); it.have(); it.next())
    if (static_cast<long long>(it.key()) > greatest) greatest = it.key();
  return static_cast<long long>(static_cast<unsigned long long>(greatest) + 1);
}

template class IntegerHashIndex<IntEasyHashIndex, int>;
template class IntegerHashIndex<Int64HashIndex, long long>;

IntEasyHashIndex::~IntEasyHashIndex() = default;

Int64HashIndex::~Int64HashIndex() = default;

bool IntEasyHashIndexRecordIt::GetKey(long long& key) {
  key = mPos.have() ? mPos.key() : 0;
  return true;
}

bool Int64HashIndexRecordIt::GetKey(long long& key) {
  key = mPos.have() ? mPos.key() : 0;
  return true;
}
