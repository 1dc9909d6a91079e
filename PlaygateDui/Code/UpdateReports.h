#pragma once
// What the game updater tells its owner window: the report kinds (wParam of
// WM_UPDATEGAME_REPORT), their records, the decoder that takes and frees one, and the poster
// the run's steps share (with the per-second throttles and the HTTP speed).
#include <cstdint>
#include <map>

#include "Tabrix/core/AutoString.h"
#include "platform/os/system/WinTypes.h"

enum UpdateGameReport : WPARAM {
  kUpdateGameProgress = 1,       // lParam: GameProgressRecord*, a step text or a progress
  kUpdateGameVersion = 2,        // lParam: GameVersionRecord*
  kUpdateGameCheckProgress = 3,  // lParam: GameCheckProgressRecord*
  kUpdateGameSuccess = 4,        // lParam: AString*, the version now installed
  kUpdateGameError = 5,          // lParam: AString*, the error shown to the user
  kUpdateGameCancelled = 6,      // lParam: 0
  kUpdateGameFinished = 7,       // lParam: the experience set is ready: 1 now, 2 already was
};

struct GameProgressRecord {
  AString text;  // a step text; empty in a progress record
  int64_t total = 0;
  int64_t done = 0;
  int64_t downloaded = 0;
  int64_t httpBytes = 0;
  int64_t uploaded = 0;
  int64_t speed = 0;
  AString extraText;
};

struct GameVersionRecord {
  int32_t operation = 0;
  AString publishedVersion;
  AString installedVersion;
  int64_t size = 0;
  int64_t experienceSize = 0;
};

struct GameCheckProgressRecord {
  int64_t minimum = 0;
  int64_t maximum = 0;
  int64_t value = 0;
};

// Frees the lParam of a WM_UPDATEGAME_REPORT: the window layer calls it for one that never
// reaches its window.
void FreeUpdateGameReport(WPARAM wParam, LPARAM lParam);

// One report as its receiver reads it; only the member of its kind is filled.
struct GameReport {
  UpdateGameReport kind = kUpdateGameCancelled;
  GameProgressRecord progress;
  GameVersionRecord version;
  GameCheckProgressRecord check;
  AString text;          // kUpdateGameSuccess, kUpdateGameError
  int64_t finished = 0;  // kUpdateGameFinished
};

// Decodes one WM_UPDATEGAME_REPORT and frees its record.
GameReport TakeUpdateGameReport(WPARAM wParam, LPARAM lParam);

class UpdateReporter {
 public:
  // A null owner posts nothing. operation goes into every version record.
  UpdateReporter(HWND owner, int32_t operation) : mOwner(owner), mOperation(operation) {}

  void PostStepText(const char* text);
  // At most one per second; speed < 0 posts the HTTP speed.
  void PostProgress(int64_t total, int64_t done, int64_t downloaded, int64_t httpBytes,
                    int64_t uploaded, int64_t speed, const char* extraText);
  void PostVersionInfo(const char* published, const char* installed, int64_t size,
                       int64_t experienceSize);
  // At most one per second unless forced.
  void PostCheckProgress(int64_t minimum, int64_t maximum, int64_t value, bool forced);
  void PostSuccess(const char* text);
  void PostError(const char* text);
  void PostCancelled();
  void PostFinished(int how);

  // Both throttles count from now: the next post of this second is dropped.
  void RestartThrottles(int64_t now) { mLastCheckProgressSecond = mLastProgressSecond = now; }

  // Bytes received over HTTP in the given second (seconds since 1970).
  void CountHttpBytes(int64_t second, int64_t bytes) { mBytesPerSecond[second] += bytes; }
  // The mean of the five whole seconds before now; drops entries older than that.
  int64_t HttpSpeed();

 protected:
  // The per-second byte counts the HTTP speed is made of, by second since 1970.
  std::map<int64_t, int64_t> mBytesPerSecond;

 private:
  void post(UpdateGameReport kind, LPARAM lParam);

  HWND mOwner;
  int32_t mOperation;
  int64_t mLastCheckProgressSecond = 0;
  int64_t mLastProgressSecond = 0;
};
