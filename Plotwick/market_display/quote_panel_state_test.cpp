#include "Plotwick/market_display/quote_panel_state.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Plotwick/market_display/quote_builder.h"

namespace plotwick {
namespace {

QuotePanelState Panel(const char* code, int mode, int visibleRows = 0) {
  QuotePanelState s;
  s.code = code;
  s.mode = mode;
  s.visibleRows = visibleRows;
  return s;
}

// Feeds n quotes of rising volume and returns the list size after each.
std::vector<size_t> Feed(QuotePanelState* s, int n) {
  std::vector<size_t> sizes;
  QuoteBuilder q(s->code.c_str());
  q.Last(3400).Interest(5000, 4800).Book(3399, 3400);
  for (int i = 1; i <= n; ++i) {
    q.Volume(100 * i).Interest(5000 + i, 4800);
    EXPECT_TRUE(ApplyQuote(s, q));
    sizes.push_back(s->trades.size());
  }
  return sizes;
}

TEST(QuotePanelState, TradeListDropsItsOldestTwentyPastTheVisibleRows) {
  struct Case { int visible, feed; size_t peak, after; } cases[] = {
      // The trade that makes the list one row too long trims it at once.
      {0, 21, 20, 1},     // created without bounds: 21 rows, then 1
      {30, 51, 50, 31},
      {-9, 12, 11, 0},    // a panel lower than 260 pixels: fewer than 20 go, all of them
  };
  for (const Case& c : cases) {
    QuotePanelState s = Panel("rb2410", kModeBookTrades, c.visible);
    std::vector<size_t> sizes = Feed(&s, c.feed);
    EXPECT_EQ(sizes[c.feed - 2], c.peak) << "visible " << c.visible;
    EXPECT_EQ(sizes[c.feed - 1], c.after) << "visible " << c.visible;
    if (c.after > 0) {
      EXPECT_EQ(s.trades.back().volume, 100);  // the newest stays
    }
  }
  EXPECT_EQ(BoundsTradeRows(100), -9);  // floor, not truncation
  EXPECT_EQ(BoundsTradeRows(800), 30);
  EXPECT_EQ(BoundsTradeRows(277), 0);
  EXPECT_EQ(BoundsTradeRows(278), 1);
}

TEST(QuotePanelState, TradesOnlyWhenVolumeRisesOutsideTheSummary) {
  QuotePanelState summary = Panel("rb2410", kModeSummary);
  Feed(&summary, 5);
  EXPECT_TRUE(summary.trades.empty());
  EXPECT_EQ(summary.lastTrade.volume, 0);

  QuotePanelState book = Panel("rb2410", kModeBook);
  QuoteBuilder q("rb2410");
  q.Volume(100).Interest(5000, 4900).Last(3400).Refs(3390, 3390);
  EXPECT_TRUE(ApplyQuote(&book, q));
  ASSERT_EQ(book.trades.size(), 1u);
  q.Last(3401);  // same volume: stored and redrawn, no row
  EXPECT_TRUE(ApplyQuote(&book, q));
  EXPECT_EQ(book.trades.size(), 1u);
  EXPECT_DOUBLE_EQ(double{book.current.LastPrice}, 3401);
  q.Volume(90);  // volume falling (a new day's first quote) adds nothing either
  EXPECT_TRUE(ApplyQuote(&book, q));
  EXPECT_EQ(book.trades.size(), 1u);

  // Before Create (mode 0) trades are collected once a code is set.
  QuotePanelState built = Panel("rb2410", kModeNone);
  Feed(&built, 2);
  EXPECT_EQ(built.trades.size(), 2u);
}

TEST(QuotePanelState, OtherInstrumentsChangeNothing) {
  QuotePanelState s = Panel("SR405", kModeBookTrades);
  QuoteBuilder own("SR405");
  own.Volume(100).Interest(5000, 4900).Last(6000);
  ASSERT_TRUE(ApplyQuote(&s, own));
  const QuotePanelState before = s;

  const char* others[] = {"SR405C5000", "SR40", "sr405", "SR405 ", ""};
  for (const char* other : others) {
    QuoteBuilder q(other);
    q.Volume(999999).Interest(1, 1).Last(1);
    EXPECT_FALSE(ApplyQuote(&s, q)) << other;
    EXPECT_EQ(std::memcmp(&s.current, &before.current, sizeof s.current), 0) << other;
    EXPECT_EQ(std::memcmp(&s.previous, &before.previous, sizeof s.previous), 0) << other;
    EXPECT_EQ(s.trades.size(), 1u);
  }
  // The next own trade is measured against the last own quote.
  own.Volume(103).Interest(5003, 4900);
  ASSERT_TRUE(ApplyQuote(&s, own));
  EXPECT_EQ(s.trades.back().volume, 3);
  EXPECT_EQ(s.trades.back().interest, 3);

  QuotePanelState empty = Panel("", kModeBookTrades);
  QuoteBuilder blank("");
  EXPECT_FALSE(ApplyQuote(&empty, blank.Volume(5)));
}

TEST(QuotePanelState, InstrumentChangeStartsAWholeDayRow) {
  QuotePanelState s = Panel("rb2410", kModeBookTrades);
  Feed(&s, 3);
  ProductRecord product{};
  std::strcpy(product.ProductName, "\xC2\xDD\xCE\xC6\xB8\xD6");  // 螺纹钢 in GBK
  product.PriceTick = 1;
  InstrumentRecord instrument{};
  std::strcpy(instrument.InstrumentID, "rb2501");
  std::strcpy(instrument.ExchangeID, "SHFE");
  const QuoteSnapshot kept = s.current;
  ApplyInstrument(&s, product, instrument, 0);
  EXPECT_EQ(s.code, "rb2501");
  EXPECT_EQ(s.displayName, "\xC2\xDD\xCE\xC6\xB8\xD6");
  EXPECT_TRUE(s.trades.empty());
  EXPECT_EQ(int64_t{s.previous.OpenInterest}, 0);
  EXPECT_EQ(std::memcmp(&s.current, &kept, sizeof kept), 0);
  EXPECT_EQ(s.lastTrade.volume, 100);

  QuoteBuilder q("rb2501");
  q.Volume(1200).Turnover(4.08e7).Interest(5100, 4800).Last(3410).Refs(3400, 3395).Book(3409, 3410);
  ASSERT_TRUE(ApplyQuote(&s, q));
  ASSERT_EQ(s.trades.size(), 1u);
  EXPECT_EQ(s.trades[0].volume, 1200);
  EXPECT_EQ(s.trades[0].interest, 300);
  EXPECT_EQ(s.trades[0].side, kSideAsk);
}

}  // namespace
}  // namespace plotwick
