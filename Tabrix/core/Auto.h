#pragma once
// Reference-counted library objects and their handles: each non-empty Auto holds one count
// of its object, and the handle that drops the last count releases the object. Counts are
// plain ints: an object and its handles belong to one thread at a time.
#include "Tabrix/core/MemBase.h"
#include "Tabrix/core/TypeName.h"

// The accessor that operator[] answers; users of operator[] include "Tabrix/core/Data.h".
class Data;

class AutoBase : public MemBase {
 public:
  AutoBase() = default;
  AutoBase(const AutoBase&) = delete;
  AutoBase& operator=(const AutoBase&) = delete;

  // Records override both to give field accessors; here they log and answer an empty Data.
  virtual Data _getData(int col);
  virtual Data _getData(const char* fieldName);
  virtual ~AutoBase() = default;
  // Deletes the object; a class may recycle it instead.
  virtual void Release() { delete this; }
  // An object may count as empty while it exists.
  virtual bool isNull() const { return false; }

 protected:
  int mUseCount = 0;

  template <class T>
  friend class Auto;
};

// Failure paths of every handle class, out of line.
[[noreturn]] void AutoNullAccess(const char* typeName);
Data AutoNullIndex(const char* typeName, int col);
Data AutoNullIndex(const char* typeName, const char* fieldName);

template <class T>
class Auto {
 public:
  Auto() = default;
  Auto(T* object) : m_pBase(object) { addRef(); }
  Auto(const Auto& other) : m_pBase(other.m_pBase) { addRef(); }
  // A run-time checked conversion (for example a stream handle to a buffer handle): empty
  // when the object is of another class, and then no count changes.
  template <class U>
  Auto(const Auto<U>& other) : m_pBase(dynamic_cast<T*>(other.m_pBase)) {
    addRef();
  }
  ~Auto() { setNull(); }

  Auto& operator=(const Auto& other) { return *this = other.m_pBase; }
  Auto& operator=(T* object) {
    if (object == m_pBase) return *this;
    if (object != nullptr) ++object->mUseCount;
    setNull();
    m_pBase = object;
    return *this;
  }

  void setNull() {
    if (m_pBase == nullptr) return;
    T* object = m_pBase;
    m_pBase = nullptr;
    if (--object->mUseCount == 0) object->Release();
  }

  bool valid() const { return m_pBase != nullptr && !m_pBase->isNull(); }
  // The held object without a count, null when empty: for identity checks.
  T* getPtr() const { return m_pBase; }

  T* operator->() const {
    if (m_pBase == nullptr) AutoNullAccess(TypeName<T>::text());
    return m_pBase;
  }

  // Defined with the accessor, in "Tabrix/core/Data.h".
  Data operator[](int col) const;
  Data operator[](const char* fieldName) const;

 private:
  template <class U>
  friend class Auto;

  void addRef() {
    if (m_pBase != nullptr) ++m_pBase->mUseCount;
  }

  T* m_pBase = nullptr;
};

// "class Auto<class BaseRecord>", as messages print a handle inside a container's name.
template <class T>
struct TypeName<Auto<T>> {
  static const char* text() {
    static const std::string name = std::string("class Auto<") + TypeName<T>::text() + ">";
    return name.c_str();
  }
};
