/*
 * Writes the game's start-up data files into the game folder from the configuration row, the
 * installed version text and a server list kept in the program's resources. Version texts are
 * split by the row's format, walking bytes so that an ANSI lead byte (0x81 or above) and its trail
 * count as one character. The launch record and the configuration values are built as JSON objects
 * and written in the styled layout. The launch record is saved through SaveReportData; the other
 * files go through WriteCompressedFile.
 */
#include "PlaygateDui/Game/GameDataFiles.h"

#include <json/reader.h>
#include <json/value.h>

#include <exception>

#include "Common/files/FileHelpers.h"
#include "Common/files/ResourceHelper.h"
#include "Common/reports/JsonStyledWriter.h"
#include "Common/reports/PlaygateActionReport.h"
#include "Common/settings/StartConfig.h"
#include "PlaygateDui/PlaygateResources.h"

namespace {

// "无" in the ANSI code page.
constexpr const char* kNone = "\xce\xde";

// Bytes of the ANSI character at i: a lead byte and its trail, or one.
std::size_t CharacterLength(const std::string& text, std::size_t i) {
  // A lead byte in the last position counts as one byte, so the walk never reads past the end.
  return static_cast<unsigned char>(text[i]) >= 0x81 && i + 1 < text.size() ? 2 : 1;
}

// Every occurrence, walking characters so that the second byte of a double-byte character
// never starts a match.
std::string ReplaceAll(const std::string& text, const std::string& pattern,
                       const std::string& with) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text.compare(i, pattern.size(), pattern) == 0) {
      out += with;
      i += pattern.size();
      continue;
    }
    // Stepping over a whole character means a trail byte is never tested as the start of a match.
    const std::size_t step = CharacterLength(text, i);
    out.append(text, i, step);
    i += step;
  }
  return out;
}

// The first n characters (a double-byte character counts once and is never cut).
std::string LeadingCharacters(const std::string& text, std::size_t n) {
  std::size_t i = 0;
  // With n = 3 on "a", a double-byte character, "bc", the walk stops after 4 bytes and keeps "a",
  // the double-byte character and "b".
  for (std::size_t count = 0; i < text.size() && count < n; ++count) i += CharacterLength(text, i);
  return text.substr(0, i);
}

}  // namespace

GameDataFiles::GameDataFiles(const StartConfigRow& row, const char* gameFolder,
                             const char* launcherVersion)
    : row_(row), gameFolder_(gameFolder), launcherVersion_(launcherVersion) {}

void GameDataFiles::SplitVersionText(const AString& text, AString& first, AString& second) const {
  SplitVersionText(text, row_.GetVerFormat(), first, second);
}

void GameDataFiles::SplitVersionText(const AString& text, int verFormat, AString& first,
                                     AString& second) {
  const std::string version = text.c_str();
  std::string head, tail;
  // "1_2_3,Trunk_2021110812" gives first "1.2.3" and second "Trunk_2021110812". A text with no
  // comma, or with a comma at position 0, becomes first whole, with second empty.
  if (verFormat == 1) {
    const std::size_t comma = version.find(',');
    if (comma == std::string::npos || comma == 0) {
      head = version;
    } else {
      head = ReplaceAll(version.substr(0, comma), "_", ".");
      tail = version.substr(comma + 1);
    }
  } else {
    // "Trunk_1_2_3" gives first "1.2.3". A text without '_', or with '_' at position 0, gives an
    // empty first. Second is always empty in this format.
    const std::size_t underscore = version.find('_');
    if (underscore != std::string::npos && underscore > 0)
      head = ReplaceAll(version.substr(underscore + 1), "_", ".");
  }
  first = ReplaceAll(head, "DEFAULT", kNone).c_str();
  second = tail.c_str();
}

AString GameDataFiles::GameVersionNumber(const AString& text, int verFormat) {
  AString first, second;
  SplitVersionText(text, verFormat, first, second);
  // "1_2_3,Trunk_2021110812" gives second "Trunk_2021110812", hence "20211108." + "1.2.3". A
  // second without '_' is used as it is, so "abc" gives "abc1.2.3".
  std::string prefix = second.c_str();
  const std::size_t underscore = prefix.find('_');
  if (underscore != std::string::npos)
    prefix = LeadingCharacters(prefix.substr(underscore + 1), 8) + ".";
  prefix += first.c_str();
  return AString(prefix.c_str());
}

void GameDataFiles::WriteCompressedFile(const std::string& text, const char* path) {
  WriteCompressedData(path, text.data(), static_cast<int>(text.size()));
}

// A parse failure returns the input unchanged. Parsed JSON that is not an array yields an empty
// list.
std::string GameDataFiles::RebuildServerList(const std::string& resourceText) {
  Json::Value parsed;
  bool ok = false;
  try {
    Json::Reader reader;
    ok = reader.parse(resourceText.data(), resourceText.data() + resourceText.size(), parsed, true);
  } catch (const std::exception&) {
    ok = false;  // nested beyond the reader's limit: not usable as JSON
  }
  if (!ok) return resourceText;
  Json::Value list(Json::arrayValue);
  // A shared null value is used for entries that are not objects, so the references below always
  // bind to something.
  const Json::Value none;
  if (parsed.isArray()) {
    for (Json::ArrayIndex i = 0; i < parsed.size(); ++i) {
      const Json::Value& entry = parsed[i];
      Json::Value server(Json::objectValue);
      const Json::Value& id = entry.isObject() ? entry["_id"] : none;
      const Json::Value& address = entry.isObject() ? entry["Address"] : none;
      const Json::Value& name = entry.isObject() ? entry["Name"] : none;
      // An "_id" that is not an int, such as "7" as a string, is written as 0.
      server["_id"] = id.isInt() ? id.asInt() : 0;
      server["Address"] = address.isString() ? address.asString() : "";
      server["Name"] = name.isString() ? name.asString() : "";
      list.append(server);
    }
  }
  return JsonStyledWriter().write(list);
}

AString GameDataFiles::FilePath(const char* name) const {
  AString path;
  path.Format("%s/%s", gameFolder_.c_str(), name);
  return path;
}

std::string GameDataFiles::BuildLaunchRecord(const AString& installedVersion) const {
  CPlaygateActionReport& report = CPlaygateActionReport::GetInstance();
  Json::Value record;
  report.BuildGameLaunchRecord(record);
  // For a format-1 text such as "1_2_3,Trunk_2021110812", VersionNum becomes "20211108.1.2.3".
  const AString versionNumber = GameVersionNumber(installedVersion, row_.GetVerFormat());
  CPlaygateActionReport::AddJsonString("VersionNum", versionNumber.c_str(), record);
  // The row's texts are UTF-8 already, as the table keeps them.
  record["VersionName"] = row_.GetVersion().c_str();
  CPlaygateActionReport::AddJsonString("PlaygateVersion", launcherVersion_.c_str(), record);
  CPlaygateActionReport::AddJsonInt("YunFlag", 0, record);
  CPlaygateActionReport::AddJsonInt("YunType", 0, record);
  return JsonStyledWriter().write(record);
}

std::string GameDataFiles::BuildConfigValues() const {
  Json::Value values(Json::objectValue);
  // The row's texts are stored as they are, without conversion, because they are already UTF-8.
  const auto text = [&values](const char* key, const AString& utf8) { values[key] = utf8.c_str(); };
  CPlaygateActionReport::AddJsonInt("VersionType", row_.GetVerType(), values);
  CPlaygateActionReport::AddJsonInt("Develop", row_.GetDevelop(), values);
  text("Register_Url", row_.GetGameRegisterUrl());
  text("LogHttpAddress", row_.GetLogHttpAddress());
  CPlaygateActionReport::AddJsonInt("Register_AppId", row_.GetGameRegisterAppId(), values);
  CPlaygateActionReport::AddJsonInt("PlatId", row_.GetPlatID(), values);
  text("PassThroughUrl1", row_.GetPassThroughUrl1());
  text("PassThroughUrl2", row_.GetPassThroughUrl2());
  text("NotesLink", row_.GetNotesLink());
  CPlaygateActionReport::AddJsonBool("VersionCanSelect", row_.GetVerSelect(), values);
  text("FindPassUrl", row_.GetFindPassUrl());
  text("DonationLink", row_.GetDonationLinkUrl());
  CPlaygateActionReport::AddJsonBool("IsChatMonitor", row_.GetIsChatMonitor(), values);
  CPlaygateActionReport::AddJsonInt("YunFlag", 0, values);
  CPlaygateActionReport::AddJsonInt("YunType", 0, values);
  text("YunGameDisconnectUrl", row_.GetYunDisconnectUrl());
  text("VerificationUrl", row_.GetVerificationUrl());
  text("PlaygateWebUrl", row_.GetPlaygateWebUrl());
  return JsonStyledWriter().write(values);
}

// The files are written in the order SV, DI, CI, RDL. SV.data needs a non-empty version: format 1
// writes the first part, so "1_2_3,Trunk_x" writes "1.2.3", and other formats write the whole
// text. Without the server-list resource, RDL.data is skipped.
void GameDataFiles::WriteGameDataFiles(const AString& installedVersion) {
  if (!installedVersion.empty()) {
    AString first, second;
    SplitVersionText(installedVersion, first, second);
    const AString& shown = row_.GetVerFormat() == 1 ? first : installedVersion;
    WriteCompressedFile(shown.c_str(), FilePath("SV.data").c_str());
  }
  CPlaygateActionReport::GetInstance().SaveReportData(FilePath("DI.data").c_str(),
                                                      BuildLaunchRecord(installedVersion));
  WriteCompressedFile(BuildConfigValues(), FilePath("CI.data").c_str());

  DWORD size = 0;
  const void* servers = CResourceHelper::GetInstance()->LoadResourceData(
      playgate_resources::kServerListId, playgate_resources::kServerListType, size);
  if (servers != nullptr) {
    const std::string text(static_cast<const char*>(servers), size);
    WriteCompressedFile(RebuildServerList(text), FilePath("RDL.data").c_str());
  }
}
