#include "Plotwick/market_display/chart_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace plotwick {
namespace {

TEST(ChartMathTest, PixelTruncatesAndClamps) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double v;
    int want;
  } cases[] = {{100.9, 100}, {-3.7, -3}, {7865.2, 7865}, {1e12, 32767}, {-1e12, -32767},
               {inf, 32767}, {-inf, -32767}, {std::nan(""), 0}};
  for (const Case& c : cases) EXPECT_EQ(Pixel(c.v), c.want) << c.v;
}

TEST(ChartMathTest, PriceScalePlacesAndSurvivesEmptyRanges) {
  PriceScale s{24, 330, 3535, 3465};
  EXPECT_EQ(s.Y(3535), 24);
  EXPECT_EQ(s.Y(3465), 330);
  EXPECT_EQ(s.Y(3500), 177);
  // hi == lo (all-zero bars): the middle, not a division by zero.
  PriceScale flat{24, 330, 0, 0};
  EXPECT_EQ(flat.Y(0), 177);
  EXPECT_EQ(flat.Y(3500), 177);
  // A nearly empty range sends far prices to the clamp, not past the int range.
  PriceScale tiny{24, 330, 1e-6, 0};
  EXPECT_EQ(tiny.Y(-1e300), 32767);
}

TEST(ChartMathTest, EmptyRangesWidenAroundThePrice) {
  double hi = 3500, lo = 3500;
  WidenEmptyRange(hi, lo);
  EXPECT_DOUBLE_EQ(hi, 3535);
  EXPECT_DOUBLE_EQ(lo, 3465);
  hi = lo = -20;  // a spread
  WidenEmptyRange(hi, lo);
  EXPECT_DOUBLE_EQ(hi, -19.8);
  EXPECT_DOUBLE_EQ(lo, -20.2);
  hi = lo = 0;
  WidenEmptyRange(hi, lo);
  EXPECT_EQ(hi, 0);
  EXPECT_EQ(lo, 0);
  hi = 10, lo = 5;  // a real range stays
  WidenEmptyRange(hi, lo);
  EXPECT_EQ(hi, 10);
  EXPECT_EQ(lo, 5);
}

TEST(ChartMathTest, ClipToBand) {
  double x1 = 0, y1 = 0, x2 = 10, y2 = 100;
  ASSERT_TRUE(ClipToBand(x1, y1, x2, y2, 20, 50));
  EXPECT_DOUBLE_EQ(x1, 2);
  EXPECT_DOUBLE_EQ(y1, 20);
  EXPECT_DOUBLE_EQ(x2, 5);
  EXPECT_DOUBLE_EQ(y2, 50);
  // Inside: unchanged.
  x1 = 1, y1 = 30, x2 = 4, y2 = 40;
  ASSERT_TRUE(ClipToBand(x1, y1, x2, y2, 20, 50));
  EXPECT_EQ(y1, 30);
  EXPECT_EQ(x2, 4);
  // Wholly above or below: nothing to draw; a horizontal line outside too.
  x1 = 0, y1 = 7865, x2 = 4, y2 = 7900;
  EXPECT_FALSE(ClipToBand(x1, y1, x2, y2, 24, 330));
  x1 = 0, y1 = 5, x2 = 4, y2 = 5;
  EXPECT_FALSE(ClipToBand(x1, y1, x2, y2, 24, 330));
  x1 = 0, y1 = std::nan(""), x2 = 4, y2 = 5;
  EXPECT_FALSE(ClipToBand(x1, y1, x2, y2, 24, 330));
}

}  // namespace
}  // namespace plotwick
