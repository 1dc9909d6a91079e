#pragma once
// A configuration row for the game-start tests, built from CSV text through the table loader
// as the launcher builds its own: cells are ANSI in the text and UTF-8 in the row.
#include <map>
#include <memory>
#include <string>

#include "Common/settings/StartConfig.h"

namespace game_test {

using Cells = std::map<int, std::string>;  // column -> ANSI cell

// Every column has a plain value ("c<column>" for texts, the column number for integers,
// 1 for the two flags, id 1) unless the cells say otherwise.
class GameRow {
 public:
  explicit GameRow(const Cells& cells = {});
  ~GameRow();
  const StartConfigRow& row() const { return list_->GetRow(0); }

 private:
  std::unique_ptr<StartConfigList> list_;
};

}  // namespace game_test
