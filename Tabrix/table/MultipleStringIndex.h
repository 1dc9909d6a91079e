#pragma once
// STL_MultipleStringIndex: any number of records per text key in a balanced ordered map, keys
// in byte order (unsigned bytes, a prefix before its longer texts), equal keys as filed.
#include <cstring>
#include <map>

#include "Tabrix/table/KeyedIndex.h"

struct AStringLess {
  bool operator()(const AString& a, const AString& b) const {
    return std::strcmp(a.c_str(), b.c_str()) < 0;
  }
};

class STLMultipleStringIndexRecordIt;

class STL_MultipleStringIndex
    : public StdMapRecordIndex<STL_MultipleStringIndex, AString,
                               std::multimap<AString, Auto<BaseRecord>, AStringLess>, true> {
 public:
  using It = STLMultipleStringIndexRecordIt;

  ~STL_MultipleStringIndex() override;

  // The last entry; an empty handle when empty.
  Auto<RecordIt> GetLastRecordIt() override;
  long long GetNextGrowthKey() override;
  Auto<BaseRecord> GetLastRecord() override;

 protected:
  // The first entry of the key, with a warning that the others stay.
  bool _remove(const AString& key) override;
};
TABRIX_TYPE_NAME(STL_MultipleStringIndex, "class STL_MultipleStringIndex");

class STLMultipleStringIndexRecordIt
    : public StdRecordIt<STLMultipleStringIndexRecordIt, STL_MultipleStringIndex> {
 public:
  using StdRecordIt::StdRecordIt;
};
TABRIX_TYPE_NAME(STLMultipleStringIndexRecordIt, "class STLMultipleStringIndexRecordIt");
