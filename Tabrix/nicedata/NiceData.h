#pragma once
// Nice data: the library's free-form key/value containers of value cells. One interface over
// three containers (text keys, array indexes, 32-bit ids), walked by one iterator class, saved
// to byte streams, printed as debug text and filled from JSON, quoted pairs and version lists.
#include <atomic>
#include <string_view>
#include <typeinfo>

#include "Tabrix/core/Array.h"
#include "Tabrix/core/Auto.h"
#include "Tabrix/core/AutoString.h"
#include "Tabrix/core/Data.h"
#include "Tabrix/core/EasyHash.h"
#include "Tabrix/core/EasyMap.h"
#include "Tabrix/core/TypeName.h"
#include "Tabrix/model/AData.h"

class DataStream;
namespace Json {
class Value;
}
namespace pb {
class VersionInfoList;
}

// The container interface. Lookups that find nothing hand out the container's null cell, which
// reads empty whenever it is handed out again.
class tNiceData : public AutoBase {
 public:
  enum Kind { kText = 1, kArray = 2, kId = 3 };
  class iterator;

  Data _getData(int key) override;
  Data _getData(const char* key) override;
  ~tNiceData() override = default;

  virtual int getType() const = 0;
  virtual Data operator[](int key);
  // Empties this container and appends every entry of the source, replacing.
  virtual tNiceData& copy(tNiceData& source);
  virtual void freeAllData() = 0;
  virtual bool FullJSON(const AString& text) = 0;
  virtual bool FullFromString(const AString& text);
  virtual bool setUInt64(const AString& key, unsigned long long value);
  virtual bool setString(const AString& key, const AString& value);
  virtual bool FullJSONStand(const AString& text);
  // The stop flag belongs to the caller and may be null; it is read before each file entry.
  virtual bool FullProtobuf(Auto<DataStream> stream, const std::atomic<bool>* stop);
  virtual AString ToJSON() = 0;
  virtual AString dump(int indent, int index) = 0;
  virtual bool setStringArray(const char* key, const Array<AString>& items);
  virtual bool getStringArray(const char* key, Array<AString>& items);
  virtual bool empty() const { return count() == 0; }
  virtual AData& findADataByIndex(int key);
  virtual AData& getOrCreateAData(const char* key) = 0;
  virtual AData& findAData(const char* key) = 0;
  virtual int append(tNiceData& source, bool replace) = 0;
  virtual bool setAData(const char* key, const AData& cell, bool replace) = 0;
  virtual bool append(int key, const AData& cell, bool replace) = 0;
  virtual bool serialize(DataStream& stream) = 0;
  virtual bool restore(DataStream& stream) = 0;
  virtual bool remove(const char* key) = 0;
  virtual void clear(bool freeMemory) {}
  virtual void swap(tNiceData& other) = 0;
  virtual int count() const = 0;
  virtual iterator begin() = 0;

  // Typed stores into the key's cell; false when the key reaches no cell of this container.
  bool set(const char* key, const char* value);
  bool set(const char* key, int value);
  bool set(const char* key, float value);
  bool set(const char* key, unsigned long long value);
  bool set(const char* key, const Auto<DataStream>& value);
  bool set(const char* key, const Auto<tNiceData>& value);
  template <class T>
  bool get(const char* key, T& out) {
    return findAData(key).get(out);
  }

  // The "ClassName" text of a container, as messages print its class.
  static const char* ClassText(const tNiceData& data);
  // The object reader shared by the text and id containers; depth counts the objects and
  // arrays around the text.
  bool _readObject(std::string_view text, int depth);

 protected:
  AData& _nullCell() {
    mNull.free();
    return mNull;
  }
  bool _isNull(const AData& cell) const { return &cell == &mNull; }
  // Another object of exactly this class: the only one whose container can be exchanged.
  bool _sameClass(const tNiceData& other) const {
    return &other != this && typeid(other) == typeid(*this);
  }
  // The key's cell, or null where the key reaches none.
  AData* _cellFor(const char* key) {
    AData& cell = getOrCreateAData(key);
    return _isNull(cell) ? nullptr : &cell;
  }
  // Debug text of the text and id containers.
  AString _dumpEntries(int indent);

  AData mNull;
  AString mText;
};

TABRIX_TYPE_NAME(tNiceData, "class tNiceData");

// Walks any container, entry by entry. It holds no count on the container, which must
// outlive it and must change only through the iterator while it walks.
class tNiceData::iterator {
 public:
  iterator() = default;

  Data data();
  // Array and id keys are made in one text per thread, overwritten by the next such call.
  const AString& key();
  AData& get();
  bool next();
  bool have() const;
  bool erase();
  void reset();

 private:
  friend class NiceData;
  friend class ArrayNiceData;
  friend class IDNiceData;
  using TextCells = EasyHash<AString, AData, 8, 1>;
  using IdCells = EasyMap<int, AData, 1, 1, 1, unsigned short>;

  explicit iterator(TextCells* hash) : mKind(kText), mHashIt(hash) {}
  explicit iterator(Array<AData>* array) : mKind(kArray), mpArray(array) {}
  explicit iterator(IdCells* map) : mKind(kId), mpMap(map) {}

  int mKind = 0;
  int mPos = 0;
  Array<AData>* mpArray = nullptr;
  TextCells::iterator mHashIt;
  IdCells* mpMap = nullptr;
};

// Text keys, compared byte for byte, in a chained hash.
class NiceData : public tNiceData {
 public:
  NiceData() = default;
  ~NiceData() override = default;

  int getType() const override { return kText; }
  void freeAllData() override;
  bool FullJSON(const AString& text) override;
  AString ToJSON() override;
  AString dump(int indent, int index) override;
  AData& getOrCreateAData(const char* key) override;
  AData& findAData(const char* key) override;
  int append(tNiceData& source, bool replace) override;
  bool setAData(const char* key, const AData& cell, bool replace) override;
  bool append(int key, const AData& cell, bool replace) override;
  bool serialize(DataStream& stream) override;
  bool restore(DataStream& stream) override;
  bool remove(const char* key) override;
  void clear(bool freeMemory) override { mHash.clear(freeMemory); }
  void swap(tNiceData& other) override;
  int count() const override { return static_cast<int>(mHash.size()); }
  iterator begin() override;

  virtual AData& getOrCreateAData(const AString& key);

 protected:
  // The hash with an exchange of its buckets, which the plain table does not offer.
  class Cells : public EasyHash<AString, AData, 8, 1> {
   public:
    void swap(Cells& other);
  };

  Cells mHash;
};

TABRIX_TYPE_NAME(NiceData, "class NiceData");

// Indexes 0 to 0x2FFFF into an array that grows to exactly the length reached.
class ArrayNiceData : public tNiceData {
 public:
  static constexpr int kMaxIndex = 0x2FFFF;
  // The saved form counts its cells in 16 bits.
  static constexpr int kMaxSavedCount = 65535;

  ArrayNiceData() = default;
  ~ArrayNiceData() override = default;

  Data _getData(int key) override { return (*this)[key]; }
  Data _getData(const char* key) override;
  int getType() const override { return kArray; }
  Data operator[](int key) override;
  void freeAllData() override;
  bool FullJSON(const AString& text) override;
  bool setUInt64(const AString& key, unsigned long long value) override { return true; }
  bool setString(const AString& key, const AString& value) override { return true; }
  bool FullJSONStand(const AString& text) override;
  bool FullProtobuf(Auto<DataStream> stream, const std::atomic<bool>* stop) override;
  AString ToJSON() override;
  AString dump(int indent, int index) override;
  AData& findADataByIndex(int key) override;
  AData& getOrCreateAData(const char* key) override;
  AData& findAData(const char* key) override { return getOrCreateAData(key); }
  int append(tNiceData& source, bool replace) override;
  bool setAData(const char* key, const AData& cell, bool replace) override;
  bool append(int key, const AData& cell, bool replace) override;
  bool serialize(DataStream& stream) override;
  bool restore(DataStream& stream) override;
  bool remove(const char* key) override;
  void clear(bool freeMemory) override { mArray.clear(freeMemory); }
  void swap(tNiceData& other) override;
  int count() const override { return static_cast<int>(mArray.size()); }
  iterator begin() override;

  virtual AData& getAData(int index) { return findADataByIndex(index); }
  virtual AString keyString(int index);
  virtual AData& _get(unsigned int index);

  // The index a text names, or -1 when it names none.
  static int TextIndex(const char* text);
  // The array reader: the text between an array's brackets.
  bool _readArray(std::string_view text, int depth);
  // Stores a container as NICEDATA in cell index; false when the cell cannot take it.
  bool _storeNested(unsigned int index, const Auto<tNiceData>& nested);
  // The file entries of a version list: the "Datas" member of a parsed JSON object, or the
  // entries of a message. False for a list of the wrong shape, or when stopped.
  bool _fillFiles(const Json::Value& root);
  bool _fillFiles(const pb::VersionInfoList& list, const std::atomic<bool>* stop);

 protected:
  // Grows the array to exactly index + 1 cells when it is shorter.
  bool _reach(unsigned int index);

  Array<AData> mArray;
};

TABRIX_TYPE_NAME(ArrayNiceData, "class ArrayNiceData");

// 32-bit ids in a sorted array map; a text key stands for its id in the process-wide key
// table. The map holds at most 65535 entries.
class IDNiceData : public tNiceData {
 public:
  static constexpr int kMaxCount = 65535;

  IDNiceData() = default;
  ~IDNiceData() override = default;

  Data _getData(int key) override;
  using tNiceData::_getData;
  int getType() const override { return kId; }
  void freeAllData() override { mMap.clear(true); }
  bool FullJSON(const AString& text) override;
  AString ToJSON() override;
  AString dump(int indent, int index) override;
  AData& getOrCreateAData(const char* key) override;
  AData& findAData(const char* key) override;
  int append(tNiceData& source, bool replace) override;
  bool setAData(const char* key, const AData& cell, bool replace) override;
  bool append(int key, const AData& cell, bool replace) override;
  bool serialize(DataStream& stream) override;
  bool restore(DataStream& stream) override;
  bool remove(const char* key) override;
  void clear(bool freeMemory) override { mMap.clear(true); }
  void swap(tNiceData& other) override;
  int count() const override { return static_cast<int>(mMap.size()); }
  iterator begin() override;

  // The id of a text key, recorded in the key table the first time the text is seen.
  static int KeyID(const char* key);

 protected:
  // The sorted map with an exchange of its storage, which the plain map does not offer.
  class Map : public EasyMap<int, AData, 1, 1, 1, unsigned short> {
   public:
    void swap(Map& other);
  };

  // The cell of an id, inserted empty when missing; the null cell when the map is full.
  AData& _cellOf(int id);
  // Inserts {id, copy of the cell}: its position, or -1 when the map is full.
  int _insert(int id, const AData& cell);
  bool _removeId(int id);
  // Stores the cell under the id unless a non-empty cell is there (replace: always).
  bool _take(int id, const AData& cell, bool replace);

  Map mMap;
};

TABRIX_TYPE_NAME(IDNiceData, "class IDNiceData");
