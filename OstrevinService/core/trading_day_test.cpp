#include "OstrevinService/core/trading_day.h"

#include <gtest/gtest.h>

namespace ostrevin {
namespace {

TEST(TradingDayTest, TakesOnlyEightDigitsAndAdvancesForward) {
  TradingDay day;
  EXPECT_EQ(day.Text(), "");
  EXPECT_TRUE(day.Set("20250506"));
  for (const char* bad : {"2025050", "202505066", "2025O506", "", static_cast<const char*>(nullptr)}) {
    EXPECT_FALSE(day.Set(bad));
    EXPECT_FALSE(day.Advance(bad));
  }
  EXPECT_EQ(day.Text(), "20250506");
  EXPECT_FALSE(day.Advance("20250505"));
  EXPECT_FALSE(day.Advance("20250506"));
  EXPECT_TRUE(day.Advance("20250507"));
  char copy[9];
  day.Copy(copy);
  EXPECT_STREQ(copy, "20250507");
  // Set may move it back (a trader login names the day as it is).
  EXPECT_TRUE(day.Set("20250501"));
  EXPECT_EQ(day.Text(), "20250501");

  TradingDay none;  // the first day is taken whatever it is
  EXPECT_TRUE(none.Advance("20250101"));
  EXPECT_EQ(none.Text(), "20250101");
}

}  // namespace
}  // namespace ostrevin
