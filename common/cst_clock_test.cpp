/*
 * Checks the calendar arithmetic, the field validation and the shift to China time against fixed
 * values. The China time test swaps the process-wide time source for FixedNow and puts the system
 * clock back before it ends.
 */
#include "common/cst_clock.h"

#include <gtest/gtest.h>

#include <cstring>

namespace ostrevin {
namespace {

TEST(CstClock, CivilRoundTripAcrossEras) {
  struct Case { int y, m, d; int64_t days; } cases[] = {
      {1970, 1, 1, 0}, {1969, 12, 31, -1}, {2000, 2, 29, 11016}, {2024, 12, 31, 20088}, {2100, 3, 1, 47541},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DaysFromCivil(c.y, c.m, c.d), c.days) << c.y << "-" << c.m << "-" << c.d;
    // The added 3661 seconds are 01:01:01, so the case before 1970 also shows that a negative day
    // still splits into a positive time of day.
    CivilTime t = CivilFromUtcSeconds(c.days * kSecondsPerDay + 3661);
    EXPECT_EQ(t.year, c.y);
    EXPECT_EQ(t.month, c.m);
    EXPECT_EQ(t.day, c.d);
    EXPECT_EQ(t.hour, 1);
    EXPECT_EQ(t.minute, 1);
    EXPECT_EQ(t.second, 1);
  }
  EXPECT_EQ(CivilFromUtcSeconds(0).weekday, 4);  // Thursday
  EXPECT_EQ(CivilFromUtcSeconds(-1).hour, 23);
}

TEST(CstClock, ValidatesFieldsItself) {
  EXPECT_TRUE(IsValidCivil(2024, 2, 29, 23, 59, 59));
  EXPECT_FALSE(IsValidCivil(2023, 2, 29, 0, 0, 0));
  // Refused by the lower year limit of 1970, before the leap rule is reached.
  EXPECT_FALSE(IsValidCivil(1900, 2, 29, 0, 0, 0));
  EXPECT_TRUE(IsValidCivil(2000, 2, 29, 0, 0, 0));
  EXPECT_FALSE(IsValidCivil(2025, 13, 1, 0, 0, 0));
  EXPECT_FALSE(IsValidCivil(2025, 4, 31, 0, 0, 0));
  EXPECT_FALSE(IsValidCivil(2025, 4, 30, 24, 0, 0));
  EXPECT_FALSE(IsValidCivil(2025, 4, 30, 0, 60, 0));
  EXPECT_FALSE(IsValidCivil(2025, 4, 30, 0, 0, 60));
  EXPECT_FALSE(IsValidCivil(2025, 0, 30, 0, 0, 0));
}

int64_t FixedNow() { return (DaysFromCivil(2025, 5, 6) * kSecondsPerDay + 16 * 3600 + 30 * 60) * 1000; }

TEST(CstClock, LocalTimeIsUtcPlusEightWhateverTheZone) {
  SetNowSourceForTest(&FixedNow);
  CivilTime t = CstNow();  // 16:30 UTC is 00:30 the next day in China
  EXPECT_EQ(t.day, 7);
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.minute, 30);
  char day[9];
  CstTodayYmd(day);
  EXPECT_STREQ(day, "20250507");
  // Without this, a test run later in the same process would still see the fixed time.
  SetNowSourceForTest(nullptr);
  // Midnight of the 7th in China is 16:00 UTC on the 6th.
  EXPECT_EQ(CstMidnightEpoch(2025, 5, 7), DaysFromCivil(2025, 5, 6) * kSecondsPerDay + 16 * 3600);
}

}  // namespace
}  // namespace ostrevin
