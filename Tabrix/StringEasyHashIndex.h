#pragma once
// StringEasyHashIndex: the index of text-keyed tables, the library's chained hash from text
// keys to records. One record per key: filing a present key replaces its record.
#include "Tabrix/KeyedIndex.h"

class StringEasyHashIndex : public KeyedRecordIndex<StringEasyHashIndex, AString> {
 public:
  using Hash = RecordHash<AString>;
  using KeyedRecordIndex::RemoveRecord;

  ~StringEasyHashIndex() override;

  bool InsertRecord(Auto<BaseRecord> record) override;
  bool RemoveRecord(Auto<BaseRecord> record) override;
  // Only when the key's entry holds this very record.
  Auto<RecordIt> GetRecordIt(Auto<BaseRecord> record) override;
  Auto<RecordIt> GetRecordIt() override;
  // The last entry of the last occupied bucket; at the end when empty.
  Auto<RecordIt> GetLastRecordIt() override;
  long long GetCount() override { return static_cast<long long>(mHash.size()); }
  bool IsStringHashIndex() override { return true; }
  Auto<BaseRecord> GetLastRecord() override;
  // Not offered by this kind: a warning and an empty handle.
  Auto<BaseRecord> GetRandRecord() override;
  void ClearAll(tBaseTable* owner) override;

  // Removes the entry whose key is the number's decimal text.
  virtual bool RemoveRecord(int key);

 protected:
  Auto<BaseRecord> _find(const AString& key) override;
  bool _has(const AString& key) override { return mHash.find(key) != nullptr; }
  bool _remove(const AString& key) override { return mHash.remove(key); }

 private:
  Auto<RecordIt> _iteratorAt(const Hash::iterator& pos);

  Hash mHash;
};
TABRIX_TYPE_NAME(StringEasyHashIndex, "class StringEasyHashIndex");

class StringEasyHashRecordIt
    : public EasyHashRecordIt<StringEasyHashRecordIt, StringEasyHashIndex> {
 public:
  using EasyHashRecordIt::EasyHashRecordIt;
};
TABRIX_TYPE_NAME(StringEasyHashRecordIt, "class StringEasyHashRecordIt");
