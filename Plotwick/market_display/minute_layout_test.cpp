/*
 * Checks the layout maths with small hand-computed numbers, without Qt or a canvas. The cases go
 * to the edges: no pane, no points, zero width, a cursor outside the chart, a missing previous
 * close and a high equal to the low.
 */
#include "Plotwick/market_display/minute_layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace plotwick {
namespace {

TEST(MinuteLayoutTest, Bounds) {
  MinLayout l;
  ApplyMinBounds(l, 600, 350);
  EXPECT_EQ(l.upper, 250);
  EXPECT_EQ(l.lower, 100);
  EXPECT_EQ(l.top, 24);
  EXPECT_EQ(l.bottom, 230);
  MinLayout flat;
  // Set before the bounds are applied, since the split into panes is worked out there.
  flat.pane = false;
  ApplyMinBounds(flat, 600, 350);
  EXPECT_EQ(flat.upper, 350);
  EXPECT_EQ(flat.lower, 0);
  EXPECT_EQ(flat.bottom, 330);
}

TEST(MinuteLayoutTest, PointsAndCursor) {
  EXPECT_EQ(MinPointX(600, 1, 3), 200);
  EXPECT_EQ(MinPointX(600, 2, 3), 400);
  EXPECT_EQ(MinPointX(600, 3, 3), 600);
  EXPECT_EQ(MinPointX(600, 1, 0), 0);
  struct Case {
    int w, n, x, want;
  } cases[] = {
      {600, 3, 0, 1},  {600, 3, 199, 1},  {600, 3, 200, 1}, {600, 3, 400, 2},
      {600, 3, 600, 3}, {600, 3, 9000, 3}, {600, 3, -50, 1}, {0, 3, 100, 1},
      {600, 555, 32767, 555}, {600, 0, 100, 0},
  };
  // Results below 1 are raised: x = 199 gives 0.995 and so point 1. Results above n are lowered: x
  // = 9000 gives 45 and so point 3. Without points the answer is 0, whatever the width.
  for (const Case& c : cases)
    EXPECT_EQ(MinCursorIndex(c.w, c.n, c.x), c.want) << c.w << " " << c.n << " " << c.x;
}

TEST(MinuteLayoutTest, Ranges) {
  std::vector<MinutePoint> pts = {{0, 3500, 0}, {60, 3520, 0}, {120, 3490, 0}};
  MinRange r = ComputeMinRange(pts.data(), 3, 0);
  EXPECT_DOUBLE_EQ(r.hi, 3520 * 1.01);
  EXPECT_DOUBLE_EQ(r.lo, 3490 * 0.99);
  r = ComputeMinRange(pts.data(), 3, 3480);  // the previous close takes part
  // 3480 lies below the lowest point 3490, so it sets the low before the 1% margin: 3445.2.
  EXPECT_DOUBLE_EQ(r.lo, 3480 * 0.99);
  r = ComputeMinRange(nullptr, 0, 3480);  // no points: around the previous close
  EXPECT_FALSE(r.empty);
  EXPECT_DOUBLE_EQ(r.hi, 3480 * 1.01);
  EXPECT_TRUE(ComputeMinRange(nullptr, 0, 0).empty);
  EXPECT_TRUE(ComputeMinRange(pts.data(), -3, 0).empty);
  // A pushed quote whose high equals its low (first trade, limit-locked).
  r = QuoteMinRange(3500, 3500);
  // The margin is 1% of 3500, that is 35 on either side. Without it the range would have no height
  // to scale by.
  EXPECT_DOUBLE_EQ(r.hi, 3535);
  EXPECT_DOUBLE_EQ(r.lo, 3465);
  // High and low differ, so no margin is added, unlike the range computed from points.
  r = QuoteMinRange(3510, 3490);
  EXPECT_EQ(r.hi, 3510);
  EXPECT_EQ(r.lo, 3490);
}

}  // namespace
}  // namespace plotwick
