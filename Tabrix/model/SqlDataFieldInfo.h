#pragma once
// A SQL_DATA field stands for one blob per record kept in an outside database and addressed
// by the record's int key, the first four bytes of its data. The record holds nothing for it:
// every get loads the blob through the database tool and every set stores it there.
#include <typeinfo>

#include "Tabrix/core/Auto.h"
#include "Tabrix/core/DataStream.h"
#include "Tabrix/model/FieldInfo.h"
#include "Tabrix/model/FieldTypeRegistry.h"

// Access to the outside database, provided by the application that uses SQL_DATA fields.
class tDBTool : public AutoBase {
 public:
  // 0 on success, else an error code; fills target with the blob.
  virtual int LoadBlob(const char* tableName, const char* fieldName, const char* where,
                       DataStream& target) = 0;
  virtual bool SaveBlob(const char* tableName, const char* fieldName, const char* where,
                        DataStream& source, int maxSize, char flag) = 0;
  // The last failure, zero-terminated.
  virtual const char* GetErrorText() = 0;
};
TABRIX_TYPE_NAME(tDBTool, "class tDBTool");

class SqlDataFieldInfo final : public BaseFieldInfo {
 public:
  static constexpr int kType = FIELD_SQLDATA;
  static constexpr const char* kTypeString = "SQL_DATA";
  static constexpr int kDefaultMaxSize = 0xFFFF;

  // Connects the field to its database table and the column that holds the record key.
  void setDB(const Auto<tDBTool>& tool, const char* tableName, const char* keyFieldName);

  int getType() const override { return kType; }
  const char* getTypeString() const override { return kTypeString; }
  const std::type_info& getTypeinfo() const override { return typeid(Auto<DataStream>); }
  int getDataSize() const override { return 0; }
  bool canSave() const override { return false; }

  void initData(void* data) override {}
  void freeData(void* data) override {}
  // Stores an Auto<DataStream> as the record's blob; an empty handle first gets a new
  // one-byte buffer, which the caller's handle then holds.
  bool set(void* data, const void* value, const std::type_info& type) override;
  bool set(void* data, unsigned long long value) override { return false; }
  bool set(void* data, const AString& value) override { return false; }
  bool set(void* data, const char* value) override;
  bool set(void* data, bool value) override { return false; }
  bool set(void* data, float value) override { return false; }
  bool set(void* data, int value) override { return false; }
  // Loads the record's blob into an Auto<DataStream>.
  bool get(const void* data, void* out, const std::type_info& type) const override;
  bool get(const void* data, AString& out) const override;
  bool get(const void* data, bool& out) const override { return false; }
  bool get(const void* data, float& out) const override { return false; }
  bool get(const void* data, unsigned long long& out) const override { return false; }
  bool get(const void* data, int& out) const override { return false; }
  const char* getCString(const void* data) const override { return nullptr; }
  bool setData(void* data, const Data& source) override;

  // The blob has no saved form inside a record.
  bool saveData(const void* data, DataStream& stream) const override;
  bool restoreData(void* data, DataStream& stream) override;
  bool saveToData(DataStream& stream) const override;
  bool restoreFromData(DataStream& stream) override;

  int getKeyCode(const char* key) const override { return 0; }
  int getIntKeyCode(int key) const override { return 0; }
  int getDataKeyCode(const void* data) const override { return 0; }

  AString getTypeParam() const override;
  // Sizes below the default are raised to it.
  void setTypeParam(const AString& param) override;
  void setMaxLength(int length) override { mMaxSize = static_cast<unsigned int>(length); }
  int getMaxLength() const override { return static_cast<int>(mMaxSize); }
  int getSaveSize() const override { return static_cast<int>(mMaxSize + 4); }

 private:
  // "key column = key" for the record; false with an error line when the field lies in the
  // record's first four bytes, which then do not hold a whole int key.
  bool _whereText(const void* data, const char* function, AString& where) const;

  unsigned int mMaxSize = kDefaultMaxSize;
  Auto<tDBTool> mTool;
  AString mKeyFieldName;
  AString mTableName;
  // The buffer of the last load, shared with the caller's handle.
  mutable Auto<DataStream> mLastBlob;
};

using SqlDataFieldInfoFactory = FieldInfoFactoryOf<SqlDataFieldInfo>;
