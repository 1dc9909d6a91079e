/*
 * Packs each report the updater sends its owner window into a heap record carried as the lParam of
 * a posted WM_UPDATEGAME_REPORT, and unpacks it on the receiving side. Each Post method allocates
 * the record its kind uses, and post hands it to PostMessage or frees it at once when there is no
 * owner. TakeUpdateGameReport copies the record into a GameReport and then frees it through
 * FreeUpdateGameReport, so on both sides the wParam alone decides the record's type. Progress and
 * check-progress posts are limited to one per clock second, and the HTTP speed is averaged from
 * per-second byte counts.
 */
#include "PlaygateDui/Code/UpdateReports.h"

#include "Common/threads/WindowMessages.h"
#include "platform/os/threads/Clock.h"
#include "platform/window/WinUser.h"

namespace {

// The span HttpSpeed sums over and divides by.
constexpr int64_t kSpeedWindowSeconds = 5;

}  // namespace

void FreeUpdateGameReport(WPARAM wParam, LPARAM lParam) {
  // Cancelled reports and a null record have nothing to free.
  if (lParam == 0) return;
  switch (wParam) {
    case kUpdateGameProgress:
      delete reinterpret_cast<GameProgressRecord*>(lParam);
      break;
    case kUpdateGameVersion:
      delete reinterpret_cast<GameVersionRecord*>(lParam);
      break;
    case kUpdateGameCheckProgress:
      delete reinterpret_cast<GameCheckProgressRecord*>(lParam);
      break;
    case kUpdateGameSuccess:
    case kUpdateGameError:
      delete reinterpret_cast<AString*>(lParam);
      break;
    default:
      break;  // the others carry no heap parameter
  }
}

GameReport TakeUpdateGameReport(WPARAM wParam, LPARAM lParam) {
  GameReport report;
  report.kind = static_cast<UpdateGameReport>(wParam);
  switch (wParam) {
    case kUpdateGameProgress:
      report.progress = *reinterpret_cast<GameProgressRecord*>(lParam);
      break;
    case kUpdateGameVersion:
      report.version = *reinterpret_cast<GameVersionRecord*>(lParam);
      break;
    case kUpdateGameCheckProgress:
      report.check = *reinterpret_cast<GameCheckProgressRecord*>(lParam);
      break;
    case kUpdateGameSuccess:
    case kUpdateGameError:
      report.text = *reinterpret_cast<AString*>(lParam);
      break;
    case kUpdateGameFinished:
      // Here lParam is the value itself, not a pointer, and the free below passes over this kind.
      report.finished = static_cast<int64_t>(lParam);
      break;
    default:
      break;
  }
  // Freed only after the copy, so the report owns its own strings.
  FreeUpdateGameReport(wParam, lParam);
  return report;
}

void UpdateReporter::post(UpdateGameReport kind, LPARAM lParam) {
  if (mOwner == nullptr) {
    // Without an owner, nothing would ever receive the record to free it.
    FreeUpdateGameReport(kind, lParam);
    return;
  }
  // A refused post has its record freed by the window layer.
  PostMessage(mOwner, WM_UPDATEGAME_REPORT, kind, lParam);
}

void UpdateReporter::PostStepText(const char* text) {
  auto* record = new GameProgressRecord;
  record->text = text;
  post(kUpdateGameProgress, reinterpret_cast<LPARAM>(record));
}

void UpdateReporter::PostProgress(int64_t total, int64_t done, int64_t downloaded,
                                  int64_t httpBytes, int64_t uploaded, int64_t speed,
                                  const char* extraText) {
  const int64_t now = platform::TimeNow();
  // A second post within the same clock second is dropped, including the first post after
  // RestartThrottles.
  if (now == mLastProgressSecond) return;
  mLastProgressSecond = now;
  auto* record = new GameProgressRecord;
  record->total = total;
  record->done = done;
  record->downloaded = downloaded;
  record->httpBytes = httpBytes;
  record->uploaded = uploaded;
  // A negative speed is replaced by the averaged HTTP speed.
  record->speed = speed < 0 ? HttpSpeed() : speed;
  record->extraText = extraText != nullptr ? extraText : "";
  post(kUpdateGameProgress, reinterpret_cast<LPARAM>(record));
}

void UpdateReporter::PostVersionInfo(const char* published, const char* installed, int64_t size,
                                     int64_t experienceSize) {
  auto* record = new GameVersionRecord;
  record->operation = mOperation;
  record->publishedVersion = published;
  record->installedVersion = installed;
  record->size = size;
  record->experienceSize = experienceSize;
  post(kUpdateGameVersion, reinterpret_cast<LPARAM>(record));
}

void UpdateReporter::PostCheckProgress(int64_t minimum, int64_t maximum, int64_t value,
                                       bool forced) {
  const int64_t now = platform::TimeNow();
  // A forced post bypasses the limit but still sets the second, so an unforced post in that second
  // is dropped.
  if (!forced && now == mLastCheckProgressSecond) return;
  mLastCheckProgressSecond = now;
  post(kUpdateGameCheckProgress,
       reinterpret_cast<LPARAM>(new GameCheckProgressRecord{minimum, maximum, value}));
}

void UpdateReporter::PostSuccess(const char* text) {
  post(kUpdateGameSuccess, reinterpret_cast<LPARAM>(new AString(text)));
}

void UpdateReporter::PostError(const char* text) {
  post(kUpdateGameError, reinterpret_cast<LPARAM>(new AString(text)));
}

void UpdateReporter::PostCancelled() { post(kUpdateGameCancelled, 0); }

void UpdateReporter::PostFinished(int how) { post(kUpdateGameFinished, how); }

// With now = 100, seconds 95 to 99 are summed, 100 is kept but not summed because it is still
// running, and 94 is erased; the sum is divided by 5 even when fewer seconds had bytes.
int64_t UpdateReporter::HttpSpeed() {
  const int64_t now = platform::TimeNow();
  int64_t sum = 0;
  for (auto it = mBytesPerSecond.begin(); it != mBytesPerSecond.end();) {
    if (it->first + kSpeedWindowSeconds < now) {
      it = mBytesPerSecond.erase(it);
      continue;
    }
    if (it->first < now) sum += it->second;
    ++it;
  }
  return sum / kSpeedWindowSeconds;
}
