/*
 * Checks how a raw CTP quote becomes the engine's packed record: text cuts and zero fill, the
 * double and open-interest filters, the millisecond clamp and the exchange filled in from the
 * instrument. Table cases start from one valid field, change a few members and look at the
 * converted record. Separate tests compare whole records or text fields byte by byte. The exchange
 * lookup is state outside the conversion's arguments, so the test that installs one must take it
 * out again.
 */
#include "OstrevinService/engine/quote/quote_snapshot.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "OstrevinService/engine/core/market_rules.h"
#include "common/text.h"

namespace ostrevin {
namespace {

// The valid baseline. TradingDay and ActionDay differ, and only bid level 1 and ask level 5 are
// filled, so a swapped day, side or level index shows up in a comparison.
CThostFtdcDepthMarketDataField Sample() {
  CThostFtdcDepthMarketDataField f;
  std::memset(&f, 0, sizeof(f));
  std::strcpy(f.InstrumentID, "rb2505");
  std::strcpy(f.ExchangeInstID, "rb2505");
  std::strcpy(f.ExchangeID, "SHFE");
  std::strcpy(f.TradingDay, "20250103");
  std::strcpy(f.ActionDay, "20250102");
  std::strcpy(f.UpdateTime, "21:00:01");
  f.UpdateMillisec = 500;
  f.LastPrice = 3300;
  f.Volume = 12;
  f.OpenInterest = 1000;
  f.PreOpenInterest = 900;
  f.BidPrice1 = 3299;
  f.BidVolume1 = 5;
  f.AskPrice5 = 3305;
  f.AskVolume5 = 7;
  return f;
}

QuoteSnapshot Convert(const CThostFtdcDepthMarketDataField& f) {
  QuoteSnapshot q;
  std::memset(&q, 0xAB, sizeof(q));  // conversion must write every byte
  ConvertDepthMarketData(&f, &q);
  return q;
}

// in edits a fresh Sample() and check reads the converted record. std::function lets one table
// hold lambdas with and without captures.
struct Case {
  const char* name;
  std::function<void(CThostFtdcDepthMarketDataField&)> in;
  std::function<void(const QuoteSnapshot&)> check;
};

TEST(ConvertDepthMarketData, Cases) {
  const double kInf = std::numeric_limits<double>::infinity();
  const double kNan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"fields copied", [](auto&) {},
       [](const QuoteSnapshot& q) {
         EXPECT_STREQ(q.InstrumentID, "rb2505");
         EXPECT_STREQ(q.ExchangeInstID, "rb2505");
         EXPECT_STREQ(q.TradingDay, "20250103");
         EXPECT_STREQ(q.ActionDay, "20250102");
         EXPECT_STREQ(q.UpdateTime, "21:00:01");
         EXPECT_EQ(+q.LastPrice, 3300);
         EXPECT_EQ(+q.Volume, 12);
         EXPECT_EQ(+q.OpenInterest, 1000);
         EXPECT_EQ(+q.PreOpenInterest, 900);
         EXPECT_EQ(+q.Levels[0].BidPrice, 3299);
         EXPECT_EQ(+q.Levels[0].BidVolume, 5);
         EXPECT_EQ(+q.Levels[4].AskPrice, 3305);
         EXPECT_EQ(+q.Levels[4].AskVolume, 7);
       }},
      {"filled exchange kept", [](auto& f) { std::strcpy(f.ExchangeID, "DCE"); },
       [](const QuoteSnapshot& q) { EXPECT_STREQ(q.ExchangeID, "DCE"); }},
      {"empty exchange from prefix", [](auto& f) { f.ExchangeID[0] = 0; },
       [](const QuoteSnapshot& q) { EXPECT_STREQ(q.ExchangeID, "SHFE"); }},
      {"empty exchange unknown",
       [](auto& f) {
         f.ExchangeID[0] = 0;
         std::strcpy(f.InstrumentID, "xx2505");
       },
       [](const QuoteSnapshot& q) { EXPECT_STREQ(q.ExchangeID, "UNKNOWN"); }},
      {"empty instrument leaves exchange empty",
       [](auto& f) {
         // Resolution needs an instrument to look at. With both texts empty the lookup is skipped
         // and the exchange stays empty instead of becoming "UNKNOWN".
         f.ExchangeID[0] = 0;
         f.InstrumentID[0] = 0;
       },
       [](const QuoteSnapshot& q) { EXPECT_STREQ(q.ExchangeID, ""); }},
      {"millisec -1", [](auto& f) { f.UpdateMillisec = -1; },
       [](const QuoteSnapshot& q) { EXPECT_EQ(+q.UpdateMillisec, 0); }},
      {"millisec 999", [](auto& f) { f.UpdateMillisec = 999; },
       [](const QuoteSnapshot& q) { EXPECT_EQ(+q.UpdateMillisec, 999); }},
      {"millisec 1000", [](auto& f) { f.UpdateMillisec = 1000; },
       [](const QuoteSnapshot& q) { EXPECT_EQ(+q.UpdateMillisec, 999); }},
      {"millisec 1500", [](auto& f) { f.UpdateMillisec = 1500; },
       [](const QuoteSnapshot& q) { EXPECT_EQ(+q.UpdateMillisec, 999); }},
      {"last DBL_MAX", [](auto& f) { f.LastPrice = DBL_MAX; },
       [](const QuoteSnapshot& q) { EXPECT_EQ(+q.LastPrice, 0.0); }},
      {"last -DBL_MAX", [](auto& f) { f.LastPrice = -DBL_MAX; },
       [](const QuoteSnapshot& q) { EXPECT_EQ(+q.LastPrice, 0.0); }},
      {"last +inf", [=](auto& f) { f.LastPrice = kInf; },
       [](const QuoteSnapshot& q) { EXPECT_EQ(+q.LastPrice, 0.0); }},
      {"last NaN", [=](auto& f) { f.LastPrice = kNan; },
       [](const QuoteSnapshot& q) { EXPECT_EQ(+q.LastPrice, 0.0); }},
      {"last 1e308 kept", [](auto& f) { f.LastPrice = 1.0e308; },
       [](const QuoteSnapshot& q) { EXPECT_EQ(+q.LastPrice, 1.0e308); }},
      {"last -42.5 kept", [](auto& f) { f.LastPrice = -42.5; },
       [](const QuoteSnapshot& q) { EXPECT_EQ(+q.LastPrice, -42.5); }},
      {"every double filtered",
       [](auto& f) {
         // LastPrice has cases of its own, and the two open-interest doubles are left out because
         // they end as integers and are tested further down.
         for (double* d : {&f.AveragePrice, &f.PreClosePrice, &f.OpenPrice, &f.HighestPrice, &f.LowestPrice,
                           &f.ClosePrice, &f.Turnover, &f.PreSettlementPrice, &f.SettlementPrice,
                           &f.UpperLimitPrice, &f.LowerLimitPrice, &f.PreDelta, &f.CurrDelta, &f.BandingUpperPrice,
                           &f.BandingLowerPrice, &f.BidPrice1, &f.BidPrice2, &f.BidPrice3, &f.BidPrice4,
                           &f.BidPrice5, &f.AskPrice1, &f.AskPrice2, &f.AskPrice3, &f.AskPrice4, &f.AskPrice5})
           *d = DBL_MAX;
       },
       [](const QuoteSnapshot& q) {
         for (double d : {q.AveragePrice, q.PreClosePrice, q.OpenPrice, q.HighestPrice, q.LowestPrice, q.ClosePrice,
                          q.Turnover, q.PreSettlementPrice, q.SettlementPrice, q.UpperLimitPrice, q.LowerLimitPrice,
                          q.PreDelta, q.CurrDelta, q.BandingUpperPrice, q.BandingLowerPrice})
           EXPECT_EQ(d, 0.0);
         for (const QuoteLevel& l : q.Levels) {
           EXPECT_EQ(+l.BidPrice, 0.0);
           EXPECT_EQ(+l.AskPrice, 0.0);
         }
       }},
      {"open interest truncates",
       [](auto& f) {
         // The cast goes toward zero: 12345.9 gives 12345, and -0.5 gives 0 where rounding down
         // would give -1.
         f.OpenInterest = 12345.9;
         f.PreOpenInterest = -0.5;
       },
       [](const QuoteSnapshot& q) {
         EXPECT_EQ(+q.OpenInterest, 12345);
         EXPECT_EQ(+q.PreOpenInterest, 0);
       }},
      {"open interest invalid gives 0",
       [=](auto& f) {
         f.OpenInterest = DBL_MAX;
         f.PreOpenInterest = kNan;
       },
       [](const QuoteSnapshot& q) {
         EXPECT_EQ(+q.OpenInterest, 0);
         EXPECT_EQ(+q.PreOpenInterest, 0);
       }},
      {"open interest beyond int64 gives 0",
       [=](auto& f) {
         // 1.0e19 is finite and passes the double filter, but lies above the int64 limit of about
         // 9.22e18, so the range check returns 0 before a cast that would be undefined. Minus
         // infinity already falls at the first filter.
         f.OpenInterest = 1.0e19;
         f.PreOpenInterest = -kInf;
       },
       [](const QuoteSnapshot& q) {
         EXPECT_EQ(+q.OpenInterest, 0);
         EXPECT_EQ(+q.PreOpenInterest, 0);
       }},
      {"unterminated texts cut",
       [](auto& f) {
         // No zero byte remains in these fields, so the cut must come from the size: 81 bytes keep
         // 80 characters and 9 bytes keep 8, with the last byte zero from the initial fill.
         std::memset(f.InstrumentID, 'A', sizeof(f.InstrumentID));
         std::memset(f.ExchangeID, 'B', sizeof(f.ExchangeID));
         std::memset(f.UpdateTime, '9', sizeof(f.UpdateTime));
       },
       [](const QuoteSnapshot& q) {
         EXPECT_EQ(std::string(q.InstrumentID), std::string(80, 'A'));
         EXPECT_EQ(std::string(q.ExchangeID), std::string(8, 'B'));
         EXPECT_EQ(std::string(q.UpdateTime), std::string(8, '9'));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CThostFtdcDepthMarketDataField f = Sample();
    c.in(f);
    c.check(Convert(f));
  }
}

TEST(ConvertDepthMarketData, SameInputGivesIdenticalBytes) {
  CThostFtdcDepthMarketDataField f = Sample();
  // Garbage after the terminators must not reach the record.
  std::memcpy(f.InstrumentID, "rb2505\0garbage", 14);
  // The zero sits at byte 5 of the one word copied for this field, so the mask keeps the low 40
  // bits and drops x and y.
  std::memcpy(f.UpdateTime, "09:00\0xy", 8);
  QuoteSnapshot a, b;
  // Different fills make a byte that the conversion fails to write show up as a difference between
  // a and b.
  std::memset(&a, 0x11, sizeof(a));
  std::memset(&b, 0x22, sizeof(b));
  ConvertDepthMarketData(&f, &a);
  ConvertDepthMarketData(&f, &b);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0);
  // Equal records alone would not reveal garbage copied into both, so the tail is checked too.
  // Index 6 is the terminator, so 7 is the first byte after it.
  for (size_t i = 7; i < sizeof(a.InstrumentID); ++i) EXPECT_EQ(a.InstrumentID[i], 0);
}

// The texts are copied a word at a time: a terminator at any position, or
// none, with bytes either side that fool a careless zero-byte test (0x01
// after a zero, 0x80 and above, GBK), gives the bounded copy's bytes.
TEST(ConvertDepthMarketData, TextsMatchTheBoundedCopyAtEveryTerminatorPosition) {
  const unsigned char pattern[] = {0x01, 0x80, 0xFF, 'a', 0x7F, 0xB0, 0x01, 0x81, 'Z'};
  // The pattern holds no zero, so the planted one is the only one, and shifting by nul changes its
  // neighbours. With nul 4, byte 5 gets pattern[0], which is 0x01: the borrow from the zero flags
  // it as well, and only taking the lowest flag finds byte 4.
  auto fill = [&](char* field, size_t size, size_t nul) {
    for (size_t i = 0; i < size; ++i) field[i] = static_cast<char>(pattern[(i + nul) % sizeof pattern]);
    if (nul < size) field[nul] = '\0';
  };
  // The upper bound is inclusive, so the last round leaves InstrumentID without a terminator.
  // UpdateTime, being shorter, is already unterminated from nul 9 on.
  for (size_t nul = 0; nul <= sizeof(CThostFtdcDepthMarketDataField::InstrumentID); ++nul) {
    SCOPED_TRACE(nul);
    CThostFtdcDepthMarketDataField f = Sample();
    fill(f.InstrumentID, sizeof f.InstrumentID, nul);
    fill(f.UpdateTime, sizeof f.UpdateTime, nul);
    const QuoteSnapshot q = Convert(f);
    char id[sizeof q.InstrumentID], time[sizeof q.UpdateTime];
    CopyField(id, f.InstrumentID);
    CopyField(time, f.UpdateTime);
    ASSERT_EQ(std::memcmp(q.InstrumentID, id, sizeof id), 0);
    ASSERT_EQ(std::memcmp(q.UpdateTime, time, sizeof time), 0);
  }
}

TEST(ConvertDepthMarketData, NullInputWritesNothing) {
  QuoteSnapshot q;
  std::memset(&q, 0x5A, sizeof(q));
  ConvertDepthMarketData(nullptr, &q);
  for (size_t i = 0; i < sizeof(q); ++i) ASSERT_EQ(reinterpret_cast<unsigned char*>(&q)[i], 0x5A);
  CThostFtdcDepthMarketDataField f = Sample();
  ConvertDepthMarketData(&f, nullptr);  // no crash
}

TEST(ConvertDepthMarketData, EmptyExchangeUsesTheInstrumentIndexFirst) {
  // Static storage keeps the object valid while its address is installed. Its answer INE differs
  // from the SHFE that the prefix gives, so the result tells which source was used.
  static const InstrumentExchangeLookup kIne{[](void*, const char* id, char* out, size_t n) {
                                               if (std::strcmp(id, "rb2505") != 0) return false;
                                               std::snprintf(out, n, "%s", "INE");
                                               return true;
                                             },
                                             nullptr};
  SetInstrumentExchangeLookup(&kIne);
  CThostFtdcDepthMarketDataField f = Sample();
  f.ExchangeID[0] = 0;
  EXPECT_STREQ(Convert(f).ExchangeID, "INE");
  // Left installed, the lookup would also answer for rb2505 in later tests, and the prefix case
  // expecting SHFE would fail. The check above is an EXPECT, so this call is reached even when it
  // fails.
  SetInstrumentExchangeLookup(nullptr);
  EXPECT_STREQ(Convert(f).ExchangeID, "SHFE");
}

}  // namespace
}  // namespace ostrevin
