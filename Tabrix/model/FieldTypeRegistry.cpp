#include "Tabrix/model/FieldTypeRegistry.h"

#include <utility>

#include "Tabrix/core/Auto.h"
#include "Tabrix/core/CsLock.h"
#include "Tabrix/core/NeverDestroyed.h"
#include "Tabrix/model/ExtFieldInfo.h"
#include "Tabrix/model/FieldInfo.h"
#include "Tabrix/model/SqlDataFieldInfo.h"
#include "Tabrix/table/AutoObjFieldInfo.h"
#include "Tabrix/table/DBTableFieldInfo.h"

class DataStream;
class tBaseTable;
class BaseRecord;
class tNiceData;
class ArrayNiceData;

namespace {

// Held only while a factory is entered; lookups run without it.
CsLock& RegistryLock() {
  static NeverDestroyed<CsLock> lock;
  return lock.get();
}

// Position 0 lets value cells convert directly on their value bytes.
tFieldInfo* NewTypeFieldInfo(const tFieldInfoFactory& factory) {
  tFieldInfo* info = factory.NewFieldInfo();
  if (info != nullptr) info->setPosition(0);
  return info;
}

}  // namespace

FieldTypeRegistry& FieldTypeRegistry::Instance() {
  // Never destroyed: detached threads may still convert values while the process exits.
  static NeverDestroyed<FieldTypeRegistry> registry;
  return registry.get();
}

FieldTypeRegistry::FieldTypeRegistry() { init(); }

FieldTypeRegistry::~FieldTypeRegistry() { clear(); }

void FieldTypeRegistry::init() {
  clear();
  registerValueTypes();
  mFactories.resize(kTableLength);
  addFactories();
  createTypeFieldInfos();
  tuneKeywordMap();
}

// Enumerations are not entered: a value cell stores them as INT itself.
void FieldTypeRegistry::registerValueTypes() {
  registerTypeid(typeid(AString), FIELD_STRING);
  registerTypeid(typeid(Auto<DataStream>), FIELD_DATA);
  registerTypeid(typeid(Auto<tBaseTable>), FIELD_TABLE);
  registerTypeid(typeid(Auto<BaseRecord>), FIELD_RECORD);
  registerTypeid(typeid(Auto<tNiceData>), FIELD_NICEDATA);
  registerTypeid(typeid(Auto<ArrayNiceData>), FIELD_ARRAYDATA);
  registerTypeid(typeid(int), FIELD_INT);
  registerTypeid(typeid(unsigned int), FIELD_INT);
  registerTypeid(typeid(float), FIELD_FLOAT);
  registerTypeid(typeid(bool), FIELD_BOOL);
  registerTypeid(typeid(unsigned char), FIELD_BYTE);
  registerTypeid(typeid(short), FIELD_SHORT);
  registerTypeid(typeid(unsigned long long), FIELD_UINT64);
  registerTypeid(typeid(long long), FIELD_UINT64);
  registerTypeid(typeid(double), FIELD_DOUBLE);
}

// The build order of the types; the object and table types come between UINT64 and SQL_DATA.
void FieldTypeRegistry::addFactories() {
  addFactory(new IntFieldInfoFactory());
  addFactory(new FloatFieldInfoFactory());
  addFactory(new DoubleFieldInfoFactory());
  addFactory(new StringFieldInfoFactory());
  addFactory(new BoolFieldInfoFactory());
  addFactory(new ByteFieldInfoFactory());
  addFactory(new ShortFieldInfoFactory());
  addFactory(new CharStringFieldInfoFactory());
  addFactory(new UINT64FieldInfoFactory());
  addFactory(new DB_TableFieldInfoFactory());
  addFactory(new ExDBTableFieldInfoFactory());
  addFactory(new AutoDataFieldInfoFactory());
  addFactory(new AutoNiceFieldInfoFactory());
  addFactory(new AutoRecordFieldInfoFactory());
  addFactory(new AutoArrayFieldInfoFactory());
  addFactory(new DBNiceFieldInfoFactory());
  addFactory(new SqlDataFieldInfoFactory());
}

void FieldTypeRegistry::createTypeFieldInfos() {
  mTypeFieldInfos.resize(mFactories.size());
  for (unsigned int id = 0; id < mFactories.size(); ++id) {
    if (mFactories[id] != nullptr) mTypeFieldInfos[id] = NewTypeFieldInfo(*mFactories[id]);
  }
}

// Keywords are looked up once per column when schemas and CSV type lines are read: about ten
// buckets per keyword keep a second entry in a bucket rare.
void FieldTypeRegistry::tuneKeywordMap() {
  constexpr float kFactor = 10.5f;
  const auto wanted = static_cast<unsigned int>(static_cast<float>(mKeywords.size()) * kFactor);
  if (mKeywords.hasSharedBucket() && mKeywords.bucketCount() < wanted) mKeywords._resize(kFactor);
}

bool FieldTypeRegistry::KeywordMap::hasSharedBucket() const {
  for (unsigned int b = 0; b < bucketCount(); ++b)
    if (_bucket(b).size() > 1) return true;
  return false;
}

tFieldInfoFactory* FieldTypeRegistry::getFactory(int id) const {
  if (id < 1 || id >= kTableLength) return nullptr;
  return mFactories[static_cast<unsigned int>(id)];
}

tFieldInfo* FieldTypeRegistry::NewFieldInfo(int id) const {
  tFieldInfoFactory* factory = getFactory(id);
  return factory != nullptr ? factory->NewFieldInfo() : nullptr;
}

tFieldInfo* FieldTypeRegistry::NewFieldInfo(const char* keyword) const {
  if (keyword == nullptr) return nullptr;
  tFieldInfoFactory* factory = mKeywords.lookup(keyword).mVal;
  return factory != nullptr ? factory->NewFieldInfo() : nullptr;
}

int FieldTypeRegistry::getTypeId(const char* keyword) const {
  if (keyword == nullptr) return 0;
  tFieldInfoFactory* factory = mKeywords.lookup(keyword).mVal;
  return factory != nullptr ? factory->getType() : 0;
}

tFieldInfo* FieldTypeRegistry::getTypeFieldInfo(int id) const {
  if (id <= 0 || static_cast<unsigned int>(id) >= mTypeFieldInfos.size()) return nullptr;
  return mTypeFieldInfos[static_cast<unsigned int>(id)];
}

tFieldInfo* FieldTypeRegistry::getTypeFieldInfoByTypeinfo(const std::type_info& type) const {
  const int id = mTypeNames.lookup(type.name()).mVal;
  return id > 0 ? getTypeFieldInfo(id) : nullptr;
}

void FieldTypeRegistry::addFactory(tFieldInfoFactory* factory) {
  if (factory == nullptr) return;
  CsLockGuard guard(RegistryLock());
  const auto id = static_cast<unsigned int>(factory->getType());
  tFieldInfoFactory*& slot = mFactories[id];
  if (slot != nullptr) _dropFactory(slot);
  slot = factory;
  mKeywords.insert(AString(factory->getTypeString()), factory);
  // After the build a type that had none gets its type field info; one already made stays.
  if (id < mTypeFieldInfos.size() && mTypeFieldInfos[id] == nullptr)
    mTypeFieldInfos[id] = NewTypeFieldInfo(*factory);
}

// A replaced factory's keyword goes with it, so no lookup can reach the deleted factory.
void FieldTypeRegistry::_dropFactory(tFieldInfoFactory* factory) {
  const AString keyword(factory->getTypeString());
  tFieldInfoFactory** entered = mKeywords.find(keyword);
  if (entered != nullptr && *entered == factory) mKeywords.remove(keyword);
  delete factory;
}

void FieldTypeRegistry::registerTypeid(const std::type_info& type, int id) {
  mTypeNames.insert(AString(type.name()), id);
}

// The type-name map stays: it describes the program's value types, not the factories.
void FieldTypeRegistry::clear() {
  for (unsigned int id = 0; id < mFactories.size(); ++id) delete mFactories[id];
  mFactories.clear(true);
  mKeywords.clear(false);
  for (unsigned int id = 0; id < mTypeFieldInfos.size(); ++id) delete mTypeFieldInfos[id];
  mTypeFieldInfos.clear(true);
}
