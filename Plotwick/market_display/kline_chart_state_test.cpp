#include "Plotwick/market_display/kline_chart_state.h"

#include <gtest/gtest.h>

#include <vector>

#include "Plotwick/market_display/quote_builder.h"

namespace plotwick {
namespace {

std::vector<KlineBar> Rising(int n, double start = 3500) {
  std::vector<KlineBar> bars;
  for (int i = 0; i < n; ++i) {
    KlineBar b{};
    b.timestamp = 1709629260 + 60 * i;
    b.open = start + i;
    b.close = start + i + 0.5;
    b.high = b.close + 1;
    b.low = b.open - 1;
    b.volume = 100 + i;
    bars.push_back(b);
  }
  return bars;
}

TEST(KlineChartStateTest, OwnQuoteRendersOncePerVolumeRise) {
  KlineState s;
  s.SetCode("rb2410");
  QuoteSnapshot q = QuoteBuilder("rb2410").Volume(10);
  EXPECT_TRUE(s.PushQuote(q));
  EXPECT_FALSE(s.PushQuote(q));  // the same quote again: no render
  // Another instrument's quote is not stored: the next own quote still
  // compares with the last own Volume.
  EXPECT_FALSE(s.PushQuote(QuoteBuilder("rb2410-C-3000").Volume(99999)));
  EXPECT_FALSE(s.PushQuote(QuoteBuilder("hc2410").Volume(1)));
  EXPECT_EQ(int{s.current.Volume}, 10);
  EXPECT_TRUE(s.PushQuote(QuoteBuilder("rb2410").Volume(11)));
  EXPECT_EQ(int{s.previous.Volume}, 10);

  KlineState empty;  // no code: no quote is its own
  EXPECT_FALSE(empty.PushQuote(QuoteBuilder("").Volume(5)));
}

TEST(KlineChartStateTest, DoubleClickOnlyInsideThePriceArea) {
  KlineState s;
  std::vector<KlineBar> bars = Rising(100);
  s.SetBars(bars.data(), 100);
  s.SetBounds(600, 500);  // top 24, bottom 330
  EXPECT_FALSE(s.DoubleClick(100, 24));
  EXPECT_FALSE(s.DoubleClick(100, 330));
  EXPECT_FALSE(s.crosshair);
  EXPECT_TRUE(s.DoubleClick(105, 25));
  EXPECT_TRUE(s.crosshair);
  EXPECT_EQ(s.cursorBar, 11);
  EXPECT_TRUE(s.MouseMove(599, 200));
  EXPECT_EQ(s.cursorBar, 60);
  EXPECT_TRUE(s.DoubleClick(10, 329));
  EXPECT_FALSE(s.crosshair);
  EXPECT_FALSE(s.MouseMove(20, 200));  // off: the cursor stays
  EXPECT_EQ(s.cursorX, 10);
  s.DoubleClick(10, 100);
  EXPECT_TRUE(s.RightButtonDown());
  EXPECT_FALSE(s.crosshair);
  EXPECT_FALSE(s.RightButtonDown());
}

TEST(KlineChartStateTest, ViewCopiesOnlyWhatTheFrameDraws) {
  KlineState s;
  std::vector<KlineBar> bars = Rising(1000);
  s.SetBars(bars.data(), 1000);
  s.SetBounds(1600, 900);
  for (int i = 0; i < 40; ++i) s.Key(kVkDown);  // 200 visible
  s.crosshair = true;
  s.cursorBar = 7;  // the tooltip's bar, left of the window after scrolling
  for (int i = 0; i < 500; ++i) s.Key(kVkLeft);
  ASSERT_EQ(s.layout.first, 501);
  KlineView v;
  MakeKlineView(s, v);
  ASSERT_EQ(v.bars.size(), 200u);
  ASSERT_EQ(v.values.size(), 200u);
  EXPECT_EQ(int64_t{v.bars.front().timestamp}, int64_t{bars[500].timestamp});
  EXPECT_EQ(int64_t{v.bars.back().timestamp}, int64_t{bars[699].timestamp});
  EXPECT_EQ(v.barCount, 1000);
  EXPECT_TRUE(v.hasNewest);
  EXPECT_DOUBLE_EQ(v.newest.ma[0], s.series.Values(1000).ma[0]);
  ASSERT_TRUE(v.hasCursorBar);
  EXPECT_EQ(int64_t{v.cursorBar.timestamp}, int64_t{bars[6].timestamp});
  // The range is the window's, not the whole series'.
  EXPECT_DOUBLE_EQ(v.range.hi, double{bars[699].high} * 1.01);

  // Fewer bars than the cursor bar (after a new SetBars): no tooltip bar.
  std::vector<KlineBar> few = Rising(3);
  s.SetBars(few.data(), 3);
  s.cursorBar = 7;
  MakeKlineView(s, v);
  EXPECT_FALSE(v.hasCursorBar);
  EXPECT_EQ(v.bars.size(), 3u);
  EXPECT_EQ(s.layout.first, 1);
  s.SetBars(nullptr, -1);
  MakeKlineView(s, v);
  EXPECT_TRUE(v.bars.empty());
  EXPECT_FALSE(v.hasNewest);
  EXPECT_TRUE(v.range.empty);
}

}  // namespace
}  // namespace plotwick
