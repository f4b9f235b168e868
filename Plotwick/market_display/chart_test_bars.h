// Test fixtures of the chart tests: bars and points of a quiet day.
#pragma once

#include <cmath>
#include <vector>

#include "ostrevin/records.h"
#include "plotwick/minute_point.h"

namespace plotwick {

// n one-minute bars from 2024-03-05 09:01 (wall clock as UTC) wandering
// around start; bar i (0-based) rises when i % 3 != 2.
inline std::vector<KlineBar> WanderingBars(int n, double start = 3500) {
  std::vector<KlineBar> bars;
  double c = start;
  for (int i = 0; i < n; ++i) {
    KlineBar b{};
    b.timestamp = 1709629260 + 60LL * i;
    b.open = c;
    const double step = 3 * std::sin(i * 0.37) + (i % 3 == 2 ? -2.5 : 2.0);
    b.close = c + step;
    b.high = std::max(b.open, b.close) + 1.5;
    b.low = std::min(b.open, b.close) - 1.0;
    b.volume = 200 + (i * 37) % 300;
    b.turnover = b.volume * b.close * 10;
    b.openInterestDelta = (i % 5) - 2;
    b.tickCount = 40 + i % 20;
    bars.push_back(b);
    c = b.close;
  }
  return bars;
}

inline std::vector<MinutePoint> DayPoints(int n, double start = 3500, bool withAverage = true) {
  std::vector<MinutePoint> pts;
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    const double price = start + 12 * std::sin(i * 0.05) + 4 * std::sin(i * 0.31);
    sum += price;
    pts.push_back(MinutePoint{1709629260 + 60 * i, price, withAverage ? sum / (i + 1) : 0.0});
  }
  return pts;
}

}  // namespace plotwick
