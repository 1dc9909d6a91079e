#include "Tabrix/table/TableManager.h"

#include "Tabrix/table/ConfigTable.h"
#include "Tabrix/core/FileDataStream.h"

// Registered tables let go of their records first; a table goes when its last handle goes.
DataTableManager::~DataTableManager() {
  for (auto it = mTables.begin(); it.have(); it.next()) {
    const Auto<tBaseTable>& table = it.get();
    if (table.valid()) table->ClearAll();
  }
  mTables.clear(true);
}

Auto<DataStream> DataTableManager::OpenFile(const char* path) {
  auto* file = new FileDataStream();
  Auto<DataStream> stream = file;
  if (!file->open(path, 0) || file->size64() == 0) return Auto<DataStream>();
  return stream;
}

Auto<tBaseTable> DataTableManager::CreateTable(const char* name, const char* type) {
  if (type == nullptr) return Auto<tBaseTable>();
  Auto<tBaseTable> table = NewTable(type);
  mTables.insert(AString(name), table);
  return table;
}

Auto<tBaseTable> DataTableManager::NewTable(const char* type) { return NewSkipTable(false); }

Auto<tBaseTable> ConfigManager::NewTable(const char* type) { return new ConfigTable(); }

TableManager*& TableManager::_instance() {
  static TableManager* instance = nullptr;
  return instance;
}

TableManager* TableManager::Instance() {
  if (_instance() == nullptr) new TableManager();
  return _instance();
}

TableManager::TableManager() { _instance() = this; }

TableManager::~TableManager() { _instance() = nullptr; }
