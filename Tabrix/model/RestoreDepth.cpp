/*
 * Limits nested restores with a per-thread depth count: each guard raises it while it lives,
 * unless the limit was already reached.
 */
#include "Tabrix/model/RestoreDepth.h"

#include "Tabrix/core/Log.h"

namespace {

thread_local int tDepth = 0;

}  // namespace

RestoreDepth::RestoreDepth(const char* source, int line, const char* function)
    : mRefused(tDepth >= kMaxDepth) {
  if (mRefused) {
    ErrorLine(source, line, function, "Nested data deeper than %d levels refused", kMaxDepth);
    return;
  }
  ++tDepth;
}

RestoreDepth::~RestoreDepth() {
  // A refused guard never raised the count.
  if (!mRefused) --tDepth;
}

int RestoreDepth::Current() { return tDepth; }
