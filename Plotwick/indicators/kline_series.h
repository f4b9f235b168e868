// The K-line chart's bars with their indicators, one value set per bar.
// Plain C++ so the computations are tested and benchmarked without Qt.
//
// Bars are numbered from 1 (the oldest) to Size(). Every indicator of bar i
// depends only on bars 1..i, so Append extends all of them in O(1) and
// SetBars is Clear followed by one Append per bar: the same arithmetic in
// the same order whichever way the series was built.
#pragma once

#include <cstdint>
#include <vector>

#include "ostrevin/records.h"

namespace plotwick {

// Moving averages of the close over 3, 4, 5 and 10 bars.
inline constexpr int kMaPeriods[4] = {3, 4, 5, 10};

struct BarIndicators {
  // ma[k] is 0 for bars before its period is filled (i < kMaPeriods[k]).
  double ma[4] = {0, 0, 0, 0};
  // MACD(12,26,9): all three 0 on bar 1.
  double dif = 0, dea = 0, macd = 0;
  // KDJ(9,3,3): all three 50 on bars 1..8.
  double k = 0, d = 0, j = 0;
};

class KlineSeries {
 public:
  void Clear();
  // Copies count bars (count <= 0 gives an empty series); bars may be null
  // only when count <= 0.
  void SetBars(const KlineBar* bars, int count);
  void Append(const KlineBar& bar);
  void Reserve(int count);

  int Size() const { return static_cast<int>(bars_.size()); }
  bool Empty() const { return bars_.empty(); }
  // 1 <= i <= Size().
  const KlineBar& Bar(int i) const { return bars_[static_cast<size_t>(i - 1)]; }
  const BarIndicators& Values(int i) const { return values_[static_cast<size_t>(i - 1)]; }

 private:
  std::vector<KlineBar> bars_;
  std::vector<BarIndicators> values_;
  // Running state after the last bar.
  double ema12_ = 0, ema26_ = 0;
};

}  // namespace plotwick
