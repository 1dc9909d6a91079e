#pragma once
// Field type ids, the factories that make field infos, and the process-wide registry that
// maps ids, keywords and value types of the program to them.
#include <typeinfo>

#include "Tabrix/core/Array.h"
#include "Tabrix/core/AutoString.h"
#include "Tabrix/core/EasyHash.h"
#include "Tabrix/core/MemBase.h"
#include "Tabrix/core/TypeName.h"

class tFieldInfo;

// Stored in schemas, table images and value cells: the numbers never change.
enum FIELD_TYPE {
  FIELD_NULL = 0,
  FIELD_INT = 1,
  FIELD_FLOAT = 2,
  FIELD_DOUBLE = 3,
  FIELD_STRING = 4,
  FIELD_BOOL = 5,
  FIELD_BYTE = 6,
  FIELD_SHORT = 7,
  FIELD_DATA = 10,
  FIELD_TABLE = 11,
  FIELD_RECORD = 12,
  FIELD_NICEDATA = 13,
  FIELD_UINT64 = 17,
  FIELD_CHAR_STRING = 18,
  FIELD_DB_TABLE = 20,
  FIELD_ARRAYDATA = 21,
  FIELD_DB_NICE = 22,
  FIELD_SQLDATA = 23,
};

// Makes new field infos of one type.
class tFieldInfoFactory : public MemBase {
 public:
  virtual ~tFieldInfoFactory() = default;
  virtual int getType() const = 0;
  virtual const char* getTypeString() const = 0;
  // A new field info in its initial state; the caller owns it.
  virtual tFieldInfo* NewFieldInfo() const = 0;
};
TABRIX_TYPE_NAME(tFieldInfoFactory, "class tFieldInfoFactory");

// The factory of a field info class: it answers the class's own id and keyword.
template <class Info>
class FieldInfoFactoryOf : public tFieldInfoFactory {
 public:
  int getType() const override { return Info::kType; }
  const char* getTypeString() const override { return Info::kTypeString; }
  tFieldInfo* NewFieldInfo() const override { return new Info(); }
};

// The directory of field types, built on first use and only read afterwards (lookups take no
// lock). It owns every factory and every type field info in it.
class FieldTypeRegistry {
 public:
  static constexpr int kTableLength = 24;

  static FieldTypeRegistry& Instance();
  // The process uses Instance; a registry of its own is for tests.
  FieldTypeRegistry();
  ~FieldTypeRegistry();
  FieldTypeRegistry(const FieldTypeRegistry&) = delete;
  FieldTypeRegistry& operator=(const FieldTypeRegistry&) = delete;

  // Null for an id outside 1..23 or one with no type.
  tFieldInfoFactory* getFactory(int id) const;
  // New field infos, owned by the caller; null for an unknown id or keyword.
  tFieldInfo* NewFieldInfo(int id) const;
  tFieldInfo* NewFieldInfo(const char* keyword) const;
  // 0 for a keyword that is not registered.
  int getTypeId(const char* keyword) const;
  // The shared field info of a type, at position 0; value cells convert through it.
  tFieldInfo* getTypeFieldInfo(int id) const;
  tFieldInfo* getTypeFieldInfoByTypeinfo(const std::type_info& type) const;

  // Enters a factory under its id and keyword; one already entered for the id is deleted.
  void addFactory(tFieldInfoFactory* factory);
  void registerTypeid(const std::type_info& type, int id);
  void clear();

 private:
  // The keyword map, which can tell whether any of its buckets holds two keywords.
  class KeywordMap : public EasyHash<AString, tFieldInfoFactory*> {
   public:
    bool hasSharedBucket() const;
  };

  void init();
  void registerValueTypes();
  void addFactories();
  void createTypeFieldInfos();
  void tuneKeywordMap();
  void _dropFactory(tFieldInfoFactory* factory);

  Array<tFieldInfoFactory*> mFactories;
  KeywordMap mKeywords;
  EasyHash<AString, int> mTypeNames;
  Array<tFieldInfo*> mTypeFieldInfos;
};
