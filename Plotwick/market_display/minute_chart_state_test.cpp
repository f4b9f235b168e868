#include "Plotwick/market_display/minute_chart_state.h"

#include <gtest/gtest.h>

#include "Plotwick/market_display/quote_builder.h"

namespace plotwick {
namespace {

TEST(MinuteChartStateTest, OwnQuotesSetReferenceRangeAndCurrentVolume) {
  MinState s;
  s.SetInstrument("rebar", "rb2410", 0);
  QuoteSnapshot ref = QuoteBuilder("rb2410").Refs(3480, 3470).Volume(0);
  s.SetReferenceQuote(ref);
  EXPECT_EQ(s.reference, 3470);  // the previous close
  QuoteSnapshot q = QuoteBuilder("rb2410").Refs(3480, 3470).Volume(120).Last(3500);
  q.HighestPrice = 3500;
  q.LowestPrice = 3500;  // the first trade: high = low
  EXPECT_TRUE(s.PushQuote(q));
  EXPECT_EQ(s.reference, 3480);  // the previous settlement
  EXPECT_DOUBLE_EQ(s.range.hi, 3535);
  EXPECT_DOUBLE_EQ(s.range.lo, 3465);
  EXPECT_EQ(s.currentVolume, 120);
  // A foreign quote in between changes nothing: 现量 stays the own rise.
  EXPECT_FALSE(s.PushQuote(QuoteBuilder("rb2501").Volume(5)));
  q.Volume = 123;
  q.HighestPrice = 3510;
  EXPECT_TRUE(s.PushQuote(q));
  EXPECT_EQ(s.currentVolume, 3);
  EXPECT_EQ(s.range.hi, 3510);
  EXPECT_EQ(s.range.lo, 3500);
  EXPECT_FALSE(s.PushQuote(q));
  EXPECT_EQ(s.currentVolume, 0);
}

TEST(MinuteChartStateTest, PointsAndCursor) {
  MinState s;
  s.SetBounds(600, 350);
  MinutePoint pts[3] = {{0, 3500, 0}, {60, 3510, 3505}, {120, 3490, 3502}};
  s.SetPoints(pts, 3);
  EXPECT_FALSE(s.range.empty);
  EXPECT_FALSE(s.DoubleClick(10, 24));
  EXPECT_TRUE(s.DoubleClick(450, 100));
  EXPECT_EQ(s.cursorIndex, 2);
  s.SetPoints(pts, -2);
  EXPECT_TRUE(s.points.empty());
  EXPECT_TRUE(s.range.empty);
  EXPECT_TRUE(s.MouseMove(0, 100));
  EXPECT_EQ(s.cursorIndex, 2);  // no points: the index keeps its value
  EXPECT_EQ(s.CursorIndex(), 0);
  s.SetBounds(0, 350);
  s.SetPoints(pts, 3);
  EXPECT_EQ(s.CursorIndex(), 1);  // a canvas 0 pixels wide
}

}  // namespace
}  // namespace plotwick
