/*
 * Turns table records into StartConfigRow objects through a column map. Three arrays pair
 * full-layout column numbers with member pointers, one array each for texts, integers and flags.
 * Fill walks those arrays and shifts the columns when the layout is the uninstaller's.
 * StartConfigList walks the table once when it is built, copies every record into a row, numbers
 * the rows in walk order and keeps the table.
 */
#include "Common/settings/StartConfig.h"

#include "Tabrix/core/Data.h"
#include "Tabrix/table/BaseRecord.h"
#include "Tabrix/table/BaseTable.h"
#include "Tabrix/table/RecordIndex.h"

// Where each member comes from, by its column in the full (42-column) layout.
struct StartConfigColumns {
  struct Text {
    int col;
    AString StartConfigRow::*member;
  };
  struct Int {
    int col;
    int StartConfigRow::*member;
  };
  struct Flag {
    int col;
    bool StartConfigRow::*member;
  };
  using R = StartConfigRow;
  // GameVerRootUrl at column 3 is the only member the uninstaller layout lacks, so it stays empty
  // there.
  static constexpr Text kTexts[] = {
      {1, &R::Version},           {2, &R::ResourceUrl},        {3, &R::GameVerRootUrl},
      {5, &R::InitiatorPath},     {6, &R::GamePath},           {7, &R::VersionFile},
      {8, &R::ExeName},           {9, &R::LocalPath},          {10, &R::NoticeUrl},
      {11, &R::VersionNo},        {12, &R::ScenesPath},        {13, &R::VersionPath},
      {14, &R::PacketPath},       {15, &R::AppName},           {20, &R::TorrentsPath},
      {21, &R::VersionList},      {22, &R::GameRegisterUrl},   {24, &R::LogHttpAddress},
      {25, &R::ActionReportUrl},  {26, &R::CustomerSericeUrl}, {27, &R::FeedbackUrl},
      {28, &R::PassThroughUrl1},  {29, &R::PassThroughUrl2},   {30, &R::NotesLink},
      {32, &R::PacketVerPath},    {33, &R::MusicVerPath},      {34, &R::MusicFile},
      {35, &R::FindPassUrl},      {36, &R::FileVersionNum},    {37, &R::DonationLinkUrl},
      {39, &R::YunDisconnectUrl}, {40, &R::VerificationUrl},   {41, &R::PlaygateWebUrl},
  };
  static constexpr Int kInts[] = {
      {0, &R::id},       {4, &R::DownModeUseP2P}, {16, &R::VerFormat},         {17, &R::VerType},
      {18, &R::Develop}, {19, &R::PlatID},        {23, &R::GameRegisterAppId},
  };
  static constexpr Flag kFlags[] = {{31, &R::VerSelect}, {38, &R::IsChatMonitor}};

  static constexpr int kBackupRootColumn = 3;

  // The column in the table at hand; -1 when that layout has none.
  static int Column(int fullCol, StartConfigLayout layout) {
    if (layout == StartConfigLayout::kFull || fullCol < kBackupRootColumn) return fullCol;
    // For the uninstaller, column 2 stays 2, column 3 gives -1, and column 41 becomes 40, the last
    // of its 41 columns.
    return fullCol == kBackupRootColumn ? -1 : fullCol - 1;
  }

  static void Fill(StartConfigRow& row, const Auto<BaseRecord>& record, StartConfigLayout layout) {
    for (const Text& t : kTexts) {
      int col = Column(t.col, layout);
      // Only texts check for -1. No integer or flag sits at column 3, so Column never returns -1
      // for them, and one placed there would index column -1.
      if (col >= 0) row.*t.member = record[col].c_str();
    }
    for (const Int& i : kInts) record[Column(i.col, layout)].get(row.*i.member);
    for (const Flag& f : kFlags) record[Column(f.col, layout)].get(row.*f.member);
  }
};

StartConfigRow::StartConfigRow(Auto<BaseRecord> record, StartConfigLayout layout) {
  StartConfigColumns::Fill(*this, record, layout);
}

StartConfigList::StartConfigList(Auto<tBaseTable> table, StartConfigLayout layout) {
  // An invalid table leaves the list empty and mTable unset.
  if (!table.valid()) return;
  mTable = table;
  int index = 0;
  for (Auto<RecordIt> it = table->GetRecordIt(); it.valid() && it->Have(); it->Next()) {
    mRows.emplace_back(it->Record(), layout);
    // rowIndex equals the row's position in mRows, so GetRow(row.GetRowIndex()) returns that same
    // row.
    mRows.back().SetRowIndex(index++);
  }
}

const StartConfigRow* StartConfigList::FindById(int id) const {
  // A linear scan that returns the first match, so a later row with a duplicate id cannot be found
  // by id.
  for (const StartConfigRow& row : mRows)
    if (row.GetId() == id) return &row;
  return nullptr;
}
