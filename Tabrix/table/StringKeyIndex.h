#pragma once
// The two-way map between texts and 32-bit ids: an id is the text's identifier hash, recorded
// with the text in an ID/KEY table the first time the text is seen. Keys are never removed.
// Reach the process-wide one through TableManager::Instance()->GetKeyIndex().
#include "Tabrix/core/Auto.h"
#include "Tabrix/core/AutoString.h"
#include "Tabrix/core/EasyHash.h"

class tBaseTable;

class StringKeyIndex {
 public:
  StringKeyIndex();
  ~StringKeyIndex();
  StringKeyIndex(const StringKeyIndex&) = delete;
  StringKeyIndex& operator=(const StringKeyIndex&) = delete;

  // Two texts with the same hash share one id; the first one seen stays its text.
  int KeyID(const AString& key);
  // Empty, after an error line, for an id never handed out.
  AString KeyString(int id);

  // The ID/KEY table: "ID" INT key, "KEY" STRING.
  const Auto<tBaseTable>& GetTable() const { return mTable; }

 private:
  EasyHash<AString, int> mCache;
  Auto<tBaseTable> mTable;
};
