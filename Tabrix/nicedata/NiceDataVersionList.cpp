// Version lists into nice data: from standard JSON through jsoncpp and from a serialized
// pb::VersionInfoList. jsoncpp and protobuf exceptions stop here; a list of the wrong shape is
// refused, never read through a throwing accessor.
#include <json/json.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "Tabrix/core/DataStream.h"
#include "Tabrix/core/Log.h"
#include "Tabrix/nicedata/NiceData.h"
#include "Tabrix/nicedata/pbVersionInfo.pb.h"

namespace {

constexpr const char* kSource = "Tabrix/NiceDataVersionList";

struct FileEntry {
  AString version;
  AString path;
  AString md5;
  unsigned long long size = 0;
};

// false when jsoncpp refuses the text (its default settings: comments allowed and collected).
bool ParseJson(const AString& text, Json::Value& root) {
  try {
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    const char* begin = text.c_str();
    std::string errors;
    return reader->parse(begin, begin + std::strlen(begin), &root, &errors);
  } catch (const std::exception&) {
    return false;  // nesting beyond jsoncpp's stack limit is reported by a throw
  }
}

bool RefuseShape(const char* function, const char* what) {
  ErrorLine(kSource, __LINE__, function, "Version list JSON has the wrong shape: %s", what);
  return false;
}

// Absent and null read as missing; any other member must be of the expected type.
const Json::Value* MemberOf(const Json::Value& object, const char* name) {
  const Json::Value* member = object.find(name, name + std::strlen(name));
  return member != nullptr && !member->isNull() ? member : nullptr;
}

bool ReadText(const Json::Value& object, const char* name, AString& out) {
  const Json::Value* member = MemberOf(object, name);
  out.release();
  if (member == nullptr) return true;
  const char* begin = nullptr;
  const char* end = nullptr;
  if (!member->isString() || !member->getString(&begin, &end)) return false;
  out.assign(begin, static_cast<int>(end - begin));
  return true;
}

// A byte count: an integer from 0 to 2^64 - 1, or a real in that range with its fraction cut.
// Negative, non-finite and larger values are refused rather than converted.
bool ReadSize(const Json::Value& object, unsigned long long& out) {
  const Json::Value* member = MemberOf(object, "Size");
  out = 0;
  if (member == nullptr) return true;
  if (member->isUInt64()) {
    out = member->asUInt64();
    return true;
  }
  if (member->type() != Json::realValue) return false;
  const double value = member->asDouble();
  if (!(value >= 0.0 && value < 18446744073709551616.0)) return false;
  out = static_cast<unsigned long long>(value);
  return true;
}

bool ReadFileEntry(const Json::Value& entry, FileEntry& file) {
  return entry.isObject() && ReadText(entry, "Version", file.version) &&
         ReadText(entry, "Path", file.path) && ReadText(entry, "Md5", file.md5) &&
         ReadSize(entry, file.size);
}

Auto<tNiceData> NewFileData(const FileEntry& file) {
  NiceData* data = new NiceData();
  Auto<tNiceData> held(data);
  if (data == nullptr) return held;
  data->setString("Version", file.version);
  data->setString("Path", file.path);
  data->setString("Md5", file.md5);
  data->setUInt64("Size", file.size);
  return held;
}

AString DumpOf(const Auto<tNiceData>& data) { return data.valid() ? data->dump(0, 0) : AString(); }

// All bytes of the stream from its start, whatever its position. A file has no address: its
// bytes are read into memory first.
bool ParseVersionList(const Auto<DataStream>& stream, pb::VersionInfoList& list) {
  if (!stream.valid()) return false;
  const int size = stream->dataSize();
  try {
    if (size <= 0) return list.ParseFromArray(nullptr, 0);
    if (const char* data = stream->data()) return list.ParseFromArray(data, size);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    const int pos = stream->tell();
    const bool read = stream->seek(0) && stream->_read(bytes.data(), size);
    stream->seek(pos);
    return read && list.ParseFromString(bytes);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

bool tNiceData::FullJSONStand(const AString& text) {
  Json::Value root;
  if (!ParseJson(text, root)) return true;
  static const char* const kFunction = "tNiceData::FullJSONStand";
  if (!root.isObject()) return RefuseShape(kFunction, "the top level is no object");
  AString version;
  if (!ReadText(root, "Version", version)) return RefuseShape(kFunction, "\"Version\" is no text");
  ArrayNiceData* files = new ArrayNiceData();
  const Auto<tNiceData> held(files);
  if (files == nullptr || !files->_fillFiles(root)) return false;
  setString("Version", version);
  return set("Datas", held);
}

bool ArrayNiceData::FullJSONStand(const AString& text) {
  clear(true);
  Json::Value root;
  if (!ParseJson(text, root)) return false;
  if (!root.isObject())
    return RefuseShape("ArrayNiceData::FullJSONStand", "the top level is no object");
  return _fillFiles(root);
}

// Every entry is checked before the first is stored, so a refused list changes nothing.
bool ArrayNiceData::_fillFiles(const Json::Value& root) {
  static const char* const kFunction = "ArrayNiceData::FullJSONStand";
  const Json::Value* datas = MemberOf(root, "Datas");
  if (datas == nullptr) return true;
  if (!datas->isArray()) return RefuseShape(kFunction, "\"Datas\" is no array");
  std::vector<FileEntry> entries(datas->size());
  for (Json::ArrayIndex i = 0; i < datas->size(); ++i) {
    if (!ReadFileEntry((*datas)[i], entries[i]))
      return RefuseShape(kFunction, "a file entry is no object of texts and a size");
  }
  const std::size_t reachable = std::min<std::size_t>(entries.size(), kMaxIndex + 1u);
  if (reachable > 0) _reach(static_cast<unsigned int>(reachable - 1));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Auto<tNiceData> file = NewFileData(entries[i]);
    if (!_storeNested(static_cast<unsigned int>(i), file)) {
      ErrorLine(kSource, __LINE__, kFunction, "FullJSONStand to NiceData AData set error > %s%s",
                DumpOf(file).c_str(), "");
    }
  }
  return true;
}

bool tNiceData::FullProtobuf(Auto<DataStream> stream, const std::atomic<bool>* stop) {
  static const char* const kFunction = "tNiceData::FullProtobuf";
  pb::VersionInfoList list;
  if (!ParseVersionList(stream, list)) {
    ErrorLine(kSource, __LINE__, kFunction, "protobuf解析失败");
    return false;
  }
  setString("Version", list.version().c_str());
  // The message is parsed once and handed to the array, which would otherwise parse it again.
  ArrayNiceData* files = new ArrayNiceData();
  const Auto<tNiceData> held(files);
  if (files == nullptr || !files->_fillFiles(list, stop)) {
    ErrorLine(kSource, __LINE__, kFunction, "protobuf arr解析失败");
    return false;
  }
  return set("Datas", held);
}

bool ArrayNiceData::FullProtobuf(Auto<DataStream> stream, const std::atomic<bool>* stop) {
  pb::VersionInfoList list;
  if (!ParseVersionList(stream, list)) {
    ErrorLine(kSource, __LINE__, "ArrayNiceData::FullProtobuf", "protobuf解析失败");
    return false;
  }
  return _fillFiles(list, stop);
}

// The array grows once to the list's length; a stopped fill gives back the cells it did not
// reach.
bool ArrayNiceData::_fillFiles(const pb::VersionInfoList& list, const std::atomic<bool>* stop) {
  const unsigned int before = mArray.size();
  const int n = list.verlist_size();
  const int reachable = std::min(n, kMaxIndex + 1);
  if (reachable > 0) _reach(static_cast<unsigned int>(reachable - 1));
  for (int i = 0; i < n; ++i) {
    if (stop != nullptr && stop->load()) {
      if (mArray.size() > before) mArray.resize(std::max(before, static_cast<unsigned int>(i)));
      return false;
    }
    const pb::VersionInfo& entry = list.verlist(i);
    FileEntry file{entry.version().c_str(), entry.path().c_str(), entry.md5().c_str(),
                   entry.size()};
    const Auto<tNiceData> data = NewFileData(file);
    if (!_storeNested(static_cast<unsigned int>(i), data)) {
      ErrorLine(kSource, __LINE__, "ArrayNiceData::FullProtobuf",
                "FullProtobuf to NiceData AData set error > %s%s", DumpOf(data).c_str(), "");
    }
  }
  return true;
}
