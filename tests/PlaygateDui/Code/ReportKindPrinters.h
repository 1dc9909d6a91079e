#pragma once
// Failing comparisons show the updaters' report kinds by name instead of by number. The enums
// live in the global namespace, so these are found there by argument-dependent lookup.
#include <ostream>

#include "PlaygateDui/Code/UpdateReports.h"
#include "PlaygateDui/Code/UpdateStart.h"

inline void PrintTo(UpdateGameReport kind, std::ostream* os) {
  switch (kind) {
    case kUpdateGameProgress:
      *os << "kUpdateGameProgress";
      return;
    case kUpdateGameVersion:
      *os << "kUpdateGameVersion";
      return;
    case kUpdateGameCheckProgress:
      *os << "kUpdateGameCheckProgress";
      return;
    case kUpdateGameSuccess:
      *os << "kUpdateGameSuccess";
      return;
    case kUpdateGameError:
      *os << "kUpdateGameError";
      return;
    case kUpdateGameCancelled:
      *os << "kUpdateGameCancelled";
      return;
    case kUpdateGameFinished:
      *os << "kUpdateGameFinished";
      return;
  }
  *os << "UpdateGameReport(" << static_cast<WPARAM>(kind) << ")";
}

inline void PrintTo(UpdateStartReport kind, std::ostream* os) {
  switch (kind) {
    case kUpdateStartStepText:
      *os << "kUpdateStartStepText";
      return;
    case kUpdateStartVersion:
      *os << "kUpdateStartVersion";
      return;
    case kUpdateStartSuccess:
      *os << "kUpdateStartSuccess";
      return;
    case kUpdateStartError:
      *os << "kUpdateStartError";
      return;
    case kUpdateStartCancelled:
      *os << "kUpdateStartCancelled";
      return;
  }
  *os << "UpdateStartReport(" << static_cast<WPARAM>(kind) << ")";
}
