#pragma once
// The machine's limit for a pool of download workers: one thread per worker receives its
// share of the files over one kept-alive connection with libcurl (large receive buffer),
// hashes every byte with MD5 as it comes and writes it to the file, with nothing else to do:
// no lists, no bookkeeping, no progress. What the update engine's fresh install is measured
// against.
#include <filesystem>
#include <string>
#include <vector>

#include "benchmarks/gameupdate/PublishedGame.h"

// Seconds for every part fetched at once, part i by thread i, into folder (made fresh);
// negative when a file failed or did not hash to its MD5.
double TimeWorkerLimit(const std::vector<std::vector<GameFile>>& parts, const std::string& root,
                       const std::filesystem::path& folder);
