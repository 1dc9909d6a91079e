// The JSON text of nice data: the writer, the library's own small reader that reads it back
// (quirks included: no escapes, numbers told apart by their length) and the quoted pairs.
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Tabrix/core/Data.h"
#include "Tabrix/core/Log.h"
#include "Tabrix/model/FieldInfo.h"
#include "Tabrix/model/FieldTypeRegistry.h"
#include "Tabrix/model/RestoreDepth.h"
#include "Tabrix/nicedata/NiceData.h"

namespace {

constexpr const char* kSource = "Tabrix/NiceDataJson";
// Objects and arrays nested deeper are refused: each level is a recursion of the reader. The
// binary readers' bound, so whatever is read from text can be saved and read back.
constexpr int kMaxDepth = RestoreDepth::kMaxDepth;
// A value text of at most this many characters, colon included, is read as an int.
constexpr std::size_t kIntTextLength = 9;

AString TextOf(std::string_view view) {
  AString text;
  text.assign(view.data(), static_cast<int>(view.size()));
  return text;
}

// Cuts the first block from an open character to its matching close character off the front
// of rest; rest keeps what follows the block. Unchanged when there is no such block.
bool CutBlock(std::string_view& rest, char open, char close, bool keepDelimiters,
              std::string_view& block) {
  const std::size_t start = rest.find(open);
  if (start == std::string_view::npos) return false;
  int depth = 0;
  for (std::size_t p = start + 1; p < rest.size(); ++p) {
    if (rest[p] == close && depth == 0) {
      block = keepDelimiters ? rest.substr(start, p - start + 1)
                             : rest.substr(start + 1, p - start - 1);
      rest.remove_prefix(p + 1);
      return true;
    } else if (rest[p] == open) {
      ++depth;
    } else if (rest[p] == close) {
      --depth;
    }
  }
  return false;
}

// The text between the next two double quotes; rest keeps what follows the closing one.
bool NextQuoted(std::string_view& rest, std::string_view& quoted) {
  const std::size_t open = rest.find('"');
  if (open == std::string_view::npos) return false;
  const std::size_t close = rest.find('"', open + 1);
  if (close == std::string_view::npos) return false;
  quoted = rest.substr(open + 1, close - open - 1);
  rest.remove_prefix(close + 1);
  return true;
}

void DropThroughComma(std::string_view& rest) {
  const std::size_t comma = rest.find(',');
  if (comma != std::string_view::npos) rest.remove_prefix(comma + 1);
}

// Out-of-range values become infinities instead of an undefined conversion.
float ToFloat(const std::string& text) {
  const double value = std::strtod(text.c_str(), nullptr);
  if (std::isfinite(value) && std::fabs(value) > FLT_MAX) return std::copysign(INFINITY, value);
  return static_cast<float>(value);
}

// Signed texts keep their bits; unsigned ones are read whole, so the UINT64 values at or above
// 2^63 that the writer gives come back.
unsigned long long ToUInt64(const std::string& text) {
  const char* p = text.c_str();
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  if (*p == '-') return static_cast<unsigned long long>(std::strtoll(p, nullptr, 10));
  return std::strtoull(p, nullptr, 10);
}

void AppendObjectValue(std::string& json, const AData& cell) {
  switch (cell.getType()) {
    case FIELD_INT:
    case FIELD_FLOAT:
    case FIELD_SHORT:
    case FIELD_UINT64:
      json += Data(cell).string().c_str();
      return;
    case FIELD_NICEDATA: {
      Auto<tNiceData> nested;
      json += cell.get(nested) && nested.valid() ? nested->ToJSON().c_str() : "{}";
      return;
    }
    default:
      json += '"';
      json += Data(cell).string().c_str();
      json += '"';
  }
}

}  // namespace

AString NiceData::ToJSON() {
  std::string json = "{";
  bool first = true;
  for (Cells::iterator it = mHash.begin(); it.have(); it.next()) {
    const AData& cell = it.get();
    if (cell.getType() == 0) continue;
    if (!first) json += ',';
    first = false;
    json += '"';
    json += it.key().c_str();
    json += "\":";
    AppendObjectValue(json, cell);
  }
  json += '}';
  return AString(json.c_str());
}

AString ArrayNiceData::ToJSON() {
  std::string json = "[";
  for (unsigned int i = 0; i < mArray.size(); ++i) {
    if (i > 0) json += ',';
    json += Data(mArray[i]).string().c_str();
  }
  json += ']';
  return AString(json.c_str());
}

AString IDNiceData::ToJSON() {
  ErrorLine(kSource, __LINE__, "IDNiceData::ToJSON",
            "IDNiceData not can to json, because unkwon key string");
  return AString("ERROR IDNiceData:  not can to json, because unkwon key string");
}

bool NiceData::FullJSON(const AString& text) { return _readObject(text.c_str(), 0); }

bool IDNiceData::FullJSON(const AString& text) { return _readObject(text.c_str(), 0); }

bool ArrayNiceData::FullJSON(const AString& text) { return _readArray(text.c_str(), 0); }

bool tNiceData::_readObject(std::string_view text, int depth) {
  clear(false);
  if (text == "{}") return true;
  std::string_view body;
  if (depth > kMaxDepth || !CutBlock(text, '{', '}', false, body) || body.empty()) return false;
  while (!body.empty()) {
    std::string_view quoted;
    if (!NextQuoted(body, quoted) || quoted.empty()) return false;
    if (body.empty() || body[0] != ':') return false;
    const AString key = TextOf(quoted);
    const char first = body.size() > 1 ? body[1] : '\0';
    if (first == '[') {
      std::string_view block;
      CutBlock(body, '[', ']', false, block);
      ArrayNiceData* array = new ArrayNiceData();
      const Auto<tNiceData> held(array);
      if (array == nullptr) return false;
      array->_readArray(block, depth + 1);
      if (!set(key.c_str(), held)) return false;
      DropThroughComma(body);
    } else if (first == '{') {
      std::string_view block;
      CutBlock(body, '{', '}', true, block);
      NiceData* object = new NiceData();
      const Auto<tNiceData> held(object);
      if (object == nullptr || !object->_readObject(block, depth + 1)) return false;
      if (!set(key.c_str(), held)) return false;
      DropThroughComma(body);
    } else {
      const std::size_t comma = body.find(',');
      const std::string_view value = body.substr(0, comma);
      body = comma == std::string_view::npos ? std::string_view() : body.substr(comma + 1);
      if (value.empty()) return false;
      const std::string_view after = value.substr(1);
      if (!after.empty() && after[0] == '"') {
        const std::size_t close = after.find('"', 1);
        set(key.c_str(),
            close == std::string_view::npos ? "" : TextOf(after.substr(1, close - 1)).c_str());
      } else if (value.find('.') != std::string_view::npos) {
        set(key.c_str(), ToFloat(std::string(after)));
      } else if (value.size() <= kIntTextLength) {
        set(key.c_str(), TextToInt(std::string(after).c_str()));
      } else {
        set(key.c_str(), ToUInt64(std::string(after)));
      }
    }
  }
  return true;
}

bool ArrayNiceData::_readArray(std::string_view text, int depth) {
  clear(true);
  if (text.empty() || text[0] != '{') {
    Array<AString> pieces;
    AString::Split(TextOf(text).c_str(), pieces, ",", kMaxSavedCount);
    if (pieces.size() > 0 && !_reach(pieces.size() - 1)) return true;
    for (unsigned int i = 0; i < pieces.size(); ++i) mArray[i] = pieces[i];
    return true;
  }
  unsigned int n = 0;
  do {
    std::string_view block;
    if (!CutBlock(text, '{', '}', true, block)) {
      WarnLine(kSource, __LINE__, "ArrayNiceData::FullJSON", "Empty array %s",
               std::string(text).c_str());
      break;
    }
    NiceData* object = new NiceData();
    const Auto<tNiceData> held(object);
    const std::string blockText(block);
    if (object == nullptr || !object->_readObject(block, depth + 1)) {
      ErrorLine(kSource, __LINE__, "ArrayNiceData::FullJSON", "FullJSON to NiceData error > %s",
                blockText.c_str());
    }
    if (!_storeNested(n++, held)) {
      ErrorLine(kSource, __LINE__, "ArrayNiceData::FullJSON",
                "FullJSON to NiceData AData set error > %s%s",
                object != nullptr ? object->dump(0, 0).c_str() : "", blockText.c_str());
    }
    if (!text.empty() && text[0] == ',') text.remove_prefix(1);
  } while (!text.empty() && text[0] == '{');
  return true;
}

bool tNiceData::FullFromString(const AString& text) {
  std::string_view rest(text.c_str());
  for (;;) {
    std::string_view key;
    std::string_view value;
    if (!NextQuoted(rest, key) || key.empty()) return true;
    if (!NextQuoted(rest, value) || value.empty()) return false;
    set(TextOf(key).c_str(), TextOf(value).c_str());
  }
}
