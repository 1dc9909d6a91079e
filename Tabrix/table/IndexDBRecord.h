#pragma once
// The record every table makes: it reaches schema and table through the table's shared
// TablePtr, takes its block from the schema, and keeps one change bit per column after the
// values, from which it writes and applies update images of the changed values.
#include "Tabrix/table/BaseRecord.h"

class TablePtr;

class IndexDBRecord : public BaseRecord {
 public:
  explicit IndexDBRecord(Auto<tBaseTable> table);
  // Bound to a table's handle without counting the table itself.
  explicit IndexDBRecord(const Auto<TablePtr>& tablePtr);
  ~IndexDBRecord() override;

  // Text and 64-bit writes that change a value flag the column and tell the table, which
  // re-files the record when the column is its key; equal values write nothing.
  using BaseRecord::set;
  bool set(int col, const void* value, const std::type_info& type) override;
  bool set(int col, const AString& value) override;
  bool set(int col, const char* value) override;
  bool set(int col, float value) override;
  bool set(int col, long long value) override;

  // The base release, then every change bit clear.
  void InitData() override;
  Auto<FieldIndex> GetField() const override;

  // Update image: i32 schema code, has-update byte, then the change bits and the changed
  // values.
  bool saveUpdateData(DataStream* stream) override;
  bool updateFromData(DataStream* stream) override;
  bool NeedUpdate() override;

  bool IsInTable() const override { return mInTable != 0; }
  void SetInTable(unsigned char inTable) override { mInTable = inTable; }
  // Sets or clears every change bit, also through the records of the sub-tables.
  void SetAllChanged(bool on) override;
  using BaseRecord::NotifyChanged;
  bool NotifyChanged(int col) override;
  // Only columns whose schema update bit is set count as changed.
  bool HadChanged(int col) const override;
  void SetCheckSubTable() override;
  tBaseTable* CreateSubTable(int col) override;
  tBaseTable* GetSubTable(int col) override;
  // Null once the table has let go of the link.
  tBaseTable* GetTable() const override;

  // The base allotment with room for the change bits (the argument is not used).
  void _alloctData(int extra) override;
  void _freeData() override;
  void* _allotData(unsigned int size) override;

  // The change bits, after the values; null without schema or block.
  virtual unsigned char* GetUpdateData() const;
  // (column count + 7) / 8.
  virtual int GetUpdateDataLength() const;
  virtual bool NotifyChanged(int col, bool on);
  // Flags the table columns whose sub-table changed.
  virtual void CheckSubTableChanged();
  // Change hook for subclasses.
  virtual void OnChanged(bool changed) {}
  virtual void SetTablePtr(Auto<TablePtr> tablePtr);

 protected:
  // The text setters: old text kept for the table's notice.
  template <class Text>
  bool _setText(int col, const Text& value);
  // The column's change bit, without looking at the schema's update bits.
  bool _changeBit(int col) const;
  // Calls f(col) for each TABLE or DB_TABLE column.
  template <class F>
  void _forTableColumns(F f);

  Auto<TablePtr> mTablePtr;
  unsigned char mCheckSubTable = 0;
  unsigned char mInTable = 0;
};

TABRIX_TYPE_NAME(IndexDBRecord, "class IndexDBRecord");
