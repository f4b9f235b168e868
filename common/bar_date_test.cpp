/*
 * Feeds BarDate stamps built from known civil times, then breaks its result down again to compare
 * calendar dates, and checks both ends of the int64_t range.
 */
#include "common/bar_date.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "common/cst_clock.h"

namespace ostrevin {
namespace {

struct DateOf {
  int y, m, d;
};

// Applies no zone offset, since BarDate's result is already wall-clock time.
DateOf Date(int64_t wallSeconds) {
  const CivilTime c = CivilFromUtcSeconds(wallSeconds);
  return {c.year, c.month, c.day};
}

// The 1969 bar is -115200; adding 28800 gives -86400, whose remainder is 0, so negative stamps
// shift too. The 00:00 night bar leaves remainder 28800 and stays.
TEST(BarDateTest, DayBarsAndIntradayBarsShowTheirOwnDate) {
  struct Case {
    const char* what;
    int64_t stamp;
    DateOf want;
  } cases[] = {
      {"day bar at 00:00 CST", CstMidnightEpoch(2024, 3, 5), {2024, 3, 5}},
      {"09:01 bar", UtcSecondsFromCivil(2024, 3, 5, 9, 1, 0), {2024, 3, 5}},
      {"21:05 night bar", UtcSecondsFromCivil(2024, 3, 5, 21, 5, 0), {2024, 3, 5}},
      {"00:00 night bar", UtcSecondsFromCivil(2024, 3, 6, 0, 0, 0), {2024, 3, 6}},
      {"day bar before 1970", CstMidnightEpoch(1969, 12, 31), {1969, 12, 31}},
  };
  for (const Case& c : cases) {
    const DateOf got = Date(BarDate(c.stamp));
    EXPECT_EQ(got.y, c.want.y) << c.what;
    EXPECT_EQ(got.m, c.want.m) << c.what;
    EXPECT_EQ(got.d, c.want.d) << c.what;
  }
  // The day bar keeps its 00:00 time of day once shifted.
  EXPECT_EQ(CivilFromUtcSeconds(BarDate(CstMidnightEpoch(2024, 3, 5))).hour, 0);
}

// The maximum returns before the addition; the minimum can be added to, but its remainder is not
// zero.
TEST(BarDateTest, ExtremeStampsDoNotOverflow) {
  const int64_t big = std::numeric_limits<int64_t>::max();
  EXPECT_EQ(BarDate(big), big);
  EXPECT_EQ(BarDate(std::numeric_limits<int64_t>::min()), std::numeric_limits<int64_t>::min());
}

}  // namespace
}  // namespace ostrevin
