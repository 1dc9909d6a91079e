#pragma once
// tFieldInfo describes one typed field: where its value lies in a data block (a record's data
// or a value cell's value bytes) and how to initialise, convert, free, save and restore it.
// Every operation on a value takes the start of the block and works only on the bytes from
// data + position to data + position + data size - 1.
#include <typeinfo>

#include "Tabrix/core/Auto.h"
#include "Tabrix/core/AutoString.h"

class Data;
class DataStream;
class tNiceData;
class tBaseTable;

class tFieldInfo : public AutoBase {
 public:
  virtual int getType() const = 0;
  virtual const char* getTypeString() const = 0;
  // The value type that the typed set and get accept.
  virtual const std::type_info& getTypeinfo() const = 0;
  virtual int getDataSize() const = 0;

  virtual void setPosition(unsigned short position) = 0;
  virtual unsigned short getPosition() const = 0;
  virtual bool hasPosition() const = 0;

  // Attribute bits belong to the table layer and applications; the library only carries them.
  virtual unsigned short setAttribute(unsigned short bits) = 0;
  virtual bool hasAttribute(unsigned short bits) const = 0;
  virtual unsigned short clearAttribute(unsigned short bits) = 0;
  virtual void setAttributeValue(unsigned short value) = 0;
  virtual unsigned short getAttributeValue() const = 0;

  virtual void setName(const char* name) = 0;
  virtual const AString& getName() const = 0;
  virtual bool canSave() const = 0;

  virtual void initData(void* data) = 0;
  // Typed set and get: only the field's own value type (getTypeinfo) is accepted.
  virtual bool set(void* data, const void* value, const std::type_info& type) = 0;
  virtual bool set(void* data, unsigned long long value) = 0;
  virtual bool set(void* data, const AString& value) = 0;
  virtual bool set(void* data, const char* value) = 0;
  virtual bool set(void* data, bool value) = 0;
  virtual bool set(void* data, float value) = 0;
  virtual bool set(void* data, int value) = 0;
  virtual bool get(const void* data, void* out, const std::type_info& type) const = 0;
  virtual bool get(const void* data, AString& out) const = 0;
  virtual bool get(const void* data, bool& out) const = 0;
  virtual bool get(const void* data, float& out) const = 0;
  virtual bool get(const void* data, unsigned long long& out) const = 0;
  virtual bool get(const void* data, int& out) const = 0;
  // The characters of a text value in place; null for every other type.
  virtual const char* getCString(const void* data) const = 0;
  // The stored AString of a STRING value; null for every other type.
  virtual const AString* getAString(const void* data) const { return nullptr; }
  // Sets the value from whatever the accessor reads, converting.
  virtual bool setData(void* data, const Data& source) = 0;
  virtual void freeData(void* data) = 0;

  // The saved value.
  virtual bool saveData(const void* data, DataStream& stream) const = 0;
  virtual bool restoreData(void* data, DataStream& stream) = 0;
  // The field's entry of a binary schema.
  virtual bool saveToData(DataStream& stream) const = 0;
  virtual bool restoreFromData(DataStream& stream) = 0;

  // 32-bit key codes of a key given as text, as int, and of the stored value.
  virtual int getKeyCode(const char* key) const = 0;
  virtual int getIntKeyCode(int key) const = 0;
  virtual int getDataKeyCode(const void* data) const = 0;

  virtual void copyFrom(const tFieldInfo& other) = 0;
  // Column forms of sub-tables; only the table types have them.
  virtual bool SaveDataToDB(tBaseTable* table, DataStream& stream);
  virtual bool RestoreFromDB(DataStream& stream, tBaseTable* table);
  virtual AString getTypeParam() const = 0;
  virtual void setTypeParam(const AString& param) = 0;
  virtual void setMaxLength(int length) {}
  virtual int getMaxLength() const { return getDataSize(); }
  // Upper bound of the saved value's size.
  virtual int getSaveSize() const { return getDataSize(); }
  virtual bool isSimpleValue() const { return false; }
  virtual tNiceData* getNiceData(void* data) { return nullptr; }
};
TABRIX_TYPE_NAME(tFieldInfo, "class tFieldInfo");

// The decimal value of a text as the runtime's atoi reads it (leading blanks, a sign, digits
// up to the first other character), saturating instead of overflowing; null reads as 0.
int TextToInt(const char* text);

// The members every field type shares (name, position, attribute flags) and the operations
// that do not depend on the type. Every field type derives from it.
class BaseFieldInfo : public tFieldInfo {
 public:
  static constexpr unsigned short kNoPosition = 0xFFFF;

  using tFieldInfo::get;
  using tFieldInfo::set;

  void setPosition(unsigned short position) override { mPosition = position; }
  unsigned short getPosition() const override { return mPosition; }
  bool hasPosition() const override { return mPosition != kNoPosition; }

  unsigned short setAttribute(unsigned short bits) override { return mAttribute |= bits; }
  bool hasAttribute(unsigned short bits) const override { return (mAttribute & bits) != 0; }
  unsigned short clearAttribute(unsigned short bits) override {
    return mAttribute &= static_cast<unsigned short>(~bits);
  }
  void setAttributeValue(unsigned short value) override { mAttribute = value; }
  unsigned short getAttributeValue() const override { return mAttribute; }

  void setName(const char* name) override { mName = name; }
  const AString& getName() const override { return mName; }
  bool canSave() const override { return true; }

  // A bare base stores and delivers nothing.
  bool set(void* data, const void* value, const std::type_info& type) override { return false; }
  bool get(const void* data, void* out, const std::type_info& type) const override { return false; }

  // Name as a u16-length string, then the u16 flags; a type appends its own extra.
  bool saveToData(DataStream& stream) const override;
  bool restoreFromData(DataStream& stream) override;

  void copyFrom(const tFieldInfo& other) override {}
  AString getTypeParam() const override { return AString(); }
  void setTypeParam(const AString& param) override {}

 protected:
  // The value's bytes inside a data block.
  unsigned char* at(void* data) const { return static_cast<unsigned char*>(data) + mPosition; }
  const unsigned char* at(const void* data) const {
    return static_cast<const unsigned char*>(data) + mPosition;
  }

  AString mName;
  unsigned short mPosition = kNoPosition;
  unsigned short mAttribute = 0;
};
