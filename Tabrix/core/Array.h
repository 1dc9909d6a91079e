#pragma once
// Growable arrays over pooled storage: Array (32-bit counts) and ShortArray (16-bit counts).
// Items are relocated bitwise when the storage moves, so every item type kept here must be
// bitwise relocatable and have an all-zero empty value (AString, handles, plain values).
// One thread at a time: an array is not locked.
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "Tabrix/core/Assertx.h"
#include "Tabrix/core/PoolAllocator.h"

// What both arrays share. Every slot up to the capacity holds a constructed value; the slots
// from the count on hold empty values. Growth that does not fit the size type is refused.
template <class T, class SizeT>
class ArrayBase {
 public:
  ArrayBase() = default;
  ArrayBase(const ArrayBase& other);
  ArrayBase(ArrayBase&& other) noexcept { swap(other); }
  ArrayBase& operator=(ArrayBase other) noexcept {
    swap(other);
    return *this;
  }
  ~ArrayBase() { clear(true); }

  SizeT size() const { return mCount; }
  SizeT capacity() const { return mCapacity; }

  bool push_back(const T& item) { return _append(item, 8); }
  bool push_back(T&& item) { return _append(std::move(item), 8); }
  // An index at or past the count first grows the array to the next multiple of 8 above it.
  T& operator[](unsigned int index);
  // Past the count: the shared empty item.
  const T& operator[](unsigned int index) const {
    return index < mCount ? mpItems[index] : EmptyItem();
  }
  bool resize(unsigned int n);
  void pop();
  void clear(bool freeMemory);
  void swap(ArrayBase& other) noexcept;

  // Built once and never written again, so readers on any thread may share it.
  static const T& EmptyItem() {
    static const T empty{};
    return empty;
  }

 protected:
  static constexpr SizeT kMaxCount = std::numeric_limits<SizeT>::max();

  // Appends with capacity firstCapacity from 0, else twice the capacity. The item may live in
  // the old storage: it is copied into the new one before the old one is freed.
  template <class U>
  bool _append(U&& item, SizeT firstCapacity);
  bool _doubledCapacity(SizeT firstCapacity, SizeT* out) const;
  // Moves the storage to exactly c slots; items in use that do not fit are destroyed.
  bool _moveStorage(SizeT c);
  // Takes new storage whose first `ready` slots are filled: the kept items are relocated into
  // it, the rest made empty, the old storage freed.
  void _adopt(T* fresh, SizeT c, SizeT ready);
  static T* _allocate(SizeT c) { return static_cast<T*>(PoolAllocator::Alloc(sizeof(T) * c)); }

  SizeT mCapacity = 0;
  SizeT mCount = 0;
  T* mpItems = nullptr;
};

template <class T>
class Array : public ArrayBase<T, unsigned int> {};

template <class T>
class ShortArray : public ArrayBase<T, unsigned short> {};

template <class T, class SizeT>
ArrayBase<T, SizeT>::ArrayBase(const ArrayBase& other) {
  if (other.mCount == 0) return;
  T* items = _allocate(other.mCount);
  if (items == nullptr) return;
  for (SizeT i = 0; i < other.mCount; ++i) new (items + i) T(other.mpItems[i]);
  mpItems = items;
  mCapacity = mCount = other.mCount;
}

template <class T, class SizeT>
T& ArrayBase<T, SizeT>::operator[](unsigned int index) {
  if (index >= mCount) {
    unsigned long long n = index < 8 ? 8 : (static_cast<unsigned long long>(index) + 8) & ~7ull;
    if (n > kMaxCount) n = kMaxCount;
    if (index >= n || !resize(static_cast<unsigned int>(n)))
      AssertRaise("Tabrix/Array", __LINE__, "Array::operator []", "index < limit",
                  "index %u beyond what the array can hold", index);
  }
  return mpItems[index];
}

template <class T, class SizeT>
bool ArrayBase<T, SizeT>::resize(unsigned int n) {
  if (n == mCount) return true;
  if (n > kMaxCount) return false;
  if (n > mCapacity && !_moveStorage(static_cast<SizeT>(n))) return false;
  for (SizeT i = static_cast<SizeT>(n); i < mCount; ++i) mpItems[i] = T();
  mCount = static_cast<SizeT>(n);
  return true;
}

template <class T, class SizeT>
void ArrayBase<T, SizeT>::pop() {
  if (mCount == 0) return;
  mpItems[--mCount] = T();
}

template <class T, class SizeT>
void ArrayBase<T, SizeT>::clear(bool freeMemory) {
  if (freeMemory) {
    for (SizeT i = 0; i < mCapacity; ++i) mpItems[i].~T();
    PoolAllocator::Free(mpItems);
    mpItems = nullptr;
    mCapacity = 0;
  } else {
    for (SizeT i = 0; i < mCount; ++i) mpItems[i] = T();
  }
  mCount = 0;
}

template <class T, class SizeT>
void ArrayBase<T, SizeT>::swap(ArrayBase& other) noexcept {
  std::swap(mCapacity, other.mCapacity);
  std::swap(mCount, other.mCount);
  std::swap(mpItems, other.mpItems);
}

template <class T, class SizeT>
template <class U>
bool ArrayBase<T, SizeT>::_append(U&& item, SizeT firstCapacity) {
  if (mCount < mCapacity) {
    mpItems[mCount++] = std::forward<U>(item);
    return true;
  }
  SizeT c;
  if (!_doubledCapacity(firstCapacity, &c)) return false;
  T* fresh = _allocate(c);
  if (fresh == nullptr) return false;
  new (fresh + mCount) T(std::forward<U>(item));
  _adopt(fresh, c, mCount + 1);
  ++mCount;
  return true;
}

template <class T, class SizeT>
bool ArrayBase<T, SizeT>::_doubledCapacity(SizeT firstCapacity, SizeT* out) const {
  if (mCapacity == 0) {
    *out = firstCapacity;
    return true;
  }
  if (mCapacity > kMaxCount / 2) return false;
  *out = static_cast<SizeT>(mCapacity * 2);
  return true;
}

template <class T, class SizeT>
bool ArrayBase<T, SizeT>::_moveStorage(SizeT c) {
  T* fresh = c == 0 ? nullptr : _allocate(c);
  if (c != 0 && fresh == nullptr) return false;
  _adopt(fresh, c, mCount < c ? mCount : c);
  return true;
}

template <class T, class SizeT>
void ArrayBase<T, SizeT>::_adopt(T* fresh, SizeT c, SizeT ready) {
  SizeT keep = mCount < c ? mCount : c;
  if (keep != 0) std::memcpy(static_cast<void*>(fresh), mpItems, sizeof(T) * keep);
  if (ready < c) {
    std::memset(static_cast<void*>(fresh + ready), 0, sizeof(T) * (c - ready));
    for (SizeT i = ready; i < c; ++i) new (fresh + i) T();
  }
  for (SizeT i = keep; i < mCapacity; ++i) mpItems[i].~T();
  PoolAllocator::Free(mpItems);
  mpItems = fresh;
  mCapacity = c;
  mCount = keep;
}
