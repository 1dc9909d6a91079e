#pragma once
// EasyHash: the library's chained hash table. A bucket keeps its first entry inline, so a
// table at its usual load of one or two entries per bucket allocates little beyond the bucket
// table. Keys are AString, int or __int64; the table doubles before an insert would reach two
// entries per bucket.
#include <concepts>
#include <string>
#include <utility>

#include "Tabrix/core/Array.h"
#include "Tabrix/core/Assertx.h"
#include "Tabrix/core/AutoString.h"
#include "Tabrix/core/TypeName.h"

// The bucket of a key is this hash, taken as unsigned 64-bit, modulo the bucket count.
inline unsigned long long EasyHashCode(const AString& key) { return key.hashCode(); }
inline unsigned long long EasyHashCode(const char* key) { return HashText(key); }
inline unsigned long long EasyHashCode(int key) {
  return static_cast<unsigned long long>(static_cast<long long>(key));
}
inline unsigned long long EasyHashCode(long long key) {
  return static_cast<unsigned long long>(key);
}

// One bucket: position 0 is the inline entry, positions 1 and up the array part, which grows
// from 1 by doubling and so holds at most 32768 entries.
template <class T, int kPooled = 1>
class ArrayListForHash : protected ShortArray<T> {
 protected:
  using parent = ShortArray<T>;

 public:
  // False when the array part cannot grow any further; the bucket is then unchanged.
  bool add(const T& entry) { return _add(entry); }
  bool add(T&& entry) { return _add(std::move(entry)); }

  T& operator[](unsigned int pos) {
    if (pos == 0) return mFirst;
    if (pos - 1 >= parent::mCount) _badPosition(39);
    return parent::mpItems[pos - 1];
  }
  const T& operator[](unsigned int pos) const {
    if (pos == 0) return mFirst;
    if (pos - 1 >= parent::mCount) _badPosition(49);
    return parent::mpItems[pos - 1];
  }

  bool remove(unsigned int pos);
  void clear(bool freeMemory) {
    mFirst = T();
    mUsed = 0;
    parent::clear(freeMemory);
  }
  unsigned int size() const { return parent::mCount + (mUsed != 0 ? 1u : 0u); }

 private:
  template <class U>
  bool _add(U&& entry) {
    if (mUsed != 0) return parent::_append(std::forward<U>(entry), 1);
    mFirst = std::forward<U>(entry);
    mUsed = 1;
    return true;
  }

  [[noreturn]] static void _badPosition(int line) {
    static const std::string function =
        "ArrayListForHash<" + TemplateArgs<T>(kPooled) + ">::operator []";
    AssertRaise("Tabrix/EasyHash", line, function.c_str(), "pos - 1 < parent::mCount",
                "Code error");
  }

  T mFirst{};
  unsigned char mUsed = 0;
};

template <class T, int kPooled>
bool ArrayListForHash<T, kPooled>::remove(unsigned int pos) {
  const unsigned int count = parent::mCount;
  if (pos == 0) {
    if (mUsed == 0) return false;
    if (count == 0) {
      mFirst = T();
      mUsed = 0;
    } else {
      mFirst = std::move(parent::mpItems[count - 1]);
      parent::pop();
    }
    return true;
  }
  if (pos - 1 >= count) return false;
  if (pos != count) parent::mpItems[pos - 1] = std::move(parent::mpItems[count - 1]);
  parent::pop();
  return true;
}

// N is the bucket count a new or freed table starts with. kPooled (storage from the pool) is 1
// in every instance; it is kept because messages print it as part of the instance's name.
template <class K, class V, int N = 8, int kPooled = 1>
class EasyHash {
 public:
  struct Value {
    K mKey;
    V mVal;

    static const char* TypeText() {
      static const std::string text = std::string("struct ") + EasyHash::Name() + "::Value";
      return text.c_str();
    }
  };
  using Entry = Value;
  using Bucket = ArrayListForHash<Value, kPooled>;
  class iterator;

  EasyHash() { mBuckets.resize(N); }
  virtual ~EasyHash() = default;
  // Copies only: a moved-from table would be left without buckets.
  EasyHash(const EasyHash&) = default;
  EasyHash& operator=(const EasyHash&) = default;

  // A present key takes the new value. False only when the key's bucket is full.
  bool insert(const K& key, const V& value);
  V* find(const K& key) { return _valueOf(_find(key)); }
  const V* find(const K& key) const { return _valueOf(_find(key)); }
  V* find(const char* key) requires std::same_as<K, AString> { return _valueOf(_find(key)); }
  // The entry of the key, or the shared null entry.
  const Value& lookup(const K& key) const { return _entryOr(_find(key)); }
  const Value& lookup(const char* key) const requires std::same_as<K, AString> {
    return _entryOr(_find(key));
  }
  bool remove(const K& key);
  bool removeAt(unsigned int bucket, unsigned int pos);
  void clear(bool freeMemory);

  bool empty() const { return mCount == 0; }
  unsigned long long size() const { return mCount; }
  unsigned int bucketCount() const { return mBuckets.size(); }
  V* last();
  iterator lastIterator();
  iterator begin() { return iterator(this); }

  void _checkResize() {
    if (_resizeDue()) _resize(2.0f);
  }
  virtual void _resize(float factor);

  // "EasyHash<class AString,int,8,1>", as messages print the instance.
  static const char* Name() {
    static const std::string text = "EasyHash<" + TemplateArgs<K, V>(N, kPooled) + ">";
    return text.c_str();
  }
  static const Value& NullEntry() {
    static const Value entry{};
    return entry;
  }

 protected:
  bool _resizeDue() const {
    return static_cast<double>(mCount + 1) / static_cast<double>(mBuckets.size()) >= 2.0;
  }
  // Read-only bucket access: never grows the table.
  const Bucket& _bucket(unsigned int b) const { return std::as_const(mBuckets)[b]; }
  // The usual power-of-two bucket count takes a mask instead of a division; same index.
  unsigned int _indexOf(unsigned long long hash) const {
    const unsigned int n = mBuckets.size();
    return static_cast<unsigned int>((n & (n - 1)) == 0 ? hash & (n - 1) : hash % n);
  }
  Bucket& _bucketOf(unsigned long long hash) { return mBuckets[_indexOf(hash)]; }
  template <class Q>
  Value* _find(const Q& key) const;
  bool _put(const K& key, const V& value);
  static V* _valueOf(Value* e) { return e != nullptr ? &e->mVal : nullptr; }
  static const Value& _entryOr(const Value* e) { return e != nullptr ? *e : NullEntry(); }

  Array<Bucket> mBuckets;
  unsigned long long mCount = 0;
};

// Walks buckets in index order and each bucket by position. Holds no reference on the table,
// and no move or read through it changes the table.
template <class K, class V, int N, int kPooled>
class EasyHash<K, V, N, kPooled>::iterator {
 public:
  iterator() = default;
  explicit iterator(EasyHash* hash) : mpHash(hash) { reset(); }
  iterator(EasyHash* hash, unsigned int bucket, unsigned int pos)
      : mBucket(bucket), mPos(pos), mpHash(hash) {}

  bool have() const {
    return mpHash != nullptr && mBucket < mpHash->bucketCount() &&
           mPos < mpHash->_bucket(mBucket).size();
  }
  bool next();
  bool prev();
  bool reset();
  bool erase();

  const Entry& Value() const { return _at(635, "Value"); }
  const V& get() const { return _at(623, "get").mVal; }
  const K& key() const { return _at(611, "key").mKey; }

 private:
  friend class EasyHash;
  static constexpr unsigned int kNone = ~0u;

  const Entry& _at(int line, const char* accessor) const;

  unsigned int mBucket = 0;
  unsigned int mPos = 0;
  EasyHash* mpHash = nullptr;
};

template <class K, class V, int N, int kPooled>
bool EasyHash<K, V, N, kPooled>::insert(const K& key, const V& value) {
  if (!_resizeDue()) return _put(key, value);
  Value entry{key, value};  // taken first: key or value may live in a bucket the resize frees
  _resize(2.0f);
  return _put(entry.mKey, entry.mVal);
}

template <class K, class V, int N, int kPooled>
bool EasyHash<K, V, N, kPooled>::_put(const K& key, const V& value) {
  Bucket& bucket = _bucketOf(EasyHashCode(key));
  for (unsigned int pos = 0, n = bucket.size(); pos < n; ++pos) {
    if (bucket[pos].mKey == key) {
      bucket[pos].mVal = value;
      return true;
    }
  }
  if (!bucket.add(Value{key, value})) return false;
  ++mCount;
  return true;
}

template <class K, class V, int N, int kPooled>
template <class Q>
typename EasyHash<K, V, N, kPooled>::Value* EasyHash<K, V, N, kPooled>::_find(const Q& key) const {
  const Bucket& bucket = _bucket(_indexOf(EasyHashCode(key)));
  for (unsigned int pos = 0, n = bucket.size(); pos < n; ++pos)
    if (bucket[pos].mKey == key) return const_cast<Value*>(&bucket[pos]);
  return nullptr;
}

template <class K, class V, int N, int kPooled>
bool EasyHash<K, V, N, kPooled>::remove(const K& key) {
  Bucket& bucket = _bucketOf(EasyHashCode(key));
  for (unsigned int pos = 0, n = bucket.size(); pos < n; ++pos) {
    if (bucket[pos].mKey == key) {
      bucket.remove(pos);
      --mCount;
      return true;
    }
  }
  return false;
}

template <class K, class V, int N, int kPooled>
bool EasyHash<K, V, N, kPooled>::removeAt(unsigned int bucket, unsigned int pos) {
  if (bucket >= mBuckets.size() || !mBuckets[bucket].remove(pos)) return false;
  --mCount;
  return true;
}

template <class K, class V, int N, int kPooled>
void EasyHash<K, V, N, kPooled>::clear(bool freeMemory) {
  if (freeMemory) {
    mBuckets.clear(true);
    mBuckets.resize(N);
  } else {
    for (unsigned int b = 0; b < mBuckets.size(); ++b) mBuckets[b].clear(false);
  }
  mCount = 0;
}

template <class K, class V, int N, int kPooled>
V* EasyHash<K, V, N, kPooled>::last() {
  iterator it = lastIterator();
  return it.have() ? &mBuckets[it.mBucket][it.mPos].mVal : nullptr;
}

template <class K, class V, int N, int kPooled>
typename EasyHash<K, V, N, kPooled>::iterator EasyHash<K, V, N, kPooled>::lastIterator() {
  for (unsigned int b = mBuckets.size(); b-- > 0;) {
    unsigned int n = _bucket(b).size();
    if (n != 0) return iterator(this, b, n - 1);
  }
  return iterator(this, mBuckets.size(), 0);
}

// The entries move over in the old order; keys are unique, so each is simply added to its new
// bucket, which is what inserting it again would do.
template <class K, class V, int N, int kPooled>
void EasyHash<K, V, N, kPooled>::_resize(float factor) {
  const auto c = static_cast<unsigned long long>(static_cast<float>(mBuckets.size()) * factor);
  if (c <= 2 || c > 0xFFFFFFFFull) return;
  Array<Bucket> old;
  old.swap(mBuckets);
  if (!mBuckets.resize(static_cast<unsigned int>(c))) {
    mBuckets.swap(old);
    return;
  }
  mCount = 0;
  for (unsigned int b = 0; b < old.size(); ++b) {
    Bucket& from = old[b];
    for (unsigned int pos = 0, n = from.size(); pos < n; ++pos) {
      Value& entry = from[pos];
      if (_bucketOf(EasyHashCode(entry.mKey)).add(std::move(entry))) ++mCount;
    }
  }
}

template <class K, class V, int N, int kPooled>
bool EasyHash<K, V, N, kPooled>::iterator::next() {
  if (mpHash == nullptr) return false;
  const unsigned int count = mpHash->bucketCount();
  if (mBucket >= count) return false;
  if (++mPos < mpHash->_bucket(mBucket).size()) return true;
  for (unsigned int b = mBucket + 1; b < count; ++b) {
    if (mpHash->_bucket(b).size() != 0) {
      mBucket = b;
      mPos = 0;
      return true;
    }
  }
  mBucket = count;
  mPos = 0;
  return false;
}

template <class K, class V, int N, int kPooled>
bool EasyHash<K, V, N, kPooled>::iterator::prev() {
  if (mpHash == nullptr) return false;
  const unsigned int count = mpHash->bucketCount();
  if (mBucket < count && mPos > 0) {
    --mPos;
    return true;
  }
  for (unsigned int b = mBucket < count ? mBucket : count; b-- > 0;) {
    unsigned int n = mpHash->_bucket(b).size();
    if (n != 0) {
      mBucket = b;
      mPos = n - 1;
      return true;
    }
  }
  mBucket = mPos = kNone;
  return false;
}

template <class K, class V, int N, int kPooled>
bool EasyHash<K, V, N, kPooled>::iterator::reset() {
  if (mpHash == nullptr) return false;
  mBucket = 0;
  mPos = kNone;
  next();
  return have();
}

template <class K, class V, int N, int kPooled>
bool EasyHash<K, V, N, kPooled>::iterator::erase() {
  if (!have()) return false;
  if (!mpHash->removeAt(mBucket, mPos)) return false;
  if (mPos >= mpHash->_bucket(mBucket).size()) next();
  return true;
}

template <class K, class V, int N, int kPooled>
const typename EasyHash<K, V, N, kPooled>::Entry& EasyHash<K, V, N, kPooled>::iterator::_at(
    int line, const char* accessor) const {
  if (mpHash == nullptr) {
    const std::string function = std::string(EasyHash::Name()) + "::iterator::" + accessor;
    AssertRaise("Tabrix/EasyHash", line, function.c_str(), "mpHash != NULL", "HASH is NULL");
  }
  return have() ? mpHash->_bucket(mBucket)[mPos] : NullEntry();
}
