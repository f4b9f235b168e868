/*
 * Checks how a pair of quotes becomes one classified trade. The tests build a previous and a
 * current quote, change the fields that matter to a table row, and compare the side, direction and
 * amounts that ClassifyTrade returns. A previous open interest other than 0 selects the path that
 * works with differences, while the first-quote test sets it to 0 to reach the whole-day path.
 * Nothing is shared between tests.
 */
#include "Plotwick/market_display/classify_trade.h"

#include <gtest/gtest.h>

#include "Plotwick/market_display/display_common.h"
#include "Plotwick/market_display/quote_builder.h"

namespace plotwick {
namespace {

// The previous quote sits at volume 1000, interest 5000, book 3400 / 3401.
QuoteBuilder Previous() {
  QuoteBuilder b;
  // The interest of 5000 must stay above 0, or ClassifyTrade would take the whole-day path and
  // ignore the book.
  b.Last(3400).Volume(1000).Turnover(1e7).Interest(5000, 4800).Book(3400, 3401);
  return b;
}

TEST(ClassifyTrade, DirectionsFromVolumeAndInterestChanges) {
  // The last two rows move the interest by more than the volume: with d = 3, c = 7 fails d > c and
  // c = -7 fails d > |c|, so only the final else is left, whatever the side.
  struct Case { int d, c; double last; uint8_t want; const char* text; } cases[] = {
      {5, 5, 3400.5, kBothOpen, "双开"},       // whatever the side
      {5, -5, 3401, kBothClose, "双平"},
      {5, 0, 3401, kLongChange, "多换"},       // at the ask
      {5, 0, 3400, kShortChange, "空换"},      // at the bid
      {5, 0, 3400.5, kBothChange, "双换"},     // inside the spread
      {5, 2, 3401, kLongOpen, "多开"},
      {5, 2, 3400, kShortOpen, "空开"},
      {5, 2, 3400.5, kDirectionUnknown, "未知"},
      {5, -2, 3401, kShortClose, "空平"},
      {5, -2, 3400, kLongClose, "多平"},
      {5, -2, 3400.5, kDirectionUnknown, "未知"},
      {3, 7, 3401, kDirectionNone, ""},
      {3, -7, 3401, kDirectionNone, ""},
  };
  const QuoteBuilder prev = Previous();
  for (const Case& c : cases) {
    QuoteBuilder cur = Previous();
    // The book stays 3400 / 3401 in both quotes, so Last alone decides the side. Five lots add
    // 8500 to the turnover.
    cur.Volume(1000 + c.d).Interest(5000 + c.c, 4800).Last(c.last).Turnover(1e7 + 1700 * c.d);
    TradeRow row = ClassifyTrade(cur, prev);
    EXPECT_EQ(row.volume, c.d);
    EXPECT_EQ(row.interest, c.c);
    EXPECT_DOUBLE_EQ(row.turnover, 1700.0 * c.d);
    EXPECT_EQ(row.direction, c.want) << "d " << c.d << " c " << c.c << " at " << c.last;
    // Comparing the text as well ties the enum values to the order of the table in DirectionName.
    EXPECT_EQ(DirectionName(row.direction), c.text);
  }
}

TEST(ClassifyTrade, SideFromEitherQuotesBook) {
  // Several rows satisfy both side tests. In the previous-ask row, 3401 is below the current bid
  // of 3402, yet it equals the previous ask and the buyer wins. The tolerance row is 5e-8 under
  // the ask, within 1e-7.
  struct Case { double last, curBid, curAsk, prevBid, prevAsk; char want; const char* what; } cases[] = {
      {3401, 3400, 3401, 3400, 3401, kSideAsk, "at the ask"},
      {3402, 3400, 3401, 3400, 3401, kSideAsk, "above the ask"},
      {3401.00000005, 3400, 3401.0000001, 3400, 3401.0000001, kSideAsk, "within the tolerance"},
      {3400, 3400, 3401, 3400, 3401, kSideBid, "at the bid"},
      {3401, 3402, 3403, 3399, 3401, kSideAsk, "at the previous ask"},
      {3399, 3399.5, 3402, 3399, 3402, kSideBid, "at the previous bid"},
      {3400, 3401, 3399, 3401, 3399, kSideAsk, "crossed book: the buyer wins"},
      {3400.5, 3400, 3401, 3400, 3401, 0, "inside the spread"},
      // Limit-up: no asks. Last - 0 must not count as hitting the ask.
      {3500, 3500, 0, 3500, 0, kSideBid, "no ask, at the bid"},
      {3500, 3499, 0, 3499, 0, 0, "no ask, above the bid"},
      {3300, 0, 3300, 0, 3300, kSideAsk, "no bid, at the ask"},
      {3300.5, 0, 3301, 0, 3301, 0, "no bid, below the ask"},
      {3400, 0, 0, 0, 0, 0, "empty book"},
  };
  for (const Case& c : cases) {
    QuoteBuilder prev = Previous();
    prev.Book(c.prevBid, c.prevAsk);
    QuoteBuilder cur = Previous();
    cur.Volume(1010).Interest(5000, 4800).Last(c.last).Book(c.curBid, c.curAsk);
    EXPECT_EQ(ClassifyTrade(cur, prev).side, c.want) << c.what;
  }
}

TEST(ClassifyTrade, FirstQuoteUsesTheWholeDay) {
  QuoteBuilder none;  // a cleared previous quote: OpenInterest 0
  none.Interest(0, 0);
  // Between the references both tests hold: 3398 is above the close of 3395 and below the
  // settlement of 3400, so the buyer wins. A close of 0 must be ignored, as any price would count
  // as above it.
  struct Case { double last, preSettle, preClose; char want; const char* what; } cases[] = {
      {3390, 3400, 3395, kSideBid, "below both references"},
      {3395, 3400, 3395, kSideAsk, "equal to the close: both hold, buyer wins"},
      {3410, 3400, 3395, kSideAsk, "above both"},
      {3398, 3400, 3395, kSideAsk, "between them"},
      {3390, 3400, 0, kSideBid, "no close: below the settlement"},
      {3410, 3400, 0, kSideAsk, "no close: above the settlement"},
      {3410, 0, 0, 0, "no references"},
  };
  for (const Case& c : cases) {
    QuoteBuilder cur;
    // The interest change is 5100 - 4800 = 300, less than the 1200 lots, so the direction depends
    // on the side alone.
    cur.Last(c.last).Refs(c.preSettle, c.preClose).Volume(1200).Turnover(4.08e7).Interest(5100, 4800);
    TradeRow row = ClassifyTrade(cur, none);
    EXPECT_EQ(row.side, c.want) << c.what;
    EXPECT_EQ(row.volume, 1200);
    EXPECT_EQ(row.interest, 300);
    EXPECT_DOUBLE_EQ(row.turnover, 4.08e7);
    EXPECT_EQ(row.direction, c.want == kSideAsk ? kLongOpen : c.want == kSideBid ? kShortOpen : kDirectionUnknown);
  }
}

TEST(ClassifyTrade, TimeAndPriceOfTheCurrentQuote) {
  QuoteBuilder cur = Previous();
  cur.Volume(1001).Last(3401).Time("09:30:00");
  TradeRow row = ClassifyTrade(cur, Previous());
  EXPECT_EQ(row.time, 1709602200);
  EXPECT_DOUBLE_EQ(row.price, 3401);

  // Garbage interest from a host wraps instead of overflowing (UBSan).
  QuoteBuilder wild = Previous();
  // Modulo 2^64, INT64_MIN is 2^63 and INT64_MAX is 2^63 - 1, so the wrapped difference is 1.
  wild.Volume(1001).Interest(INT64_MIN, INT64_MAX);
  QuoteBuilder wildPrev = Previous();
  wildPrev.Interest(INT64_MAX);
  EXPECT_EQ(ClassifyTrade(wild, wildPrev).interest, 1);
}

}  // namespace
}  // namespace plotwick
