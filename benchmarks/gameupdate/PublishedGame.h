#pragma once
// The game the update benchmark serves: incompressible files in ten modules, published as
// version 1.0 and as 2.0 (in which every hundredth file has new contents), laid out as
// game-update's default configuration row names them, with the experience list of a real
// server. Generated from a fixed seed.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct GameFile {
  std::string path;
  std::string version;  // the server folder it is served from
  uint64_t size = 0;
  std::string md5;
  int module = 0;
};

struct PublishedGame {
  std::vector<GameFile> v1;       // every file of 1.0
  std::vector<GameFile> v2;       // every file of 2.0
  std::vector<GameFile> changed;  // the files 2.0 changed
  uint64_t bytes = 0;             // of 1.0
  uint64_t changedBytes = 0;
};

// Publishes files (about count of them, bytes in all) under www/res.
PublishedGame PublishGame(const std::filesystem::path& www, int count, uint64_t bytes);
// Makes version the published one.
void PublishVersion(const std::filesystem::path& www, const char* version);
// The experience list of version 1.0, where it lies on the server.
std::filesystem::path ExperienceList(const std::filesystem::path& www);

// Splits the files into parts of nearly equal bytes (the largest first, each to the lightest
// part), for tools that run one process per part.
std::vector<std::vector<GameFile>> SplitByBytes(const std::vector<GameFile>& files, int parts);
