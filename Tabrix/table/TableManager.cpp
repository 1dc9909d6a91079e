/*
 * Keeps tables by name for each manager and makes the one process-wide TableManager.
 * DataTableManager holds each table as a handle under its name, and each manager's NewTable
 * decides which kind of table it makes: a skip table here, a ConfigTable for ConfigManager.
 * TableManager::Instance makes the manager under a lock on first use. The constructor publishes
 * the manager into an atomic slot, and the destructor empties that slot only while it still holds
 * this object.
 */
#include "Tabrix/table/TableManager.h"

#include <mutex>

#include "Tabrix/core/FileDataStream.h"
#include "Tabrix/core/NeverDestroyed.h"
#include "Tabrix/table/ConfigTable.h"

// Registered tables let go of their records first; a table goes when its last handle goes.
DataTableManager::~DataTableManager() {
  // Every registered table's records are cleared before the map drops its handles, so a table
  // still held elsewhere outlives the manager empty.
  for (auto it = mTables.begin(); it.have(); it.next()) {
    const Auto<tBaseTable>& table = it.get();
    if (table.valid()) table->ClearAll();
  }
  mTables.clear(true);
}

Auto<DataStream> DataTableManager::OpenFile(const char* path) {
  auto* file = new FileDataStream();
  Auto<DataStream> stream = file;
  // The handle owns the file before open is tried, so a failed open and a zero-length file both
  // end with an empty handle.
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

std::atomic<TableManager*>& TableManager::_instance() {
  static std::atomic<TableManager*> instance{nullptr};
  return instance;
}

TableManager* TableManager::Instance() {
  if (TableManager* made = _instance().load(std::memory_order_acquire)) return made;
  // Two first calls on two threads make one manager.
  static NeverDestroyed<std::mutex> lock;
  std::lock_guard<std::mutex> guard(lock.get());
  // Checked again under the lock, because another thread may have made the manager since the first
  // load; the constructor publishes itself, so the new expression's result is not kept.
  if (_instance().load(std::memory_order_acquire) == nullptr) new TableManager();
  return _instance().load(std::memory_order_acquire);
}

TableManager::TableManager() { _instance().store(this, std::memory_order_release); }

TableManager::~TableManager() {
  TableManager* self = this;
  // Empties the slot only if it still points to this object, so destroying a later manager leaves
  // the published one in place.
  _instance().compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}
