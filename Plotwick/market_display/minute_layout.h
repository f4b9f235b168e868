// Layout, range and cursor maths of the minute chart. Plain C++.
#pragma once

#include <cstdint>

#include "plotwick/minute_point.h"

namespace plotwick {

inline constexpr int kMinHeaderHeight = 24;
inline constexpr int kMinTimeAxisHeight = 20;

struct MinLayout {
  int width = 0, height = 0;
  bool pane = true;         // style non-zero: a lower pane
  int upper = 0, lower = 0;
  int top = 0, bottom = 0;  // the price area
};

// A new size (negative counts as 0, above 32767 as 32767): upper =
// trunc(height * 5 / 7) with a pane, else the height; top 24, bottom upper - 20.
void ApplyMinBounds(MinLayout& l, int width, int height);

// x of point i (1-based) of n: trunc(width * i / n).
int MinPointX(int width, int i, int n);

// The point under x: trunc(x * n / width) clamped to 1..n; 1 on a canvas 0
// pixels wide. n <= 0 gives 0 (the caller keeps its previous index).
int MinCursorIndex(int width, int n, int x);

struct MinRange {
  bool empty = true;  // nothing to scale: no labels
  double hi = 0, lo = 0;
};
// Highest and lowest of the points' prices (compared within 1e-7) and of
// preClose when |preClose| > 1e-7, starting from the first of them; then
// hi += 1% of |hi|, lo -= 1% of |lo|. Empty when there is neither.
MinRange ComputeMinRange(const MinutePoint* points, int count, double preClose);
// The range a pushed quote sets: exactly [lowest, highest], widened to +-1%
// of the price when both agree within 1e-7.
MinRange QuoteMinRange(double highest, double lowest);

}  // namespace plotwick
