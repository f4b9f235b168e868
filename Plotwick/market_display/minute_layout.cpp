/*
 * Turns sizes, points and prices into the numbers the minute chart is drawn with. The functions
 * keep no state: bounds are written into the given layout, the others return their result. Point
 * index and x are rough inverses of each other, both counting points from 1 and truncating.
 */
#include "Plotwick/market_display/minute_layout.h"

#include <algorithm>
#include <cmath>

#include "Plotwick/market_display/chart_math.h"
#include "Plotwick/market_display/display_common.h"

namespace plotwick {

void ApplyMinBounds(MinLayout& l, int width, int height) {
  l.width = std::clamp(width, 0, kMaxCoordinate);
  l.height = std::clamp(height, 0, kMaxCoordinate);
  if (l.pane) {
    l.upper = l.height * 5 / 7;
    // Taken as the remainder, so the two panes add up to the height whatever the rounding did: 350
    // gives 250 and 100.
    l.lower = l.height - l.upper;
  } else {
    l.upper = l.height;
    l.lower = 0;
  }
  l.top = kMinHeaderHeight;
  l.bottom = l.upper - kMinTimeAxisHeight;
}

int MinPointX(int width, int i, int n) {
  if (n <= 0) return 0;
  return Pixel(static_cast<double>(width) * i / n);
}

int MinCursorIndex(int width, int n, int x) {
  if (n <= 0) return 0;
  if (width <= 0) return 1;
  const double raw = static_cast<double>(x) * n / width;
  // Clamp in floating point first: x * n can exceed the int range.
  const double clamped = std::clamp(raw, 1.0, static_cast<double>(n));
  return static_cast<int>(clamped);
}

MinRange ComputeMinRange(const MinutePoint* points, int count, double preClose) {
  MinRange r;
  // The first value sets both ends, so the initial zeros of the range never count as prices.
  auto take = [&](double v) {
    if (r.empty) {
      r.empty = false;
      r.hi = r.lo = v;
      return;
    }
    if (v - r.hi > kPriceEpsilon) r.hi = v;
    if (v - r.lo < -kPriceEpsilon) r.lo = v;
  };
  for (int i = 0; points != nullptr && i < count; ++i) take(points[i].price);
  // A previous close of 0 stands for none. Taken as a price it would pull the low down to 0 and
  // flatten the line.
  if (std::fabs(preClose) > kPriceEpsilon) take(preClose);
  if (r.empty) return r;
  // The absolute value makes the margin point outwards for negative prices too: a high of -100
  // becomes -99.
  r.hi += 0.01 * std::fabs(r.hi);
  r.lo -= 0.01 * std::fabs(r.lo);
  WidenEmptyRange(r.hi, r.lo);
  return r;
}

MinRange QuoteMinRange(double highest, double lowest) {
  MinRange r;
  r.empty = false;
  r.hi = highest;
  r.lo = lowest;
  WidenEmptyRange(r.hi, r.lo);
  return r;
}

}  // namespace plotwick
