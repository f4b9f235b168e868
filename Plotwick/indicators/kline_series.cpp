#include "Plotwick/indicators/kline_series.h"

#include <cmath>

#include "Plotwick/market_display/display_common.h"

namespace plotwick {

namespace {
constexpr int kKdjPeriod = 9;
}  // namespace

void KlineSeries::Clear() {
  bars_.clear();
  values_.clear();
  ema12_ = ema26_ = 0;
}

void KlineSeries::Reserve(int count) {
  if (count <= 0) return;
  bars_.reserve(static_cast<size_t>(count));
  values_.reserve(static_cast<size_t>(count));
}

void KlineSeries::SetBars(const KlineBar* bars, int count) {
  Clear();
  if (count <= 0 || bars == nullptr) return;
  Reserve(count);
  for (int i = 0; i < count; ++i) Append(bars[i]);
}

void KlineSeries::Append(const KlineBar& bar) {
  bars_.push_back(bar);
  const int n = Size();  // the new bar's number
  const double close = bar.close;
  BarIndicators v;

  // Averages: the last p closes added oldest first onto 0, so a value never
  // carries the rounding of a running sum.
  for (int k = 0; k < 4; ++k) {
    const int p = kMaPeriods[k];
    if (n < p) continue;
    double sum = 0;
    for (int j = n - p + 1; j <= n; ++j) sum += bars_[static_cast<size_t>(j - 1)].close;
    v.ma[k] = sum / p;
  }

  // MACD(12,26,9): both averages start at the first close.
  if (n == 1) {
    ema12_ = ema26_ = close;
  } else {
    ema12_ = ema12_ * 11 / 13 + close * 2 / 13;
    ema26_ = ema26_ * 25 / 27 + close * 2 / 27;
  }
  const double prevDea = n == 1 ? 0.0 : values_.back().dea;
  v.dif = ema12_ - ema26_;
  v.dea = prevDea * 8 / 10 + v.dif * 2 / 10;
  v.macd = (v.dif - v.dea) * 2;

  // KDJ(9,3,3). The nine-bar extremes start from the oldest bar of the run,
  // not from sentinel prices, so prices above 1e7 or below 0 work too.
  if (n < kKdjPeriod) {
    v.k = v.d = v.j = 50;
  } else {
    const KlineBar& first = bars_[static_cast<size_t>(n - kKdjPeriod)];
    double lowest = first.low, highest = first.high;
    for (int j = n - kKdjPeriod + 2; j <= n; ++j) {
      const KlineBar& b = bars_[static_cast<size_t>(j - 1)];
      if (b.low - lowest < -kPriceEpsilon) lowest = b.low;
      if (b.high - highest > kPriceEpsilon) highest = b.high;
    }
    const double rsv =
        std::fabs(highest - lowest) > kPriceEpsilon ? (close - lowest) / (highest - lowest) * 100 : 50.0;
    const BarIndicators& prev = values_.back();
    v.k = (rsv + 2 * prev.k) / 3;
    v.d = (v.k + 2 * prev.d) / 3;
    v.j = 3 * v.k - 2 * v.d;
  }
  values_.push_back(v);
}

}  // namespace plotwick
