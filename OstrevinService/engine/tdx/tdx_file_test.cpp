#include "OstrevinService/engine/tdx/tdx_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "OstrevinService/engine/tdx/tdx_merge.h"
#include "OstrevinService/engine/tdx/tdx_test_records.h"
#include "OstrevinService/test_support/temp_dir.h"
#include "common/cst_clock.h"

namespace ostrevin {
namespace {

using testing::AppendDayRecord;
using testing::AppendMinuteRecord;
using testing::TdxRecordValues;

std::vector<KlineBar> Parse(const std::vector<unsigned char>& bytes, bool day, size_t* skipped = nullptr) {
  std::vector<KlineBar> bars;
  ParseTdxRecords(bytes.data(), bytes.size(), day, &bars, skipped);
  return bars;
}

KlineBar Bar(int64_t t, int32_t tickCount = 5) {
  KlineBar b{};
  b.timestamp = t;
  b.open = b.high = b.low = b.close = 1;
  b.tickCount = tickCount;
  return b;
}

int64_t Wall(int y, int mo, int d, int h, int mi) { return UtcSecondsFromCivil(y, mo, d, h, mi, 0); }

TEST(TdxRecords, DayAndMinuteRecordsOnTheEngineBases) {
  std::vector<unsigned char> day;
  AppendDayRecord(&day, 20250103, {3500.5f, 3600, 3400, 3550, 12345});
  size_t skipped = 9;
  std::vector<KlineBar> bars = Parse(day, true, &skipped);
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_EQ(skipped, 0u);
  // Midnight of the date in China Standard Time, as the engine's day bars.
  EXPECT_EQ(bars[0].timestamp, CstMidnightEpoch(2025, 1, 3));
  EXPECT_EQ(bars[0].open, 3500.5);
  EXPECT_EQ(bars[0].high, 3600);
  EXPECT_EQ(bars[0].low, 3400);
  EXPECT_EQ(bars[0].close, 3550);
  EXPECT_EQ(bars[0].volume, 12345);
  EXPECT_EQ(bars[0].turnover, 0);
  EXPECT_EQ(bars[0].openInterestDelta, 0);
  EXPECT_EQ(bars[0].tickCount, kTdxTickCount);

  std::vector<unsigned char> minute;
  AppendMinuteRecord(&minute, 2025, 1, 3, 21, 1);
  AppendMinuteRecord(&minute, 2035, 12, 31, 23, 59);  // the last date a code can hold
  bars = Parse(minute, false);
  ASSERT_EQ(bars.size(), 2u);
  // Wall clock counted as UTC, as the engine's own minute bars.
  EXPECT_EQ(bars[0].timestamp, Wall(2025, 1, 3, 21, 1));
  EXPECT_EQ(bars[1].timestamp, Wall(2035, 12, 31, 23, 59));
  EXPECT_EQ(bars[0].tickCount, kTdxTickCount);
}

TEST(TdxRecords, ImpossibleRecordsAreSkippedAndCounted) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<unsigned char> day;
  AppendDayRecord(&day, 20250102);          // good
  AppendDayRecord(&day, 20250230);          // no such date
  AppendDayRecord(&day, 20251301);          // month 13
  AppendDayRecord(&day, 0);                 // empty record
  AppendDayRecord(&day, -20250102);         // negative
  AppendDayRecord(&day, 19691231);          // before the epoch
  AppendDayRecord(&day, 20250103, {nan, 1, 1, 1, 1});
  AppendDayRecord(&day, 20250103, {1, inf, 1, 1, 1});
  AppendDayRecord(&day, 20250103, {1, 1, -1, 1, 1});
  AppendDayRecord(&day, 20250103, {1, 1, 1, 1, -5});
  AppendDayRecord(&day, 20250106);          // good
  size_t skipped = 0;
  std::vector<KlineBar> bars = Parse(day, true, &skipped);
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_EQ(skipped, 9u);
  EXPECT_EQ(bars[1].timestamp, CstMidnightEpoch(2025, 1, 6));

  std::vector<unsigned char> minute;
  AppendMinuteRecord(&minute, 2025, 1, 3, 9, 1);   // good
  AppendMinuteRecord(&minute, 2025, 2, 30, 9, 1);  // no such date
  AppendMinuteRecord(&minute, 2025, 0, 3, 9, 1);   // month 0
  AppendMinuteRecord(&minute, 2025, 1, 3, 24, 0);  // minute 1440
  AppendMinuteRecord(&minute, 2025, 1, 3, 9, 2, {1, 1, 1, nan, 1});
  bars = Parse(minute, false, &skipped);
  EXPECT_EQ(bars.size(), 1u);
  EXPECT_EQ(skipped, 4u);
  // A partial record at the end is not read.
  minute.resize(32 + 7);
  bars = Parse(minute, false, &skipped);
  EXPECT_EQ(bars.size(), 1u);
}

TEST(TdxRecords, ReadTellsMissingShortAndUnreadableFilesApart) {
  ostrevin::testing::TempDir dir;
  std::vector<KlineBar> bars;
  EXPECT_EQ(ReadTdxFile(dir.Join("none.day"), true, &bars, nullptr).code(), StorageCode::kMissing);
  EXPECT_EQ(ReadTdxFile("", true, &bars, nullptr).code(), StorageCode::kMissing);
  EXPECT_EQ(ReadTdxFile(dir.path(), true, &bars, nullptr).code(), StorageCode::kMissing);  // a folder

  testing::WriteBytes(dir.Join("empty.day"), {});
  EXPECT_EQ(ReadTdxFile(dir.Join("empty.day"), true, &bars, nullptr).code(), StorageCode::kEmpty);
  testing::WriteBytes(dir.Join("odd.day"), std::vector<unsigned char>(100, 1));
  EXPECT_EQ(ReadTdxFile(dir.Join("odd.day"), true, &bars, nullptr).code(), StorageCode::kRecordSize);

  std::vector<unsigned char> good;
  AppendDayRecord(&good, 20250102);
  AppendDayRecord(&good, 20250231);
  testing::WriteBytes(dir.Join("good.day"), good);
  size_t skipped = 0;
  ASSERT_EQ(ReadTdxFile(dir.Join("good.day"), true, &bars, &skipped).code(), StorageCode::kOk);
  EXPECT_EQ(bars.size(), 1u);
  EXPECT_EQ(skipped, 1u);
  // A path through a file is missing, not an error.
  EXPECT_EQ(ReadTdxFile(dir.Join("good.day/x"), true, &bars, nullptr).code(), StorageCode::kMissing);
  EXPECT_TRUE(bars.empty());
}

TEST(TdxMerge, StoredBarsAlwaysWin) {
  std::vector<KlineBar> stored = {Bar(300, 1), Bar(100, 2), Bar(300, 3)};
  std::vector<KlineBar> imported = {Bar(200, kTdxTickCount), Bar(100, kTdxTickCount), Bar(0, kTdxTickCount),
                                    Bar(400, kTdxTickCount), Bar(400, 77), Bar(-1, kTdxTickCount)};
  std::vector<KlineBar> merged = MergeDayBars(stored, imported);
  ASSERT_EQ(merged.size(), 5u);
  EXPECT_EQ(merged[0].timestamp, 100);
  EXPECT_EQ(merged[0].tickCount, 2);
  EXPECT_EQ(merged[1].timestamp, 200);
  EXPECT_EQ(merged[1].tickCount, kTdxTickCount);
  EXPECT_EQ(merged[2].timestamp, 300);
  EXPECT_EQ(merged[2].tickCount, 3);  // the later of two stored bars
  EXPECT_EQ(merged[3].tickCount, kTdxTickCount);  // the first of two imported ones
  EXPECT_EQ(merged[4].timestamp, -1);  // unsigned order: last
}

TEST(TdxMerge, MinuteBarsPairByTimeOfDay) {
  // The stored night bar carries another date than the imported one.
  std::vector<KlineBar> stored = {Bar(Wall(2025, 1, 4, 0, 30)), Bar(Wall(2025, 1, 6, 9, 1))};
  std::vector<KlineBar> imported = {Bar(Wall(2025, 1, 6, 0, 30), kTdxTickCount),
                                    Bar(Wall(2025, 1, 6, 9, 1), kTdxTickCount),
                                    Bar(Wall(2025, 1, 6, 9, 2), kTdxTickCount)};
  std::vector<KlineBar> restamped = MergeMinuteBars(stored, imported);
  ASSERT_EQ(restamped.size(), 3u);
  EXPECT_EQ(restamped[0].timestamp, Wall(2025, 1, 4, 0, 30));
  EXPECT_EQ(restamped[0].tickCount, kTdxTickCount);
  EXPECT_EQ(restamped[2].timestamp, Wall(2025, 1, 6, 9, 2));
  std::vector<KlineBar> merged = MergeDayBars(stored, restamped);
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_EQ(merged[0].tickCount, 5);
  EXPECT_EQ(merged[1].tickCount, 5);
  EXPECT_EQ(merged[2].tickCount, kTdxTickCount);
}

TEST(TdxMerge, NightBarsJoinTheFollowingDayAndTrailingNightIsLeftOut) {
  // TDX dates night bars with their trading day: Tuesday's night (Monday
  // evening) and Monday's night (Friday evening) both carry the trading day.
  std::vector<unsigned char> bytes;
  AppendMinuteRecord(&bytes, 2025, 1, 6, 21, 1);  // trading day Monday 6th: Friday night
  AppendMinuteRecord(&bytes, 2025, 1, 6, 9, 1);
  AppendMinuteRecord(&bytes, 2025, 1, 7, 21, 1);  // trading day Tuesday 7th: Monday night
  AppendMinuteRecord(&bytes, 2025, 1, 7, 21, 2);
  AppendMinuteRecord(&bytes, 2025, 1, 7, 9, 1);
  AppendMinuteRecord(&bytes, 2025, 1, 7, 15, 0);
  AppendMinuteRecord(&bytes, 2025, 1, 8, 21, 1);  // Tuesday night, its day not in the file yet
  AppendMinuteRecord(&bytes, 2025, 1, 8, 21, 2);
  std::vector<KlineBar> bars = Parse(bytes, false);
  ASSERT_EQ(bars.size(), 8u);
  size_t trailing = 0;
  std::vector<TdxTradingDay> days = GroupTdxMinuteBars(bars, &trailing);
  EXPECT_EQ(trailing, 2u);
  ASSERT_EQ(days.size(), 2u);
  EXPECT_EQ(days[0].tradingDay, "20250106");
  ASSERT_EQ(days[0].bars.size(), 2u);
  EXPECT_EQ(days[0].bars[0].timestamp, Wall(2025, 1, 3, 21, 1));  // back to Friday
  EXPECT_EQ(days[0].bars[1].timestamp, Wall(2025, 1, 6, 9, 1));
  EXPECT_EQ(days[1].tradingDay, "20250107");
  ASSERT_EQ(days[1].bars.size(), 4u);
  EXPECT_EQ(days[1].bars[0].timestamp, Wall(2025, 1, 6, 21, 1));  // back to Monday
  EXPECT_EQ(days[1].bars[1].timestamp, Wall(2025, 1, 6, 21, 2));
  EXPECT_EQ(days[1].bars[3].timestamp, Wall(2025, 1, 7, 15, 0));

  EXPECT_TRUE(GroupTdxMinuteBars({}, &trailing).empty());
  EXPECT_EQ(trailing, 0u);
}

TEST(TdxMerge, NightBarsAfterMidnightLieOnTheCalendarDayTheyTraded) {
  // TDX dates every minute of a night session with the trading day.
  struct Case {
    int tradingDay;  // January 2025: 6 is a Monday, 8 a Wednesday
    const char* tradingDayText;
    int expectedDay[5];  // calendar day of each imported bar
  };
  const int hm[5][2] = {{21, 0}, {23, 59}, {0, 0}, {2, 30}, {9, 0}};
  const Case cases[] = {
      {6, "20250106", {3, 3, 4, 4, 6}},  // Friday evening, Saturday morning, Monday
      {8, "20250108", {7, 7, 8, 8, 8}},  // Tuesday evening, then Wednesday's own date
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tradingDay);
    std::vector<unsigned char> bytes;
    for (const auto& t : hm) AppendMinuteRecord(&bytes, 2025, 1, c.tradingDay, t[0], t[1]);
    size_t trailing = 9;
    std::vector<TdxTradingDay> days = GroupTdxMinuteBars(Parse(bytes, false), &trailing);
    EXPECT_EQ(trailing, 0u);
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].tradingDay, c.tradingDayText);
    ASSERT_EQ(days[0].bars.size(), 5u);
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(days[0].bars[i].timestamp, Wall(2025, 1, c.expectedDay[i], hm[i][0], hm[i][1])) << i;
  }
}

}  // namespace
}  // namespace ostrevin
