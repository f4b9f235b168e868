/*
 * Turns a canvas size, a key press or a mouse x into bar numbers and pixel positions, and a run of
 * bars into a price range. The caller owns the KlineLayout and passes it in, so bounds have to be
 * applied before spacing reflects the real width. Scrolling and zooming then edit first and
 * visible, which the cursor lookup reads back through LastVisibleBar.
 */
#include "Plotwick/market_display/kline_layout.h"

#include <algorithm>
#include <cmath>

#include "Plotwick/market_display/chart_math.h"
#include "Plotwick/market_display/display_common.h"

namespace plotwick {

namespace {
int ClampSize(int v) { return std::clamp(v, 0, kMaxCoordinate); }

int Spacing(const KlineLayout& l) { return l.visible > 0 ? l.width / l.visible : 0; }
}  // namespace

void ApplyKlineBounds(KlineLayout& l, int width, int height) {
  l.width = ClampSize(width);
  l.height = ClampSize(height);
  if (l.panes) {
    l.upper = l.height * kKlinePriceShareTenths / 10;
    // Takes the remainder, so truncation loses no row: a height of 32767 gives 22936 and 9831.
    l.lower = l.height - l.upper;
  } else {
    l.upper = l.height;
    l.lower = 0;
  }
  l.top = kKlineHeaderHeight;
  l.bottom = l.upper - kKlineTimeBandHeight;
  l.spacing = Spacing(l);
}

int LastVisibleBar(const KlineLayout& l, int barCount) {
  const int64_t last = static_cast<int64_t>(l.first) + l.visible - 1;
  return static_cast<int>(std::min<int64_t>(last, std::max(barCount, 0)));
}

bool ApplyKlineKey(KlineLayout& l, uint32_t virtualKey, int barCount) {
  const KlineLayout before = l;
  switch (virtualKey) {
    case kVkLeft:
      // The cap can also pull first back after zooming out: 100 bars, first 41 and visible 65 give
      // min(42, 36) = 36.
      l.first = std::min(l.first + 1, std::max(1, barCount - l.visible + 1));
      break;
    case kVkRight:
      l.first = std::max(l.first - 1, 1);
      break;
    case kVkUp:
      l.visible = std::max(l.visible - 5, kKlineMinVisible);
      l.spacing = Spacing(l);
      break;
    case kVkDown:
      l.visible = std::min(l.visible + 5, kKlineMaxVisible);
      l.spacing = Spacing(l);
      break;
    default:
      return false;
  }
  return l.first != before.first || l.visible != before.visible || l.spacing != before.spacing;
}

int KlineCursorBar(const KlineLayout& l, int barCount, int x) {
  const int last = LastVisibleBar(l, barCount);
  // first + trunc(x / s) equals trunc(first + x / s) wherever the result
  // survives the raise to first; in this form it cannot overflow.
  int64_t bar = l.first;
  if (l.spacing > 0) bar += Pixel(static_cast<double>(x) / l.spacing);
  bar = std::max<int64_t>(bar, l.first);
  // Applied after the raise to first, so no bars give 0 rather than first.
  return static_cast<int>(std::min<int64_t>(bar, last));
}

KlineRange ComputeKlineRange(const KlineBar* bars, int count) {
  KlineRange r;
  if (bars == nullptr || count <= 0) return r;
  r.empty = false;
  // Seeded from the first bar, not from 0, so that a run of negative prices keeps its own high.
  r.hi = bars[0].high;
  r.lo = bars[0].low;
  for (int i = 0; i < count; ++i) {
    const KlineBar& b = bars[i];
    if (b.high - r.hi > kPriceEpsilon) r.hi = b.high;
    if (b.low - r.lo < -kPriceEpsilon) r.lo = b.low;
    if (b.volume > r.maxVolume) r.maxVolume = b.volume;
  }
  // fabs makes the margin point outwards below zero too: a high of -10 becomes -9.9.
  r.hi += 0.01 * std::fabs(r.hi);
  r.lo -= 0.01 * std::fabs(r.lo);
  WidenEmptyRange(r.hi, r.lo);
  return r;
}

}  // namespace plotwick
