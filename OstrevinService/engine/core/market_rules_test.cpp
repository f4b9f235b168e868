/*
 * Pins down the market rules with fixed inputs: state keys, exchange lookup, wall-clock
 * conversion, night and day classification, and the dating of night bars. The fixture installs a
 * small fake instrument index through the lookup hook before a test body runs and takes it out
 * afterwards, so lookups see two known entries plus the built-in tables. Where a result depends on
 * today's date, the test swaps the clock source for a settable one, and teardown resets it. Hook,
 * index pointer and clock are shared by the whole process, so these tests must run one after
 * another.
 */
#include "OstrevinService/engine/core/market_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "common/cst_clock.h"

namespace ostrevin {
namespace {

// Borrowed from the running fixture, which owns the map; null between tests, when a lookup simply
// misses.
std::map<std::string, std::string>* g_index = nullptr;

bool FakeIndex(void*, const char* id, char* out, size_t n) {
  if (!g_index) return false;
  auto it = g_index->find(id);
  if (it == g_index->end()) return false;
  std::snprintf(out, n, "%s", it->second.c_str());
  return true;
}

// Has static lifetime because the setter keeps the pointer, not a promise to copy: the struct must
// outlive its installation.
const InstrumentExchangeLookup kFake{&FakeIndex, nullptr};

class MarketRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_index = &index_;
    SetInstrumentExchangeLookup(&kFake);
  }
  // The hook goes first, then the pointer, both before index_ is destroyed with the fixture;
  // otherwise a later lookup could read a dead map.
  void TearDown() override {
    SetInstrumentExchangeLookup(nullptr);
    g_index = nullptr;
    SetNowSourceForTest(nullptr);
  }
  std::map<std::string, std::string> index_{{"ZN2506", "SHFE"}, {"sc2508", "INE"}};
};

TEST_F(MarketRulesTest, StateKeys) {
  EXPECT_EQ(MakeStateKey("SHFE", "rb2505"), "30#rb2505");
  // ResolveExchange finds SHFE for rb2505, yet the key gets number 0: an exchange missing from the
  // index is not guessed from the prefix tables here.
  EXPECT_EQ(MakeStateKey("", "rb2505"), "0#rb2505");
  // An exchange that is given but unknown also yields 0.
  EXPECT_EQ(MakeStateKey("shfe", "rb2505"), "0#rb2505");
  EXPECT_EQ(MakeStateKey("CZCE", "AP505"), "28#AP505");
  EXPECT_EQ(MakeStateKey(nullptr, "sc2508"), "48#sc2508");
  EXPECT_EQ(MakeStateKey(nullptr, "zn2506"), "0#zn2506");  // the index holds only upper case
  EXPECT_EQ(MakeStateKey(nullptr, nullptr), "0#");
}

TEST_F(MarketRulesTest, ResolveExchange) {
  struct Case { const char* id; const char* exchange; } cases[] = {
      {"ag2506", "SHFE"}, {"m2509", "DCE"},   {"pp2509", "DCE"},   {"AP510", "CZCE"},  {"CF509", "CZCE"},
      {"MA509", "CZCE"},  {"IF2506", "CFFEX"}, {"IM2506", "CFFEX"}, {"i2509", "DCE"},   {"T2509", "CFFEX"},
      {"TS2509", "CFFEX"}, {"TA509", "CZCE"}, {"xx2505", "UNKNOWN"}, {"rb2505", "SHFE"}, {"sc2508", "INE"},
      {"zn2506", "SHFE"},  // upper-cased index hit
      // Two-letter prefixes that the one-letter DCE fallbacks would swallow.
      {"PK510", "CZCE"}, {"PF510", "CZCE"}, {"PX509", "CZCE"}, {"PR509", "CZCE"}, {"CY509", "CZCE"},
      {"CJ509", "CZCE"}, {"JR509", "CZCE"}, {"PM509", "CZCE"}, {"ao2509", "SHFE"}, {"ad2509", "SHFE"},
      {"br2509", "SHFE"}, {"ps2509", "GFEX"}, {"bc2509", "UNKNOWN"}, {"si2509", "UNKNOWN"}, {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveExchange(c.id), c.exchange) << c.id;
  // Null behaves like the empty id: an empty result, not "UNKNOWN".
  EXPECT_EQ(ResolveExchange(nullptr), "");
}

TEST_F(MarketRulesTest, EpochSecondsOfWallClock) {
  // The wall clock is counted as if it were UTC, so this value lies eight hours after the real
  // instant of 09:00 CST. Don't compare it with values from Cst below.
  const int64_t nineOclock = UtcSecondsFromCivil(2025, 5, 6, 9, 0, 0);
  // A fraction after the seconds is dropped, while a short field, a letter among the digits or an
  // impossible date such as 29 February 2025 gives 0.
  struct Case { const char* date; const char* time; int64_t want; } cases[] = {
      {"20250506", "09:00:00", nineOclock},
      {"20250506", "09:00:00.5", nineOclock},
      {"2025056", "09:00:00", 0},
      {"20251306", "09:00:00", 0},
      {"20250431", "09:00:00", 0},
      {"20250229", "09:00:00", 0},
      {"20250506", "9:00:00", 0},
      {"20250506", "25:00:00", 0},
      {"20250506", "09:60:00", 0},
      {"2025O506", "09:00:00", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ToEpochSeconds("SHFE", c.date, c.time), c.want) << c.date << " " << c.time;
  EXPECT_EQ(ToEpochSeconds(nullptr, "20250506", "09:00:00"), nineOclock);
  EXPECT_EQ(ToEpochSeconds("", "20250506", "09:00:00"), nineOclock);
}

int64_t g_nowMs = 0;
int64_t Now() { return g_nowMs; }

TEST_F(MarketRulesTest, DceUsesTodaysChinaDate) {
  SetNowSourceForTest(&Now);
  // 2025-05-06 22:00 CST: a night quote stamped with the next trading day.
  g_nowMs = (CstMidnightEpoch(2025, 5, 6) + 22 * 3600) * 1000;
  EXPECT_EQ(ToEpochSeconds("DCE", "20250507", "22:00:01"), UtcSecondsFromCivil(2025, 5, 6, 22, 0, 1));
  // The stamped date has no influence for DCE, however far off it is.
  EXPECT_EQ(ToEpochSeconds("DCE", "19990101", "22:00:01"), UtcSecondsFromCivil(2025, 5, 6, 22, 0, 1));
  // Just after midnight a late 23:59:59 push still belongs to the day before.
  g_nowMs = (CstMidnightEpoch(2025, 5, 7) + 30) * 1000;
  EXPECT_EQ(ToEpochSeconds("DCE", "20250507", "23:59:59"), UtcSecondsFromCivil(2025, 5, 6, 23, 59, 59));
  // 00:00:10 is earlier than 20:00:00, so the step back does not apply and the quote keeps the
  // clock's date, 7 May.
  EXPECT_EQ(ToEpochSeconds("DCE", "20250507", "00:00:10"), UtcSecondsFromCivil(2025, 5, 7, 0, 0, 10));
}

// Real epoch seconds of a CST wall-clock time, unlike the as-if-UTC values ToEpochSeconds returns.
int64_t Cst(int y, int m, int d, int hh, int mm, int ss) { return CstMidnightEpoch(y, m, d) + hh * 3600 + mm * 60 + ss; }

TEST_F(MarketRulesTest, NightTimeAndDayKeys) {
  EXPECT_FALSE(IsNightTime(Cst(2025, 5, 6, 20, 59, 59)));
  EXPECT_TRUE(IsNightTime(Cst(2025, 5, 6, 21, 0, 0)));
  EXPECT_TRUE(IsNightTime(Cst(2025, 5, 6, 23, 59, 59)));
  // Night ends at midnight for this rule, so a bar at 00:30 takes its own calendar date as day
  // key.
  EXPECT_FALSE(IsNightTime(Cst(2025, 5, 7, 0, 30, 0)));
  // A night bar passes the previous key through untouched, even when it is 0.
  EXPECT_EQ(DayKeyOf(Cst(2025, 5, 6, 22, 0, 0), 0), 0);
  EXPECT_EQ(DayKeyOf(Cst(2025, 5, 6, 22, 0, 0), 1234), 1234);
  EXPECT_EQ(DayKeyOf(Cst(2025, 5, 7, 9, 1, 0), 0), CstMidnightEpoch(2025, 5, 7));
}

KlineBar Bar(int64_t t) {
  KlineBar b{};
  b.timestamp = t;
  b.close = 1;
  return b;
}

TEST_F(MarketRulesTest, FixNightBarDates) {
  std::vector<KlineBar> day = {Bar(Cst(2025, 5, 7, 9, 1, 0)), Bar(Cst(2025, 5, 7, 15, 0, 0))};
  std::vector<KlineBar> out;
  EXPECT_TRUE(FixNightBarDates(day, &out));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].timestamp, day[0].timestamp);

  // Wednesday's trading day: night bars dated Wednesday move back to Tuesday.
  std::vector<KlineBar> wed = {Bar(Cst(2025, 5, 7, 21, 1, 0)), Bar(Cst(2025, 5, 7, 9, 1, 0))};
  EXPECT_TRUE(FixNightBarDates(wed, &out));
  EXPECT_EQ(out[0].timestamp, Cst(2025, 5, 6, 21, 1, 0));
  EXPECT_EQ(out[1].timestamp, wed[1].timestamp);

  // Monday's trading day: the night bars traded on Friday.
  std::vector<KlineBar> mon = {Bar(Cst(2025, 5, 12, 21, 1, 0)), Bar(Cst(2025, 5, 12, 9, 1, 0))};
  EXPECT_TRUE(FixNightBarDates(mon, &out));
  // 12 May 2025 is a Monday, so three days back gives Friday 9 May at the same time of day.
  EXPECT_EQ(out[0].timestamp, Cst(2025, 5, 9, 21, 1, 0));

  // out still holds Monday's two bars here: empty input must report false and also clear them.
  EXPECT_FALSE(FixNightBarDates({}, &out));
  EXPECT_TRUE(out.empty());
}

TEST_F(MarketRulesTest, MarketNumbers) {
  EXPECT_EQ(MarketNumberOf("GFEX"), 66);
  EXPECT_EQ(MarketNumberOf("gfex"), 0);
  EXPECT_EQ(MarketNumberOf(nullptr), 0);
  EXPECT_STREQ(ExchangeOfMarketNumber(47), "CFFEX");
  // An unassigned number gives null rather than an empty string, so callers must check before
  // using the text.
  EXPECT_EQ(ExchangeOfMarketNumber(1), nullptr);
}

}  // namespace
}  // namespace ostrevin
