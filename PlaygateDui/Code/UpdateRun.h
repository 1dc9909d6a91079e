#pragma once
// What the steps of one game update share, owned by the UpdateGame thread that runs them in
// order: its controls (pause and stop), settings, game folder, posts, failure routine, server
// and byte counts. The transports and the check see the run through this and nothing else.
// Internal to PlaygateDui/Code/: windows and tools include its face (see UpdateEngine.h).
#include <atomic>
#include <cstdint>
#include <string>

#include "Common/threads/BaseThread.h"
#include "PlaygateDui/Code/GameFolder.h"
#include "PlaygateDui/Code/UpdateFailures.h"
#include "PlaygateDui/Code/UpdateLists.h"
#include "PlaygateDui/Code/UpdateReports.h"

struct UpdateGameSettings;
class UpdateServer;

// The sizes a download counts, for its progress posts.
struct TransferBytes {
  int64_t total = 0;  // what the current download counts towards
  int64_t done = 0;   // found valid or fetched so far
  int64_t downloaded = 0;
  int64_t http = 0;
  int64_t uploaded = 0;
};

struct UpdateRun {
  BaseThread& thread;
  const UpdateGameSettings& settings;
  const GameFolder& folder;
  const update_lists::UpdateFiles& files;
  UpdateReporter& reports;
  UpdateFailures& failures;
  UpdateServer& server;
  TransferBytes& bytes;
  const std::atomic<int32_t>& speedLimit;  // KB/s, -1 for none; changed by Notify

  // Waits while paused; true when the run was stopped.
  bool Stopped() { return thread.CheckPause(); }
};

// Marks a step of the run for the phase hook (UpdateGame::SetPhaseHook).
void UpdatePhase(const char* name);

// Moves a downloaded file into the game folder at its relative path, making the folders on
// the way; false, having failed with the transport's codes, when a folder or the move fails.
struct MoveInFailures {
  const char* method;
  UpdateFailure folder;
  const char* folderText;
  UpdateFailure place;
  const char* placeWhat;  // the log line's name of the move
  const char* placeText;
};
bool MoveIn(UpdateRun& run, const std::string& source, const std::string& relative,
            const MoveInFailures& failures);
