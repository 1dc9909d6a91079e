// The skinned progress bar's fill: the whole part of the value's share of the range times the
// bar's width, exact for any range of any integer type, and empty for a range that is none.
#include "DuiKit/ProgressBar.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

TEST(ProgressBarTest, TheFillIsTheValuesWholeShareOfTheWidth) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  const struct {
    uint64_t value, low, high;
    int width;
    int fill;
  } cases[] = {
      {0, 0, 100, 452, 0},
      {10, 0, 100, 452, 45},
      {50, 0, 100, 452, 226},
      {100, 0, 100, 452, 452},
      {4567, 0, 10000, 452, 206},
      {125, 0, 1000, 580, 72},
      {9999, 0, 10000, 580, 579},  // just short of the end is not full
      {3, 5, 10, 100, 0},          // below the range: empty
      {150, 0, 100, 452, 452},     // above it: full
      {7, 7, 7, 580, 0},           // an empty range shows an empty bar
      {0, 0, 0, 452, 0},
      {5, 10, 0, 452, 0},                                   // so does a reversed one
      {15, 10, 20, 0, 0},                                   // and a bar without width
      {uint64_t{1} << 62, 0, uint64_t{1} << 63, 452, 226},  // value x width is past 64 bits
      {kMax - 1, 0, kMax, 580, 579},
      {kMax, 0, kMax, 580, 580},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProgressFill(c.value, c.low, c.high, c.width), c.fill)
        << c.value << " of " << c.low << ".." << c.high << " on " << c.width;
  }
  // Signed ranges, below zero too.
  EXPECT_EQ(ProgressFill(0, -50, 50, 100), 50);
  EXPECT_EQ(ProgressFill(-60, -50, 50, 100), 0);
  EXPECT_EQ(ProgressFill(int64_t{0}, std::numeric_limits<int64_t>::min(),
                         std::numeric_limits<int64_t>::max(), 452),
            226);
}

}  // namespace
