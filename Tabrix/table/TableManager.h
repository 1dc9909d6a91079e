#pragma once
// Table managers keep tables by name and make new ones of their own kind: DataTableManager
// plain skip tables, ConfigManager configuration tables. TableManager is the process-wide one
// and owns the text/id key table.
#include <atomic>

#include "Tabrix/core/Auto.h"
#include "Tabrix/core/AutoString.h"
#include "Tabrix/core/EasyHash.h"
#include "Tabrix/table/BaseTable.h"
#include "Tabrix/table/StringKeyIndex.h"

class DataStream;

// Keeps tables by name and makes plain skip tables.
class DataTableManager {
 public:
  DataTableManager() = default;
  virtual ~DataTableManager();
  DataTableManager(const DataTableManager&) = delete;
  DataTableManager& operator=(const DataTableManager&) = delete;

  // A file opened for reading; empty when it does not open or is empty.
  virtual Auto<DataStream> OpenFile(const char* path);
  // Registers a new table under the name, in place of one registered before; a null type
  // makes nothing.
  virtual Auto<tBaseTable> CreateTable(const char* name, const char* type);
  // The type is not looked at.
  virtual Auto<tBaseTable> NewTable(const char* type);

 protected:
  EasyHash<AString, Auto<tBaseTable>> mTables;
};

// Makes configuration tables.
class ConfigManager : public DataTableManager {
 public:
  Auto<tBaseTable> NewTable(const char* type) override;
};

// The process-wide manager; the library reaches it for its text/id key table.
class TableManager : public ConfigManager {
 public:
  // Made on first use and kept for the rest of the process.
  static TableManager* Instance();

  TableManager();
  ~TableManager() override;

  StringKeyIndex& GetKeyIndex() { return mKeyIndex; }

 private:
  static std::atomic<TableManager*>& _instance();

  AString mText;
  StringKeyIndex mKeyIndex;
};
