#include "OstrevinService/core/trading_day.h"

#include <gtest/gtest.h>

namespace ostrevin {
namespace {

TEST(TradingDayTest, TakesOnlyEightDigitsAndAdvancesForward) {
  EXPECT_TRUE(SetCurrentTradingDay("20250506"));
  for (const char* bad : {"2025050", "202505066", "2025O506", "", static_cast<const char*>(nullptr)})
    EXPECT_FALSE(SetCurrentTradingDay(bad));
  EXPECT_EQ(CurrentTradingDay(), "20250506");
  EXPECT_FALSE(AdvanceCurrentTradingDay("20250505"));
  EXPECT_FALSE(AdvanceCurrentTradingDay("20250506"));
  EXPECT_TRUE(AdvanceCurrentTradingDay("20250507"));
  EXPECT_EQ(CurrentTradingDay(), "20250507");
}

}  // namespace
}  // namespace ostrevin
