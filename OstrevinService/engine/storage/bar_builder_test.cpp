/*
 * Feeds hand-made ticks, quotes and stored bars to the bar functions and checks the bars that come
 * out. Ticks are stamped with the wall clock read as UTC, and an intraday bar carries the time at
 * which its period ends. UpdateBar keeps no state, so Feed holds what a caller must carry between
 * ticks: the active bar, the previous tick and the finished bars. Later tests cover the day bar,
 * the merge with a bar left by an earlier run, and the close times.
 */
#include "OstrevinService/engine/storage/bar_builder.h"

#include <gtest/gtest.h>

#include <cstring>

#include "OstrevinService/engine/storage/storage_test_util.h"
#include "common/cst_clock.h"
#include "common/text.h"

namespace ostrevin {
namespace {

int64_t At(int h, int m, int s) { return UtcSecondsFromCivil(2026, 1, 5, h, m, s); }

TickRecord T(int64_t t, int64_t volume, double price = 10, double turnover = 0, int64_t oi = 0) {
  TickRecord r{};
  r.timestamp = t;
  r.volume = volume;
  r.lastPrice = price;
  r.turnover = turnover;
  r.openInterest = oi;
  return r;
}

// Feeds ticks through UpdateBar like the consumer: only ticks whose volume
// changed become the previous tick.
struct Feed {
  explicit Feed(int64_t p) : period(p) {}
  int64_t period;
  KlineBar active{};
  TickRecord prev{};
  std::vector<KlineBar> closed;
  bool Push(const TickRecord& t) {
    KlineBar c{};
    bool started = UpdateBar(period, t, prev, &active, &c);
    if (c.timestamp != 0) closed.push_back(c);
    // A tick stamped 0 or earlier does not become prev, so the next deltas still start from the
    // last tick with a valid time.
    if (t.timestamp > 0) prev = t;
    return started;
  }
};

TEST(UpdateBar, FiveSecondBarsOpenUpdateAndClose) {
  Feed f(5);
  EXPECT_TRUE(f.Push(T(At(9, 0, 0), 10, 100)));
  // 09:00:00 divides evenly by 5, so the stamp is t - 0 + 5, the end of the period.
  EXPECT_EQ(f.active.timestamp, At(9, 0, 5));
  EXPECT_EQ(f.active.tickCount, 0);  // no active bar: zero deltas
  EXPECT_FALSE(f.Push(T(At(9, 0, 3), 12, 103, 24, 5)));
  EXPECT_FALSE(f.Push(T(At(9, 0, 5), 15, 99, 54, 7)));  // t equal to the bar time
  // Sums of the two updates: volume 2 + 3, turnover 24 + 30, open interest 5 + 2. The opening tick
  // added no volume.
  EXPECT_EQ(f.active.volume, 5);
  EXPECT_DOUBLE_EQ(f.active.turnover, 54);
  EXPECT_EQ(f.active.openInterestDelta, 7);
  EXPECT_EQ(f.active.tickCount, 2);
  EXPECT_DOUBLE_EQ(f.active.high, 103);
  EXPECT_DOUBLE_EQ(f.active.low, 99);
  EXPECT_DOUBLE_EQ(f.active.close, 99);
  // One second past the bar's end closes it. The tick that opens the next bar brings its own
  // deltas: 18 - 15 = 3, 84 - 54 = 30 and 6 - 7 = -1.
  EXPECT_TRUE(f.Push(T(At(9, 0, 6), 18, 101, 84, 6)));
  ASSERT_EQ(f.closed.size(), 1u);
  EXPECT_EQ(f.closed[0].timestamp, At(9, 0, 5));
  EXPECT_EQ(f.active.timestamp, At(9, 0, 10));
  EXPECT_EQ(f.active.volume, 3);
  EXPECT_DOUBLE_EQ(f.active.turnover, 30);
  EXPECT_EQ(f.active.openInterestDelta, -1);
  EXPECT_EQ(f.active.tickCount, 1);
}

TEST(UpdateBar, BoundariesPeriodsAndVolumeRules) {
  {
    Feed f(60);
    // With no active bar, a tick on the boundary opens the period that starts there. Had a bar
    // stamped 09:01:00 been under way, the same tick would still belong to it, because the test is
    // t <= timestamp.
    f.Push(T(At(9, 1, 0), 1));
    EXPECT_EQ(f.active.timestamp, At(9, 2, 0));
  }
  {
    Feed f(60);
    f.Push(T(At(9, 0, 1), 10, 100, 1000, 50));
    KlineBar before = f.active;
    f.Push(T(At(9, 0, 20), 10, 105, 1000, 60));  // dV 0
    // A price within the period moves high, low and close, but volume, count and open interest are
    // added only for dV > 0. Here dV is 8 - 10 = -2, so the fall of open interest to 40 is
    // ignored.
    f.Push(T(At(9, 0, 30), 8, 95, 900, 40));    // dV < 0
    EXPECT_DOUBLE_EQ(f.active.high, 105);
    EXPECT_DOUBLE_EQ(f.active.low, 95);
    EXPECT_DOUBLE_EQ(f.active.close, 95);
    EXPECT_EQ(f.active.volume, before.volume);
    EXPECT_EQ(f.active.tickCount, before.tickCount);
    EXPECT_EQ(f.active.openInterestDelta, before.openInterestDelta);
  }
  // The period is checked before t % period, which would be undefined for 0.
  for (int64_t p : {0, -5}) {
    KlineBar active = testing::Bar(At(9, 0, 5));
    KlineBar copy = active, closed{};
    EXPECT_FALSE(UpdateBar(p, T(At(9, 0, 7), 5), T(At(9, 0, 1), 1), &active, &closed));
    EXPECT_TRUE(testing::SameBar(active, copy));
    EXPECT_EQ(closed.timestamp, 0);
  }
}

TEST(UpdateBar, NewBarCarriesTheFirstTickDeltasButNeverNegativeOnes) {
  KlineBar active = testing::Bar(At(9, 0, 5));
  KlineBar closed{};
  ASSERT_TRUE(UpdateBar(5, T(At(9, 0, 7), 15, 10, 150, 30), T(At(9, 0, 4), 10, 10, 100, 20), &active, &closed));
  EXPECT_EQ(active.volume, 5);
  EXPECT_DOUBLE_EQ(active.turnover, 50);
  EXPECT_EQ(active.openInterestDelta, 10);
  EXPECT_EQ(active.tickCount, 1);

  // A reset of the cumulative volume opens a bar with nothing traded in it.
  active = testing::Bar(At(9, 0, 5));
  // dV is 3 - 10 = -7, which clears the turnover and open-interest deltas too; the old bar is
  // still closed and a new one opens with time 09:00:10.
  ASSERT_TRUE(UpdateBar(5, T(At(9, 0, 7), 3, 10, 30, 5), T(At(9, 0, 4), 10, 10, 100, 20), &active, &closed));
  EXPECT_EQ(active.volume, 0);
  EXPECT_DOUBLE_EQ(active.turnover, 0);
  EXPECT_EQ(active.openInterestDelta, 0);
  EXPECT_EQ(active.tickCount, 0);
}

TEST(UpdateBar, TickWithoutTimeMovesNothing) {
  Feed f(60);
  f.Push(T(At(9, 0, 1), 10));
  KlineBar before = f.active;
  TickRecord prevBefore = f.prev;
  EXPECT_FALSE(f.Push(T(0, 20, 999)));
  EXPECT_FALSE(f.Push(T(-60, 30, 999)));
  EXPECT_TRUE(testing::SameBar(f.active, before));
  EXPECT_TRUE(f.closed.empty());
  EXPECT_EQ(std::memcmp(&f.prev, &prevBefore, sizeof prevBefore), 0);
  // And with no active bar none is opened near 1970.
  KlineBar none{};
  // Without the guard on t this would give 0 - 0 + 60, a bar stamped 60. closedBar may be null.
  EXPECT_FALSE(UpdateBar(60, T(0, 5), TickRecord{}, &none, nullptr));
  EXPECT_EQ(none.timestamp, 0);
}

QuoteSnapshot Snap(const char* exchange, const char* id, const char* actionDay, const char* time) {
  QuoteSnapshot s{};
  CopyField(s.ExchangeID, exchange);
  CopyField(s.InstrumentID, id);
  CopyField(s.ActionDay, actionDay);
  CopyField(s.TradingDay, "20260105");
  CopyField(s.UpdateTime, time);
  return s;
}

TEST(MakeTickRecord, CopiesTheQuoteAndStampsWallClockAsUtc) {
  QuoteSnapshot s = Snap("SHFE", "rb2605", "20260105", "21:00:01");
  // Only the low 16 bits of the milliseconds are kept, so 65536 + 500 comes out as 500.
  s.UpdateMillisec = 0x10000 + 500;
  s.LastPrice = 3500;
  s.OpenPrice = 3490;
  s.HighestPrice = 3510;
  s.LowestPrice = 3480;
  s.PreClosePrice = 3470;
  s.AveragePrice = 3495;
  s.Volume = -7;
  s.OpenInterest = 123456789012;
  s.Turnover = 1e9;
  s.Levels[0] = {3499, 11, 3501, 12};
  // 2^32 + 9 loses its high half and leaves 9.
  TickRecord t = MakeTickRecord(s, (int64_t{1} << 32) + 9, false);
  EXPECT_EQ(+t.timestamp, UtcSecondsFromCivil(2026, 1, 5, 21, 0, 1));
  EXPECT_EQ(+t.millisec, 500);
  EXPECT_EQ(+t.volumeDelta, 9);
  EXPECT_EQ(+t.volume, -7);
  EXPECT_EQ(+t.openInterest, 123456789012);
  EXPECT_DOUBLE_EQ(t.lastPrice, 3500);
  EXPECT_DOUBLE_EQ(t.openPrice, 3490);
  EXPECT_DOUBLE_EQ(t.highestPrice, 3510);
  EXPECT_DOUBLE_EQ(t.lowestPrice, 3480);
  EXPECT_DOUBLE_EQ(t.preClosePrice, 3470);
  EXPECT_DOUBLE_EQ(t.averagePrice, 3495);
  EXPECT_DOUBLE_EQ(t.turnover, 1e9);
  EXPECT_DOUBLE_EQ(t.bidPrice1, 3499);
  EXPECT_EQ(+t.bidVolume1, 11);
  EXPECT_DOUBLE_EQ(t.askPrice1, 3501);
  EXPECT_EQ(+t.askVolume1, 12);

  // A day of seven digits and an hour of 25 both give timestamp 0, which UpdateBar refuses.
  EXPECT_EQ(+MakeTickRecord(Snap("SHFE", "rb2605", "2026010", "21:00:01"), 0, false).timestamp, 0);
  EXPECT_EQ(+MakeTickRecord(Snap("SHFE", "rb2605", "20260105", "25:00:00"), 0, false).timestamp, 0);
}

TEST(MakeTickRecord, SimulationFrontTakesTheActionDayOfEveryExchange) {
  // DCE would use today's date against a real front; the simulation uses
  // the quote's own ActionDay.
  TickRecord t = MakeTickRecord(Snap("DCE", "m2605", "20200302", "10:00:00"), 0, true);
  EXPECT_EQ(+t.timestamp, UtcSecondsFromCivil(2020, 3, 2, 10, 0, 0));
}

TEST(SnapshotToDayBar, StampsCstMidnightAndCountsRisingVolume) {
  QuoteSnapshot s = Snap("SHFE", "rb2605", "20260105", "21:00:00");
  s.OpenPrice = 1;
  s.HighestPrice = 4;
  s.LowestPrice = 0.5;
  s.LastPrice = 3;
  s.Volume = 100;
  s.Turnover = 1000;
  s.OpenInterest = 5000;
  s.PreOpenInterest = 4900;
  KlineBar day{};
  ASSERT_TRUE(SnapshotToDayBar(s, &day));
  // 16:00 UTC of the calendar day before, whatever the machine's zone.
  EXPECT_EQ(day.timestamp, UtcSecondsFromCivil(2026, 1, 4, 16, 0, 0));
  EXPECT_EQ(day.volume, 100);
  // The zeroed bar had volume 0, so 100 counts as a rise and adds one tick.
  EXPECT_EQ(day.tickCount, 1);
  EXPECT_EQ(day.openInterestDelta, 100);
  EXPECT_DOUBLE_EQ(day.high, 4);
  ASSERT_TRUE(SnapshotToDayBar(s, &day));  // volume did not rise
  EXPECT_EQ(day.tickCount, 1);
  // The night's first minute bar lies 5 h 1 min after the day bar's stamp.
  EXPECT_EQ(UtcSecondsFromCivil(2026, 1, 4, 21, 1, 0) - day.timestamp, 5 * 3600 + 60);

  for (const char* bad : {"2026010", "", "2026AB05", "20261305", "unterminated"}) {
    QuoteSnapshot b = s;
    CopyField(b.TradingDay, bad);
    // This entry is only a label: the whole field is filled with digits so that byte 8, which must
    // be zero, is not.
    if (std::strcmp(bad, "unterminated") == 0) std::memset(b.TradingDay, '1', sizeof b.TradingDay);
    KlineBar keep = testing::Bar(77);
    EXPECT_FALSE(SnapshotToDayBar(b, &keep)) << bad;
    EXPECT_EQ(keep.timestamp, 77) << bad;
  }
}

KlineBar Stored(int64_t t, double open, double high, double low, int64_t volume, int32_t count) {
  KlineBar b{};
  b.timestamp = t;
  b.open = open;
  b.high = high;
  b.low = low;
  b.close = 99;
  b.volume = volume;
  b.turnover = volume * 10.0;
  b.openInterestDelta = -3;
  b.tickCount = count;
  return b;
}

TEST(ContinueStoredBar, AddsTheStoredPartOfThePeriodOnlyForTheSamePeriod) {
  const KlineBar opened = Stored(3660, 12, 14, 11, 5, 2);
  // First row: the stored open 10 wins, high is max(14, 13), low min(11, 9), volume 5 + 100, count
  // 2 + 7. In the second row zeros mean no price; a plain minimum would give a low of 0. The last
  // two rows must leave the bar as it was.
  struct Case {
    const char* what;
    KlineBar stored;
    bool continued;
    double open, high, low;
    int64_t volume;
    int32_t count;
  } cases[] = {
      {"same period", Stored(3660, 10, 13, 9, 100, 7), true, 10, 14, 9, 105, 9},
      {"stored without prices", Stored(3660, 0, 0, 0, 100, 7), true, 12, 14, 11, 105, 9},
      {"earlier period", Stored(3600, 10, 13, 9, 100, 7), false, 12, 14, 11, 5, 2},
      {"imported bar", Stored(3660, 10, 13, 9, 100, kImportedBarTickCount), false, 12, 14, 11, 5, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KlineBar b = opened;
    EXPECT_EQ(ContinueStoredBar(c.stored, &b), c.continued);
    EXPECT_EQ(b.open, c.open);
    EXPECT_EQ(b.high, c.high);
    EXPECT_EQ(b.low, c.low);
    EXPECT_EQ(b.close, 99);
    EXPECT_EQ(b.volume, c.volume);
    EXPECT_EQ(b.turnover, c.volume * 10.0);
    EXPECT_EQ(b.openInterestDelta, c.continued ? -6 : -3);
    EXPECT_EQ(b.tickCount, c.count);
  }
}

TEST(ContinueStoredBar, DayBarKeepsStoredPricesAndTheSnapshotTotals) {
  KlineBar day = Stored(1000, 12, 14, 11, 500, 40);
  // The snapshot's volume is already the day's total, so adding the stored 300 would count it
  // twice; 500 and 40 stay, and only open, high and low merge.
  ContinueStoredDayBar(Stored(1000, 10, 15, 10.5, 300, 30), &day);
  EXPECT_EQ(day.open, 10);
  EXPECT_EQ(day.high, 15);
  EXPECT_EQ(day.low, 10.5);
  EXPECT_EQ(day.volume, 500);
  EXPECT_EQ(day.tickCount, 40);
  KlineBar other = Stored(2000, 12, 14, 11, 500, 40);
  ContinueStoredDayBar(Stored(1000, 10, 15, 10.5, 300, 30), &other);
  EXPECT_EQ(other.open, 12);
}

TEST(AfterClose, WindowsOfOrdinaryAndTreasuryFutures) {
  // Rows sit on the edges of both windows. TA605 begins with T, but its exchange is not CFFEX, so
  // the 15:00 close applies. 16:00:00 is false because the window covers only the 15 o'clock hour.
  struct Case {
    const char* exchange;
    const char* id;
    const char* time;
    bool after;
  } cases[] = {
      {"SHFE", "rb2605", "15:00:00", false}, {"SHFE", "rb2605", "15:00:01", true},
      {"SHFE", "rb2605", "15:00:30", true},  {"SHFE", "rb2605", "15:59:59", true},
      {"SHFE", "rb2605", "16:00:00", false}, {"CFFEX", "T2606", "15:10:00", false},
      {"CFFEX", "TF2606", "15:15:00", false}, {"CFFEX", "TS2606", "15:15:01", true},
      {"CFFEX", "TL2606", "15:59:59", true}, {"CFFEX", "IF2606", "15:00:01", true},
      {"CZCE", "TA605", "15:00:01", true},   {"SHFE", "rb2605", "bad", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsAfterClose(c.exchange, c.id, c.time), c.after) << c.id << " " << c.time;
  EXPECT_TRUE(IsTreasuryFuture("CFFEX", "T2606"));
  EXPECT_FALSE(IsTreasuryFuture("CFFEX", "TX2606"));
  EXPECT_FALSE(IsTreasuryFuture("SHFE", "T2606"));
}

TEST(AfterClose, TreasuryCloseIsATradingPeriodEnd) {
  bool found = false;
  // IsAfterClose has 15:15 written into it, so the list of period ends must contain the same time,
  // or the two would disagree on when treasury trading stops.
  for (const HourMinute& e : TradingPeriodEnds) found = found || (e.hour == 15 && e.minute == 15);
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace ostrevin
