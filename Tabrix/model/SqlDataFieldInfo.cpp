/*
 * Keeps a record's blob in an outside database instead of in the record. The field's own position
 * is checked first, and then the record's leading four-byte int key becomes the WHERE text through
 * _whereText. get and set then pass that text, the table name and the field's column name to the
 * tDBTool given by setDB. Every other typed accessor and the in-record save and restore refuse, so
 * a blob only ever reaches the record through the Auto<DataStream> form. setDB must be called
 * before get or set can succeed; until then both log the missing tool and return false.
 */
#include "Tabrix/model/SqlDataFieldInfo.h"

#include <cstring>

#include "Tabrix/core/Data.h"
#include "Tabrix/core/DataBuffer.h"
#include "Tabrix/core/Log.h"

namespace {

constexpr const char* kSource = "Tabrix/SqlDataFieldInfo";
constexpr const char* kNoTool = "DB tool is NULL";
constexpr int kKeySize = 4;

}  // namespace

void SqlDataFieldInfo::setDB(const Auto<tDBTool>& tool, const char* tableName,
                             const char* keyFieldName) {
  mTool = tool;
  mTableName = tableName;
  mKeyFieldName = keyFieldName;
}

bool SqlDataFieldInfo::_whereText(const void* data, const char* function, AString& where) const {
  // Positions 0 to 3 overlap the key itself, so a field placed there cannot be addressed by it.
  if (mPosition < kKeySize) {
    ErrorLine(kSource, __LINE__, function,
              "SqlDataFieldInfo [%s] at position %d has no int record key before it", mName.c_str(),
              mPosition);
    return false;
  }
  // The key is copied out rather than cast, because the record bytes need not be aligned for an
  // int. For example, key bytes holding 42 and key column "id" give "id = 42".
  int key;
  std::memcpy(&key, data, sizeof(key));
  where.Format("%s = %d", mKeyFieldName.c_str(), key);
  return true;
}

bool SqlDataFieldInfo::get(const void* data, void* out, const std::type_info& type) const {
  if (type != typeid(Auto<DataStream>)) return false;
  AString where;
  if (!_whereText(data, "SqlDataFieldInfo::get", where)) return false;
  // The buffer is sized one past the field's maximum; at the default 0xFFFF that is 65536 bytes.
  DataBuffer* buffer = new DataBuffer(static_cast<int>(mMaxSize + 1));
  // mLastBlob holds the new buffer before the load, so the handle given to the caller on success
  // is the same object this field keeps.
  mLastBlob = buffer;
  int result = -1;
  if (mTool.valid()) {
    result = mTool->LoadBlob(mTableName.c_str(), mName.c_str(), where.c_str(), *buffer);
    // Only a zero result counts as a load; any other code, or a missing tool, leaves out untouched
    // and falls through to the error line.
    if (result == 0) {
      *static_cast<Auto<DataStream>*>(out) = mLastBlob;
      return true;
    }
  }
  Log(1, "Default blob size %d, now is %d, get %d", kDefaultMaxSize, getMaxLength(),
      getMaxLength());
  ErrorLine(kSource, __LINE__, "SqlDataFieldInfo::get",
            "SqlDataFieldInfo load table %s data %s fail where %s, Buffer size %d, ERROR [%d]: %s",
            mTableName.c_str(), mName.c_str(), where.c_str(), buffer->size(), result,
            mTool.valid() ? mTool->GetErrorText() : kNoTool);
  return false;
}

// The caller's handle is written on purpose: an empty one receives the buffer that was saved.
bool SqlDataFieldInfo::set(void* data, const void* value, const std::type_info& type) {
  if (type != typeid(Auto<DataStream>)) {
    WarnLine(kSource, __LINE__, "SqlDataFieldInfo::set", "SqlDataFieldInfo 只可保存 AutoData");
    return false;
  }
  AString where;
  if (!_whereText(data, "SqlDataFieldInfo::set", where)) return false;
  auto& blob = *const_cast<Auto<DataStream>*>(static_cast<const Auto<DataStream>*>(value));
  // The caller's empty handle is replaced here through the const_cast, so after the call it holds
  // this one-byte buffer, which is what gets saved.
  if (!blob.valid()) blob = new DataBuffer(1);
  // The field's current maximum length is passed to the tool along with the blob, and the flag is
  // always 0 here.
  if (mTool.valid() && mTool->SaveBlob(mTableName.c_str(), mName.c_str(), where.c_str(),
                                       *blob.operator->(), getMaxLength(), 0))
    return true;
  ErrorLine(kSource, __LINE__, "SqlDataFieldInfo::set",
            "SqlDataFieldInfo save table %s data %s fail where %s\r\nSQL: %s", mTableName.c_str(),
            mName.c_str(), where.c_str(), mTool.valid() ? mTool->GetErrorText() : kNoTool);
  return false;
}

bool SqlDataFieldInfo::set(void* data, const char* value) {
  WarnLine(kSource, __LINE__, "SqlDataFieldInfo::set", "SqlDataFieldInfo 不可填充字符");
  return false;
}

bool SqlDataFieldInfo::get(const void* data, AString& out) const {
  WarnLine(kSource, __LINE__, "SqlDataFieldInfo::get", "SqlDataFieldInfo 不可转换为字符");
  return false;
}

// Takes a DATA or SQL_DATA value and stores it as the blob; an empty source changes nothing.
bool SqlDataFieldInfo::setData(void* data, const Data& source) {
  const int type = source.getType();
  // An empty source succeeds without calling set, so the database row is left as it was.
  if (type == FIELD_NULL) return true;
  if (type != FIELD_DATA && type != FIELD_SQLDATA) return false;
  Auto<DataStream> blob;
  // A DATA or SQL_DATA source that cannot give a stream handle, or gives an empty one, is refused
  // rather than saved as an empty blob.
  if (!source.get(&blob, typeid(Auto<DataStream>)) || !blob.valid()) return false;
  return set(data, &blob, typeid(Auto<DataStream>));
}

bool SqlDataFieldInfo::saveData(const void* data, DataStream& stream) const {
  ErrorLine(kSource, __LINE__, "SqlDataFieldInfo::saveData", "SqlDataFieldInfo 不可保存数据");
  return false;
}

bool SqlDataFieldInfo::restoreData(void* data, DataStream& stream) {
  ErrorLine(kSource, __LINE__, "SqlDataFieldInfo::restoreData", "SqlDataFieldInfo 不可恢复数据");
  return false;
}

bool SqlDataFieldInfo::saveToData(DataStream& stream) const {
  // The base description comes first and the maximum size after it; restoreFromData reads them
  // back in that same order.
  return BaseFieldInfo::saveToData(stream) && stream.write(mMaxSize);
}

bool SqlDataFieldInfo::restoreFromData(DataStream& stream) {
  if (!BaseFieldInfo::restoreFromData(stream)) return false;
  if (!stream.read(mMaxSize)) {
    // A description that stops after the base part leaves the field at the default size rather
    // than at a half-read value.
    mMaxSize = kDefaultMaxSize;
    return false;
  }
  return true;
}

AString SqlDataFieldInfo::getTypeParam() const {
  AString param;
  param.Format("%u", mMaxSize);
  return param;
}

void SqlDataFieldInfo::setTypeParam(const AString& param) {
  const int size = TextToInt(param.c_str());
  // Zero or negative text leaves the current size unchanged. For example, "1000" is below 65535
  // and becomes 65535, while "100000" is kept as given.
  if (size <= 0) return;
  if (size < kDefaultMaxSize) {
    WarnLine(
        kSource, __LINE__, "SqlDataFieldInfo::setTypeParam",
        "=== SqlDataFieldInfo set param sql data max size %d, less default %d, now use default",
        size, kDefaultMaxSize);
    mMaxSize = kDefaultMaxSize;
    return;
  }
  mMaxSize = static_cast<unsigned int>(size);
}
