#pragma once
// StringEasyHashIndex: the index of text-keyed tables, the library's chained hash from text
// keys to records. One record per key: filing a present key replaces its record.
#include "Tabrix/table/KeyedIndex.h"

class StringEasyHashRecordIt;

class StringEasyHashIndex : public EasyHashRecordIndex<StringEasyHashIndex, AString> {
 public:
  using It = StringEasyHashRecordIt;
  static constexpr const char* kName = "StringEasyHashIndex";
  using EasyHashRecordIndex::RemoveRecord;

  ~StringEasyHashIndex() override;

  bool IsStringHashIndex() override { return true; }

  // Removes the entry whose key is the number's decimal text.
  virtual bool RemoveRecord(int key);
};
TABRIX_TYPE_NAME(StringEasyHashIndex, "class StringEasyHashIndex");

class StringEasyHashRecordIt
    : public EasyHashRecordIt<StringEasyHashRecordIt, StringEasyHashIndex> {
 public:
  using EasyHashRecordIt::EasyHashRecordIt;
};
TABRIX_TYPE_NAME(StringEasyHashRecordIt, "class StringEasyHashRecordIt");
