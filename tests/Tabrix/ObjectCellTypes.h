/*
 * Implements the BaseFieldInfo interface once for three handle-holding field types. Each cell
 * holds the raw bytes of one Auto handle, and every access first copies those bytes into an
 * aligned Slot before touching the handle. Values go in only through set and setData, and come out
 * only through get and the text form. Every plain-value setter and getter, the stream methods and
 * the key methods return false, zero or null. set starts by releasing whatever handle the cell's
 * bytes hold, so a cell must have gone through initData, or hold an earlier set, before it is set.
 */
#pragma once
// Test stand-ins for the object field types DATA, NICEDATA and ARRAYDATA, which value cells
// need to hold streams and nested nice data: the cell's value bytes keep one counted handle,
// copies share the object, and a container's text is its JSON. EnterObjectCellTypes enters
// them into the process-wide registry once.
#include <cstring>
#include <new>
#include <typeinfo>

#include "Tabrix/Auto.h"
#include "Tabrix/AutoString.h"
#include "Tabrix/Data.h"
#include "Tabrix/DataStream.h"
#include "Tabrix/FieldInfo.h"
#include "Tabrix/FieldTypeRegistry.h"
#include "Tabrix/NiceData.h"

namespace testing_support {

template <class T, int kId>
class HandleFieldInfo : public BaseFieldInfo {
 public:
  using Handle = Auto<T>;
  static constexpr int kType = kId;
  // Any id other than FIELD_DATA or FIELD_NICEDATA is named ARRAYDATA.
  static constexpr const char* kTypeString = kId == FIELD_DATA       ? "DATA"
                                             : kId == FIELD_NICEDATA ? "NICEDATA"
                                                                     : "ARRAYDATA";

  int getType() const override { return kId; }
  const char* getTypeString() const override { return kTypeString; }
  const std::type_info& getTypeinfo() const override { return typeid(Handle); }
  int getDataSize() const override { return sizeof(Handle); }
  void initData(void* data) override { std::memset(at(data), 0, sizeof(Handle)); }
  // Destroying the handle in the Slot copy drops the one count the cell owned. Zeroing then
  // returns the cell to its initData state.
  void freeData(void* data) override {
    Slot slot(at(data));
    slot.handle()->~Handle();
    std::memset(at(data), 0, sizeof(Handle));
  }

  bool set(void* data, const void* value, const std::type_info& type) override {
    if (type != typeid(Handle)) return false;
    freeData(data);
    // The new handle is built in an aligned Slot rather than in the cell, because the cell's bytes
    // may be unaligned. Its bytes are then copied over, and the Slot, being plain bytes, never
    // destroys it.
    Slot slot;
    new (slot.bytes) Handle(*static_cast<const Handle*>(value));  // the count moves to the cell
    std::memcpy(at(data), slot.bytes, sizeof(Handle));
    return true;
  }
  // The Slot copy is only read, never destroyed, so the assignment into out takes a count of its
  // own and the cell keeps its count.
  bool get(const void* data, void* out, const std::type_info& type) const override {
    if (type != typeid(Handle)) return false;
    *static_cast<Handle*>(out) = *Slot(at(data)).handle();
    return true;
  }
  bool get(const void* data, AString& out) const override {
    // DATA streams have no text form, so the text read fails. The container types give their JSON,
    // or an empty text for an invalid handle.
    if constexpr (kId == FIELD_DATA) {
      return false;
    } else {
      Slot slot(at(data));
      const Handle& held = *slot.handle();
      out = held.valid() ? held->ToJSON() : AString();
      return true;
    }
  }
  // A failed read from source stops before set, so the cell keeps its old handle.
  bool setData(void* data, const Data& source) override {
    Handle held;
    return source.get(&held, typeid(Handle)) && set(data, &held, typeid(Handle));
  }

  bool set(void*, unsigned long long) override { return false; }
  bool set(void*, const AString&) override { return false; }
  bool set(void*, const char*) override { return false; }
  bool set(void*, bool) override { return false; }
  bool set(void*, float) override { return false; }
  bool set(void*, int) override { return false; }
  bool get(const void*, bool&) const override { return false; }
  bool get(const void*, float&) const override { return false; }
  bool get(const void*, unsigned long long&) const override { return false; }
  bool get(const void*, int&) const override { return false; }
  const char* getCString(const void*) const override { return nullptr; }
  bool saveData(const void*, DataStream&) const override { return false; }
  bool restoreData(void*, DataStream&) override { return false; }
  int getKeyCode(const char*) const override { return 0; }
  int getIntKeyCode(int) const override { return 0; }
  int getDataKeyCode(const void*) const override { return 0; }

 private:
  // An aligned copy of the cell's packed handle bytes; it owns no count.
  struct Slot {
    Slot() = default;
    explicit Slot(const void* cell) { std::memcpy(bytes, cell, sizeof(Handle)); }
    Handle* handle() { return std::launder(reinterpret_cast<Handle*>(bytes)); }
    alignas(Handle) unsigned char bytes[sizeof(Handle)] = {};
  };
};

inline void EnterObjectCellTypes() {
  // The static's initialiser runs only once per process, so repeated calls never register the
  // factories twice.
  static const bool entered = [] {
    FieldTypeRegistry& registry = FieldTypeRegistry::Instance();
    registry.addFactory(new FieldInfoFactoryOf<HandleFieldInfo<DataStream, FIELD_DATA>>());
    registry.addFactory(new FieldInfoFactoryOf<HandleFieldInfo<tNiceData, FIELD_NICEDATA>>());
    registry.addFactory(new FieldInfoFactoryOf<HandleFieldInfo<ArrayNiceData, FIELD_ARRAYDATA>>());
    return true;
  }();
  (void)entered;
}

}  // namespace testing_support
