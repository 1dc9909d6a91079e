#pragma once
// The four data files the game reads at its own start, rewritten in the game folder before
// every start: the game version ("SV.data", ANSI text), the signed launch record
// ("DI.data"), the configuration row's values for the game ("CI.data") and the game
// servers' list ("RDL.data"). Each is a bare zlib stream of its text; the JSON ones are
// UTF-8 in the styled layout.
#include <string>

#include "Tabrix/core/AutoString.h"

class StartConfigRow;

class GameDataFiles {
 public:
  // gameFolder and launcherVersion ("%d.%d.%d.%d") are ANSI; the row outlives this object.
  GameDataFiles(const StartConfigRow& row, const char* gameFolder, const char* launcherVersion);

  // Writes the four files for the installed version text (empty: no game installed yet, and
  // no "SV.data"). A file that cannot be written is left out; the start goes on.
  void WriteGameDataFiles(const AString& installedVersion);

  // Splits a version text by the row's version format (the static form below).
  void SplitVersionText(const AString& text, AString& first, AString& second) const;
  // Format 1 ("1_2_3,Trunk_2021110812"): first is the part before the first comma with '_'
  // made '.', second the part after it; without a comma, or with one in front, first is the
  // whole text. Other formats ("Trunk_1_2_3"): first is the part after the first '_' (at
  // least one character in) with '_' made '.'; else empty. "DEFAULT" in first becomes "无".
  static void SplitVersionText(const AString& text, int verFormat, AString& first, AString& second);
  // The game version number: the up to 8 characters after the first '_' of second and a
  // '.' (or second as it is, when it has no '_'), followed by first.
  static AString GameVersionNumber(const AString& text, int verFormat);

  // Compresses the text's bytes (zlib, best level) and writes them to the path; nothing is
  // written when that fails.
  static void WriteCompressedFile(const std::string& text, const char* path);
  // The server list rebuilt from the resource text: each entry with exactly "_id", "Address"
  // and "Name" (0 and "" where an entry lacks them or has another type); a text that does not
  // parse is kept as it is.
  static std::string RebuildServerList(const std::string& resourceText);

 private:
  std::string BuildLaunchRecord(const AString& installedVersion) const;
  std::string BuildConfigValues() const;
  AString FilePath(const char* name) const;

  const StartConfigRow& row_;
  AString gameFolder_;
  AString launcherVersion_;
};
