// Layout, scrolling, zooming and cursor maths of the K-line chart. Plain
// C++ over plain values so every rule is checked without a window.
#pragma once

#include <cstdint>

#include "ostrevin/records.h"
#include "plotwick/window_messages.h"

namespace plotwick {

inline constexpr int kKlineHeaderHeight = 24;
inline constexpr int kKlineTimeBandHeight = 20;
inline constexpr int kKlinePriceShareTenths = 7;
inline constexpr int kKlineMinVisible = 10;
inline constexpr int kKlineMaxVisible = 200;

struct KlineLayout {
  int width = 0, height = 0;  // canvas size
  bool panes = true;          // the two indicator panes are shown
  int upper = 0;              // header band + price area + time band
  int lower = 0;              // both panes together
  int top = 0, bottom = 0;    // the price area
  int first = 1;              // 1-based number of the leftmost bar shown
  int visible = 60;           // bar slots across the chart, 10..200
  int spacing = 4;            // pixels per slot
};

// A new canvas size (negative counts as 0, sizes above 32767 as 32767):
// the height splits 7/10 for the upper part when panes are shown; the price
// area runs from 24 to upper - 20; spacing = trunc(width / visible).
void ApplyKlineBounds(KlineLayout& l, int width, int height);

// min(first + visible - 1, barCount): the newest bar shown (0 with no bars).
int LastVisibleBar(const KlineLayout& l, int barCount);

// A key press: left moves one bar towards the newest (first at most
// max(1, barCount - visible + 1)), right one bar towards the oldest (first
// at least 1), up shows 5 bars fewer (at least 10), down 5 more (at most
// 200); up and down set spacing = trunc(width / visible). Other keys change
// nothing. Returns whether the layout changed.
bool ApplyKlineKey(KlineLayout& l, uint32_t virtualKey, int barCount);

// The bar under x: trunc(first + x / spacing) (first when the spacing is
// 0), raised to first, then lowered to the last visible bar (so 0 with no
// bars).
int KlineCursorBar(const KlineLayout& l, int barCount, int x);

// Price range and largest volume of a run of bars (the visible window).
struct KlineRange {
  bool empty = true;  // no bars: nothing is scaled, no labels
  double hi = 0, lo = 0;
  int64_t maxVolume = 0;
};
// Highest high and lowest low (starting from the first bar, compared within
// 1e-7), then hi += 1% of |hi| and lo -= 1% of |lo|; all-equal prices stay
// +-1% around the price. count <= 0 gives an empty range.
KlineRange ComputeKlineRange(const KlineBar* bars, int count);

}  // namespace plotwick
