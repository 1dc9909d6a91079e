#include "Tabrix/table/CSVTableLoader.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "Tabrix/core/DataBuffer.h"
#include "Tabrix/core/DataStream.h"
#include "Tabrix/core/Log.h"
#include "Tabrix/model/FieldInfo.h"
#include "Tabrix/table/BaseRecord.h"
#include "Tabrix/table/BaseTable.h"
#include "Tabrix/table/RecordIndex.h"

namespace {

constexpr const char* kSource = "Tabrix/CSVTableLoader";
constexpr const char* kCsvLoad = "CSVTableLoader::LoadFromData";
constexpr const char* kTxtLoad = "TxtTableLoader::LoadFromData";

// One text form: its separator and the function its messages name.
struct TextForm {
  const char* separator;
  const char* loadFunction;
};
constexpr TextForm kCsv{",", kCsvLoad};
constexpr TextForm kTxt{"\t", kTxtLoad};

bool IsAscii(const char* text) {
  for (; *text != '\0'; ++text)
    if (static_cast<unsigned char>(*text) >= 0x80) return false;
  return true;
}

// ASCII reads the same in both code pages, so most cells need no conversion.
void SetCell(BaseRecord* record, int col, const AString& cell, bool toUtf8) {
  if (!toUtf8 || IsAscii(cell.c_str())) {
    record->set(col, cell.c_str());
    return;
  }
  record->set(col, AString::getUTF8(cell.c_str()).c_str());
}

// The column map of one load: the schema column each text column fills, -1 for one ignored.
// Its size is the number of text columns a row is split into.
using ColumnMap = Array<int>;

enum class Header { kEmptyTable, kFailed, kReady };

// Cuts "STRING {32}" into the type name and the parameter between the braces; a cell without
// a blank is the type name whole.
void CutTypeCell(const AString& cell, AString& typeName, AString& param) {
  AString rest(cell);
  typeName = rest.SplitLeft(" ");
  if (typeName.empty() && std::strchr(cell.c_str(), ' ') == nullptr) {
    typeName = cell;
    param = AString();
    return;
  }
  param = rest.SplitBlock('{', '}', false);
}

// Builds the schema from the two header lines. The first column of a name wins; an unknown
// type drops that column and every later one.
Header BuildSchema(tBaseTable* table, const Array<AString>& types, const Array<AString>& names,
                   const char* function, ColumnMap& map) {
  Auto<FieldIndex> schema = table->GetField();
  const unsigned int n = types.size();
  map.clear(false);
  int made = 0;
  for (unsigned int i = 0; i < n; ++i) {
    map.push_back(-1);
    const AString& name = names[i];
    if (name.empty() || schema->existField(name.c_str())) continue;
    AString typeName, param;
    CutTypeCell(types[i], typeName, param);
    map[i] = made;
    if (table->SetField(name.c_str(), typeName.c_str(), made) == nullptr) {
      ErrorLine(kSource, __LINE__, function,
                "[%s]读取CSV表格失败, type[%s], Name [%s]字段信息创建错误, 当前丢弃后面所有的列",
                table->GetTableName(), typeName.c_str(), name.c_str());
      map.resize(i);
      break;
    }
    ++made;
    schema->getFieldInfo(name.c_str())->setTypeParam(param);
  }
  schema->_updateInfo();
  if (made == 0) {
    ErrorLine(kSource, __LINE__, function, "表格字段数量为0");
    return Header::kFailed;
  }
  return Header::kReady;
}

// Resets the table and reads the type and name lines into a new schema.
Header ReadHeader(tBaseTable* table, DataStream* stream, const TextForm& form, ColumnMap& map) {
  const char* function = form.loadFunction;
  table->ResetField();
  AString typeLine, nameLine;
  if (!stream->readLine(typeLine)) {
    WarnLine(kSource, __LINE__, function, "类型行为空, 空表 [%s]", table->GetTableName());
    return Header::kEmptyTable;
  }
  if (!stream->readLine(nameLine)) {
    WarnLine(kSource, __LINE__, function, "名称行为空, 空表 [%s]", table->GetTableName());
    return Header::kEmptyTable;
  }
  Array<AString> types, names;
  if (AString::Split(typeLine.c_str(), types, form.separator) < 1) {
    WarnLine(kSource, __LINE__, function, "表格字段数量为0 [%s]", table->GetTableName());
    return Header::kEmptyTable;
  }
  if (AString::Split(nameLine.c_str(), names, form.separator) != static_cast<int>(types.size())) {
    ErrorLine(kSource, __LINE__, function, "名称列数与类型列数量不相符 [%s]",
              table->GetTableName());
    return Header::kFailed;
  }
  return BuildSchema(table, types, names, function, map);
}

// The text column that fills the key column; the first one unless that one was ignored.
unsigned int KeyTextColumn(const ColumnMap& map) {
  for (unsigned int i = 0; i < map.size(); ++i)
    if (map[i] == 0) return i;
  return 0;
}

// A later row of the same key replaces the earlier one whole. The key keeps its bytes.
void FillRow(tBaseTable* table, const Array<AString>& cells, const ColumnMap& map,
             unsigned int keyText, bool toUtf8, const char* function) {
  const AString& key = cells[keyText];
  if (key.empty()) return;
  if (table->GetRecord(key.c_str()).valid())
    ErrorLine(kSource, __LINE__, function, "读取CSV表格 >[%s], 存在重复的键值 >[%s], 当前覆盖处理",
              table->GetTableName(), key.c_str());
  Auto<BaseRecord> record = table->CreateRecord(key.c_str(), true);
  if (!record.valid()) return;
  BaseRecord* target = record.getPtr();
  for (unsigned int j = 0; j < map.size(); ++j) {
    if (j == keyText || map[j] < 0) continue;
    SetCell(target, map[j], cells[j], toUtf8);
  }
}

// Rows of comma-separated text end at the end of the text or at the first line that does not
// split; a vector of cells is reused for every line.
void ReadCsvRows(tBaseTable* table, DataStream* stream, const ColumnMap& map, bool toUtf8) {
  const unsigned int keyText = KeyTextColumn(map);
  Array<AString> cells;
  cells.resize(map.size());
  while (fgetcsvline(cells, stream)) FillRow(table, cells, map, keyText, toUtf8, kCsvLoad);
}

// Rows of tab-separated text end at the end of the text or at a line with too few cells.
void ReadTxtRows(tBaseTable* table, DataStream* stream, const ColumnMap& map) {
  const int n = static_cast<int>(map.size());
  const unsigned int keyText = KeyTextColumn(map);
  Array<AString> cells;
  while (stream->lastDataSize() > 0) {
    AString line;
    if (!stream->readLine(line)) break;
    const int pieces = AString::Split(line.c_str(), cells, "\t", n);
    if (pieces < n - 1) {
      ErrorLine(kSource, __LINE__, kTxtLoad, "[%s] Txt table split error >%s",
                table->GetTableName(), line.c_str());
      break;
    }
    if (pieces == n - 1) cells.push_back(AString());
    FillRow(table, cells, map, keyText, true, kTxtLoad);
  }
}

// A load resets the table; a header that leaves it empty still answers true, and a line that
// ends the rows early is no failure of the load.
template <class ReadRows>
bool LoadText(tBaseTable* table, DataStream* stream, const TextForm& form, ReadRows readRows) {
  if (table == nullptr || stream == nullptr) return false;
  ColumnMap map;
  const Header header = ReadHeader(table, stream, form, map);
  if (header != Header::kReady) return header == Header::kEmptyTable;
  readRows(map);
  return true;
}

// The record order of a save: the named index's, or the main index's.
bool SaveOrder(tBaseTable* table, const char* indexName, const char* function, Auto<RecordIt>& it) {
  if (indexName == nullptr) {
    it = table->GetRecordIt();
    return true;
  }
  Auto<RecordIndex> index = table->GetIndex(indexName);
  if (!index.valid()) {
    ErrorLine(kSource, __LINE__, function, "不存在索引[%s]", indexName);
    return false;
  }
  it = index->GetRecordIt();
  return true;
}

// Every write is checked: a full disk must fail the save, not give a cut table.
bool WriteHeader(DataStream* stream, FieldIndex* schema, const char* separator) {
  const int count = schema != nullptr ? schema->getCount() : 0;
  for (int c = 0; c < count; ++c) {
    tFieldInfo* info = schema->getFieldInfoByCol(c);
    if (c > 0 && !stream->writeText(separator)) return false;
    if (info == nullptr) continue;
    if (!stream->writeText(info->getTypeString()) || !stream->writeText(" {") ||
        !stream->writeText(info->getTypeParam().c_str()) || !stream->writeText("}"))
      return false;
  }
  if (!stream->writeText("\r\n")) return false;
  for (int c = 0; c < count; ++c) {
    tFieldInfo* info = schema->getFieldInfoByCol(c);
    if (c > 0 && !stream->writeText(separator)) return false;
    if (info != nullptr && !stream->writeText(info->getName().c_str())) return false;
  }
  return stream->writeText("\r\n");
}

AString AnsiOf(const char* utf8) { return IsAscii(utf8) ? AString(utf8) : AString::getANSI(utf8); }

// Writes one record; CSV quotes a cell holding a comma and traces every cell on stdout.
bool WriteRow(DataStream* stream, const Auto<BaseRecord>& record, FieldIndex* schema,
              const char* separator, bool csv) {
  const int count = schema->getCount();
  for (int k = 0; k < count; ++k) {
    if (k > 0 && !stream->writeText(separator)) return false;
    Data value = record[k];
    AString cell = AnsiOf(value.string().c_str());
    if (!csv) {
      if (!stream->writeText(cell.c_str())) return false;
      continue;
    }
    tFieldInfo* info = schema->getFieldInfoByCol(k);
    std::printf("CSV: %s : %s\r\n", info != nullptr ? info->getName().c_str() : "", cell.c_str());
    const bool quoted = std::strchr(cell.c_str(), ',') != nullptr;
    if (quoted && !stream->write<unsigned char>('"')) return false;
    if (!stream->writeText(cell.c_str())) return false;
    if (quoted && !stream->write<unsigned char>('"')) return false;
  }
  return stream->writeText("\r\n");
}

// Both writers: the header lines, then the records in the chosen order. A table without main
// index gives no iterator: CSV answers false there, TXT true.
bool SaveText(tBaseTable* table, DataStream* stream, const char* indexName, bool csv) {
  const char* function = csv ? "CSVTableLoader::SaveTable" : "TxtTableLoader::SaveTable";
  const char* separator = csv ? kCsv.separator : kTxt.separator;
  if (table == nullptr || stream == nullptr) return false;
  Auto<RecordIt> it;
  if (!SaveOrder(table, indexName, function, it)) return false;
  Auto<FieldIndex> schema = table->GetField();
  FieldIndex* fields = schema.getPtr();
  bool written = WriteHeader(stream, fields, separator);
  for (; written && it.valid() && it->Have(); it->Next()) {
    Auto<BaseRecord> record = it->Record();
    if (record.valid() && fields != nullptr)
      written = WriteRow(stream, record, fields, separator, csv);
  }
  if (!written) {
    ErrorLine(kSource, __LINE__, function, "Write data fail [%s]", table->GetTableName());
    return false;
  }
  return it.valid() || !csv;
}

}  // namespace

bool CSVTableLoader::LoadFromData(tBaseTable* table, DataStream* stream, bool toUtf8) {
  return LoadText(table, stream, kCsv,
                  [&](const ColumnMap& map) { ReadCsvRows(table, stream, map, toUtf8); });
}

bool CSVTableLoader::SaveTable(tBaseTable* table, DataStream* stream, const char* indexName) {
  return SaveText(table, stream, indexName, true);
}

bool TxtTableLoader::LoadFromData(tBaseTable* table, DataStream* stream) {
  return LoadText(table, stream, kTxt,
                  [&](const ColumnMap& map) { ReadTxtRows(table, stream, map); });
}

bool TxtTableLoader::SaveTable(tBaseTable* table, DataStream* stream, const char* indexName) {
  return SaveText(table, stream, indexName, false);
}

bool fgetcsvline(Array<AString>& cells, DataStream* stream) {
  if (stream == nullptr || stream->lastDataSize() <= 0) return false;
  AString line;
  if (!stream->readLine(line)) return false;
  if (splitcsvline(line, cells)) return true;
  if (!line.empty())
    ErrorLine(kSource, __LINE__, "fgetcsvline", "CSV 行字符分离失败>%s", line.c_str());
  return false;
}

bool splitcsvline(const AString& line, Array<AString>& cells) {
  const unsigned int n = cells.size();
  const char* p = line.c_str();
  const char* end = p + std::strlen(p);
  for (unsigned int k = 0; k < n; ++k) {
    const bool last = k + 1 == n;
    if (p >= end) {
      if (!last) return false;
      cells[k] = AString();
      return true;
    }
    if (*p == '"') {
      const char* close = std::strchr(p + 1, '"');
      if (close == nullptr) return false;
      cells[k].assign(p + 1, static_cast<int>(close - p - 1));
      if (last) return true;
      if (close[1] != ',') return false;
      p = close + 2;
      continue;
    }
    const char* comma = std::strchr(p, ',');
    if (comma == nullptr) {
      if (!last) return false;
      cells[k] = p;
      return true;
    }
    cells[k].assign(p, static_cast<int>(comma - p));
    p = comma + 1;
  }
  return true;
}

Auto<tBaseTable> LoadCsvTable(const void* bytes, size_t size) {
  if (bytes == nullptr || size > static_cast<size_t>(INT_MAX)) return nullptr;
  Auto<tBaseTable> table = NewSkipTable(false);
  CSVTableLoader loader;
  // The buffer only reads here.
  TempDataBuffer buffer(const_cast<void*>(bytes), static_cast<int>(size));
  if (!table->LoadData(&loader, &buffer)) return nullptr;
  return table;
}
