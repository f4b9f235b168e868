/*
 * Checks KlineSeries in two ways: short series whose expected values can be worked out by hand,
 * then 300 bars from a CSV file against formulas that carry no running state. Bar and FromCloses
 * build the short inputs; ReadCsv and Independent supply the long input and its reference. The
 * last test also grows a series with Append and compares it byte for byte with the one SetBars
 * built.
 */
#include "Plotwick/indicators/kline_series.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace plotwick {
namespace {

// A high or low of 0 means "same as the close", so this helper cannot make a bar whose high or low
// is really 0 unless its close is 0 too. Fields not set here stay zero.
KlineBar Bar(double close, double high = 0, double low = 0) {
  KlineBar b{};
  b.open = close;
  b.close = close;
  b.high = high != 0 ? high : close;
  b.low = low != 0 ? low : close;
  return b;
}

// High and low equal the close in these bars, so a KDJ range comes from the closes alone. SetBars
// copies the bars, which lets the local vector die on return.
KlineSeries FromCloses(const std::vector<double>& closes) {
  std::vector<KlineBar> bars;
  for (double c : closes) bars.push_back(Bar(c));
  KlineSeries s;
  s.SetBars(bars.data(), static_cast<int>(bars.size()));
  return s;
}

TEST(KlineSeriesTest, MovingAveragesStartAtTheirPeriod) {
  std::vector<double> closes;
  for (int i = 1; i <= 12; ++i) closes.push_back(i);
  KlineSeries s = FromCloses(closes);
  ASSERT_EQ(s.Size(), 12);
  // With closes 1 to 12, bar 3 averages 1, 2, 3 to 2, and bar 10 averages 1 to 10 to 5.5. Bar 12
  // must have dropped 1 and 2: the closes 3 to 12 give 7.5.
  EXPECT_DOUBLE_EQ(s.Values(3).ma[0], 2);
  EXPECT_DOUBLE_EQ(s.Values(4).ma[1], 2.5);
  EXPECT_DOUBLE_EQ(s.Values(5).ma[2], 3);
  EXPECT_DOUBLE_EQ(s.Values(10).ma[3], 5.5);
  EXPECT_DOUBLE_EQ(s.Values(12).ma[3], 7.5);
  // Bar 2 is too early for even the shortest period, and bar 9 is one bar short of the ten-bar
  // average.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(s.Values(2).ma[k], 0) << k;
  EXPECT_EQ(s.Values(9).ma[3], 0);
}

TEST(KlineSeriesTest, MacdOfAGentleRise) {
  KlineSeries s = FromCloses(
      {3500, 3510, 3505, 3520, 3530, 3525, 3540, 3550, 3545, 3560, 3555, 3570});
  EXPECT_EQ(s.Values(1).dif, 0);
  EXPECT_EQ(s.Values(1).dea, 0);
  EXPECT_EQ(s.Values(1).macd, 0);
  // The second close is 10 higher, so the fast average rises by 10 x 2/13 = 1.538462 and the slow
  // one by 10 x 2/27 = 0.740741. Their gap is dif; a fifth of it is dea, and macd is twice dif
  // minus dea.
  EXPECT_NEAR(s.Values(2).dif, 0.797721, 1e-6);
  EXPECT_NEAR(s.Values(2).dea, 0.159544, 1e-6);
  EXPECT_NEAR(s.Values(2).macd, 1.276353, 1e-6);
  EXPECT_NEAR(s.Values(12).dif, 15.513490, 1e-6);
  EXPECT_NEAR(s.Values(12).dea, 9.778574, 1e-6);
  EXPECT_NEAR(s.Values(12).macd, 11.469832, 1e-6);
}

TEST(KlineSeriesTest, ConstantClosesGiveZeroMacd) {
  // Compared with a tolerance because close x 11/13 + close x 2/13 need not round back to exactly
  // the close.
  KlineSeries s = FromCloses(std::vector<double>(40, 3456.7));
  for (int i = 1; i <= s.Size(); ++i) {
    EXPECT_NEAR(s.Values(i).dif, 0, 1e-6) << i;
    EXPECT_NEAR(s.Values(i).dea, 0, 1e-6) << i;
    EXPECT_NEAR(s.Values(i).macd, 0, 1e-6) << i;
  }
}

TEST(KlineSeriesTest, Kdj) {
  // Bars 1..8 are 50 whatever their prices; a ninth close at the nine-bar
  // high gives RSV 100.
  std::vector<KlineBar> bars;
  // Highs climb from 121 to 128 while lows fall from 89 to 82, so the lowest low of the nine-bar
  // run is bar 8's 82, not the last bar's 95.
  for (int i = 1; i <= 8; ++i) bars.push_back(Bar(100 + i * 3, 120 + i, 90 - i));
  bars.push_back(Bar(130, 130, 95));
  KlineSeries s;
  s.SetBars(bars.data(), 9);
  for (int i = 1; i <= 8; ++i) {
    EXPECT_EQ(s.Values(i).k, 50) << i;
    EXPECT_EQ(s.Values(i).d, 50) << i;
    EXPECT_EQ(s.Values(i).j, 50) << i;
  }
  // K = (100 + 2 x 50) / 3 = 66.67, D = (66.67 + 2 x 50) / 3 = 55.56 and J = 3K - 2D = 88.89, the
  // 50s being bar 8's values.
  EXPECT_NEAR(s.Values(9).k, 66.67, 0.005);
  EXPECT_NEAR(s.Values(9).d, 55.56, 0.005);
  EXPECT_NEAR(s.Values(9).j, 88.89, 0.005);

  // Nine flat bars: the range is empty, RSV 50.
  KlineSeries flat = FromCloses(std::vector<double>(9, 3474));
  EXPECT_EQ(flat.Values(9).k, 50);
  EXPECT_EQ(flat.Values(9).d, 50);
  EXPECT_EQ(flat.Values(9).j, 50);
}

TEST(KlineSeriesTest, KdjOfPricesOutsideTheOldSentinels) {
  // Spreads are negative and some indices exceed 1e7: the nine-bar extremes
  // must come from the bars themselves.
  for (double base : {-50.0, 2.5e7}) {
    std::vector<KlineBar> bars;
    // At base -50 the highs run from -49 to -41, so a maximum started at 0 would never be
    // replaced. At 2.5e7 a minimum started at 1e7 would stay too low.
    for (int i = 0; i < 9; ++i) bars.push_back(Bar(base + i, base + i + 1, base + i - 1));
    KlineSeries s;
    s.SetBars(bars.data(), 9);
    // Highest high base+9, lowest low base-1, close base+8: RSV 90.
    EXPECT_NEAR(s.Values(9).k, (90 + 100) / 3.0, 1e-6) << base;
  }
}

TEST(KlineSeriesTest, NegativeCountIsEmpty) {
  // Starts with three bars, so an empty result proves that SetBars drops the old bars before it
  // looks at the count.
  KlineSeries s = FromCloses({1, 2, 3});
  KlineBar b = Bar(1);
  s.SetBars(&b, -5);
  EXPECT_TRUE(s.Empty());
  s.SetBars(nullptr, 0);
  EXPECT_TRUE(s.Empty());
}

// --- The 300-bar file against a second, independent formulation. ---

std::vector<KlineBar> ReadCsv(const std::string& path) {
  // A file that cannot be opened gives an empty vector, which the caller's size check turns into a
  // failure.
  std::ifstream in(path);
  std::vector<KlineBar> bars;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    KlineBar b{};
    long long t = 0, vol = 0;
    int oi = 0, ticks = 0;
    // A line that does not yield all nine fields, such as a blank one, is skipped. The integers go
    // through locals whose types match the conversions, then into the record.
    if (std::sscanf(line.c_str(), "%lld,%lf,%lf,%lf,%lf,%lld,%lf,%d,%d", &t, &b.open, &b.high,
                    &b.low, &b.close, &vol, &b.turnover, &oi, &ticks) != 9)
      continue;
    b.timestamp = t;
    b.volume = vol;
    b.openInterestDelta = oi;
    b.tickCount = ticks;
    bars.push_back(b);
  }
  return bars;
}

// The vectors are 0-based: element i belongs to bar i + 1.
struct Reference {
  std::vector<double> ma[4], dif, dea, macd, k, d, j;
};

// Closed forms: prefix sums for the averages, explicit EMA weights for
// MACD, and K and D as geometrically weighted sums of RSV and K.
Reference Independent(const std::vector<KlineBar>& bars) {
  const size_t n = bars.size();
  Reference r;
  // prefix[i] is the sum of the first i closes, so the average at bar i is (prefix[i] - prefix[i -
  // p]) / p. Bars before p keep 0, as in KlineSeries.
  std::vector<long double> prefix(n + 1, 0);
  for (size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + bars[i].close;
  for (int k = 0; k < 4; ++k) {
    const size_t p = static_cast<size_t>(kMaPeriods[k]);
    r.ma[k].assign(n, 0);
    for (size_t i = p; i <= n; ++i)
      r.ma[k][i - 1] = static_cast<double>((prefix[i] - prefix[i - p]) / p);
  }
  auto ema = [&](size_t i, long double a) {  // i 0-based, weight a = 2/(N+1)
    // The recurrence unrolled: the first close seeds the average and keeps weight (1 - a)^i, and
    // close j gets a(1 - a)^(i - j). For i = 1 and a = 2/13 that is 11/13 of the first close plus
    // 2/13 of the second, the same step Append takes.
    long double v = std::pow(1 - a, static_cast<long double>(i)) * bars[0].close;
    for (size_t j = 1; j <= i; ++j)
      v += a * std::pow(1 - a, static_cast<long double>(i - j)) * bars[j].close;
    return v;
  };
  for (size_t i = 0; i < n; ++i)
    r.dif.push_back(static_cast<double>(ema(i, 2.0L / 13) - ema(i, 2.0L / 27)));
  for (size_t i = 0; i < n; ++i) {
    // No seed term is needed, since dea starts from 0 and dif is 0 on the first bar.
    long double v = 0;
    for (size_t j = 0; j <= i; ++j) v += 0.2L * std::pow(0.8L, static_cast<long double>(i - j)) * r.dif[j];
    r.dea.push_back(static_cast<double>(v));
    r.macd.push_back(2 * (r.dif[i] - r.dea[i]));
  }
  std::vector<double> rsv(n, 50);
  // Index 8 is bar 9, the first with a full nine-bar run; earlier entries and empty ranges keep
  // 50.
  for (size_t i = 8; i < n; ++i) {
    double hi = bars[i - 8].high, lo = bars[i - 8].low;
    for (size_t j = i - 8; j <= i; ++j) {
      hi = std::max(hi, bars[j].high);
      lo = std::min(lo, bars[j].low);
    }
    if (hi - lo > 1e-7) rsv[i] = (bars[i].close - lo) / (hi - lo) * 100;
  }
  auto smooth = [&](const std::vector<double>& x, size_t i) {
    // Valid from i = 8 on. The 50 of bar 8, at index 7, is the seed: at i = 8 the result is 2/3 x
    // 50 + x[8] / 3, which equals (rsv + 2 x previous) / 3.
    long double v = std::pow(2.0L / 3, static_cast<long double>(i - 7)) * 50;
    for (size_t j = 8; j <= i; ++j) v += (1.0L / 3) * std::pow(2.0L / 3, static_cast<long double>(i - j)) * x[j];
    return static_cast<double>(v);
  };
  r.k.assign(n, 50);
  r.d.assign(n, 50);
  r.j.assign(n, 50);
  for (size_t i = 8; i < n; ++i) r.k[i] = smooth(rsv, i);
  // D smooths K, so r.k has to be filled up to i before this reads it.
  for (size_t i = 8; i < n; ++i) {
    r.d[i] = smooth(r.k, i);
    r.j[i] = 3 * r.k[i] - 2 * r.d[i];
  }
  return r;
}

TEST(KlineSeriesTest, ThreeHundredBarsAgreeWithClosedForms) {
  const std::vector<KlineBar> bars = ReadCsv(PLOTWICK_INDICATORS_TESTDATA "/bars_300.csv");
  // Must stop the test here: SetBars is told 300 bars and would read past the end of a shorter
  // vector.
  ASSERT_EQ(bars.size(), 300u);
  KlineSeries s;
  s.SetBars(bars.data(), 300);
  const Reference r = Independent(bars);
  double largest = 0;
  for (const KlineBar& b : bars) largest = std::max(largest, std::fabs(b.close));
  // Rounding error grows with the size of the prices, so the tolerance scales with the largest
  // close: about 3.5e-6 for prices near 3500.
  const double tol = 1e-9 * largest;
  for (int i = 1; i <= 300; ++i) {
    const BarIndicators& v = s.Values(i);
    const size_t x = static_cast<size_t>(i - 1);
    for (int k = 0; k < 4; ++k) ASSERT_NEAR(v.ma[k], r.ma[k][x], tol) << "ma" << k << " bar " << i;
    ASSERT_NEAR(v.dif, r.dif[x], tol) << i;
    ASSERT_NEAR(v.dea, r.dea[x], tol) << i;
    ASSERT_NEAR(v.macd, r.macd[x], tol) << i;
    ASSERT_NEAR(v.k, r.k[x], tol) << i;
    ASSERT_NEAR(v.d, r.d[x], tol) << i;
    ASSERT_NEAR(v.j, r.j[x], tol) << i;
  }

  // Grown one bar at a time it is the same series, bit for bit.
  KlineSeries grown;
  for (const KlineBar& b : bars) grown.Append(b);
  ASSERT_EQ(grown.Size(), 300);
  for (int i = 1; i <= 300; ++i) {
    const BarIndicators &a = grown.Values(i), &b = s.Values(i);
    // BarIndicators holds nothing but ten doubles, so there is no padding to upset a byte
    // comparison, and even a last-bit difference fails.
    ASSERT_EQ(0, std::memcmp(&a, &b, sizeof a)) << i;
    ASSERT_EQ(0, std::memcmp(&grown.Bar(i), &bars[static_cast<size_t>(i - 1)], sizeof(KlineBar)));
  }
}

}  // namespace
}  // namespace plotwick
