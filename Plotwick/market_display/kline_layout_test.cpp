#include "Plotwick/market_display/kline_layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace plotwick {
namespace {

void Press(KlineLayout& l, uint32_t key, int bars, int times = 1) {
  for (int i = 0; i < times; ++i) ApplyKlineKey(l, key, bars);
}

TEST(KlineLayoutTest, HeightSplitsWithAndWithoutPanes) {
  KlineLayout l;
  ApplyKlineBounds(l, 600, 500);
  EXPECT_EQ(l.upper, 350);
  EXPECT_EQ(l.lower, 150);
  EXPECT_EQ(l.top, 24);
  EXPECT_EQ(l.bottom, 330);
  EXPECT_EQ(l.spacing, 10);
  KlineLayout off;
  off.panes = false;
  ApplyKlineBounds(off, 600, 500);
  EXPECT_EQ(off.upper, 500);
  EXPECT_EQ(off.lower, 0);
  EXPECT_EQ(off.top, 24);
  EXPECT_EQ(off.bottom, 480);
  // Nonsense sizes are clamped, not multiplied past the int range.
  KlineLayout odd;
  ApplyKlineBounds(odd, -5, 2147483647);
  EXPECT_EQ(odd.width, 0);
  EXPECT_EQ(odd.spacing, 0);
  EXPECT_EQ(odd.height, 32767);
  EXPECT_EQ(odd.upper, 22936);
}

TEST(KlineLayoutTest, ArrowsScrollWithinTheBars) {
  KlineLayout l;
  ApplyKlineBounds(l, 600, 500);
  EXPECT_EQ(l.first, 1);
  EXPECT_EQ(LastVisibleBar(l, 100), 60);
  Press(l, kVkLeft, 100, 40);
  EXPECT_EQ(l.first, 41);
  EXPECT_EQ(LastVisibleBar(l, 100), 100);
  EXPECT_FALSE(ApplyKlineKey(l, kVkLeft, 100));
  EXPECT_EQ(l.first, 41);
  // Zooming out then pulls the window back so it still ends at the newest.
  Press(l, kVkDown, 100);
  EXPECT_EQ(l.visible, 65);
  Press(l, kVkLeft, 100);
  EXPECT_EQ(l.first, 36);
  Press(l, kVkRight, 100, 100);
  EXPECT_EQ(l.first, 1);
  EXPECT_FALSE(ApplyKlineKey(l, kVkRight, 100));

  KlineLayout few;
  Press(few, kVkLeft, 30, 5);
  EXPECT_EQ(few.first, 1);
  EXPECT_EQ(LastVisibleBar(few, 30), 30);
  KlineLayout none;
  Press(none, kVkLeft, 0);
  EXPECT_EQ(none.first, 1);
  EXPECT_EQ(LastVisibleBar(none, 0), 0);
  EXPECT_FALSE(ApplyKlineKey(none, 0x41, 0));  // 'A': consumed, no change
}

TEST(KlineLayoutTest, ZoomStopsAtTenAndTwoHundred) {
  KlineLayout l;
  EXPECT_EQ(l.spacing, 4);  // until bounds or a zoom
  ApplyKlineBounds(l, 600, 500);
  std::vector<int> seen;
  for (int i = 0; i < 12; ++i) {
    Press(l, kVkUp, 100);
    seen.push_back(l.visible);
  }
  EXPECT_EQ(seen, (std::vector<int>{55, 50, 45, 40, 35, 30, 25, 20, 15, 10, 10, 10}));
  EXPECT_EQ(l.spacing, 60);
  Press(l, kVkDown, 100, 50);
  EXPECT_EQ(l.visible, 200);
  EXPECT_EQ(l.spacing, 3);
}

TEST(KlineLayoutTest, CursorBar) {
  KlineLayout l;
  ApplyKlineBounds(l, 600, 500);  // spacing 10
  l.first = 11;
  struct Case {
    int bars, x, want;
  } cases[] = {
      {100, 0, 11},    {100, 9, 11},    {100, 10, 12},  {100, 599, 70},
      {100, 5000, 70}, {100, -300, 11}, {30, 400, 30},  {0, 100, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(KlineCursorBar(l, c.bars, c.x), c.want) << c.bars << " " << c.x;
  // A canvas narrower than the slots: spacing 0 puts the cursor on the first bar.
  KlineLayout narrow;
  ApplyKlineBounds(narrow, 30, 500);
  EXPECT_EQ(narrow.spacing, 0);
  EXPECT_EQ(KlineCursorBar(narrow, 100, 25), 1);
}

KlineBar B(double low, double high, int64_t volume) {
  KlineBar b{};
  b.low = b.open = low;
  b.high = b.close = high;
  b.volume = volume;
  return b;
}

TEST(KlineLayoutTest, RangeOfTheWindow) {
  std::vector<KlineBar> bars = {B(3490, 3510, 7), B(3480, 3500, 20), B(3495, 3520, 3)};
  KlineRange r = ComputeKlineRange(bars.data(), 3);
  EXPECT_FALSE(r.empty);
  EXPECT_DOUBLE_EQ(r.hi, 3520 * 1.01);
  EXPECT_DOUBLE_EQ(r.lo, 3480 * 0.99);
  EXPECT_EQ(r.maxVolume, 20);
  // Negative prices (a spread) widen outwards on both sides.
  std::vector<KlineBar> spread = {B(-30, -10, 0), B(-25, -12, 0)};
  r = ComputeKlineRange(spread.data(), 2);
  EXPECT_DOUBLE_EQ(r.hi, -10 + 0.1);
  EXPECT_DOUBLE_EQ(r.lo, -30 - 0.3);
  EXPECT_EQ(r.maxVolume, 0);
  // All-zero bars give an empty range (placed in the middle); no bars or a
  // negative count: empty, nothing to label.
  std::vector<KlineBar> zeros(3, KlineBar{});
  r = ComputeKlineRange(zeros.data(), 3);
  EXPECT_FALSE(r.empty);
  EXPECT_EQ(r.hi, 0);
  EXPECT_EQ(r.lo, 0);
  EXPECT_TRUE(ComputeKlineRange(bars.data(), 0).empty);
  EXPECT_TRUE(ComputeKlineRange(bars.data(), -4).empty);
}

}  // namespace
}  // namespace plotwick
