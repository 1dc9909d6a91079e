/*
 * Removes a text-keyed entry named by an integer, through its decimal text.
 */
#include "Tabrix/table/StringEasyHashIndex.h"

StringEasyHashIndex::~StringEasyHashIndex() = default;

bool StringEasyHashIndex::RemoveRecord(int key) {
  char text[32];
  return _remove(IntToString(key, text));
}
