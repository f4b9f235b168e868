// Chart figures, 100,000 one-minute bars: SetBars with every indicator
// (median of 9), Append of one bar (amortised over 100,000), one full
// K-line render at 1600x900 with 200 bars shown for series of 1,000 and
// 100,000 bars (median of 50 each, the view copied under the data lock as
// the chart does), and one minute-chart render of a whole day (555 points).
// Targets: SetBars under 16 ms; Append under 50 us; a render under 16 ms
// and within 10% between 1,000 and 100,000 bars; a minute render under 5 ms.
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <vector>

#include "Plotwick/indicators/kline_series.h"
#include "Plotwick/market_display/chart_test_bars.h"
#include "Plotwick/market_display/kline_chart_draw.h"
#include "Plotwick/market_display/minute_chart_draw.h"
#include "common/qt/fonts.h"

namespace plotwick {
namespace {

using Clock = std::chrono::steady_clock;

double MedianMs(int runs, const std::function<void()>& fn) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    fn();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

double RenderMs(const std::vector<KlineBar>& bars) {
  KlineState s;
  s.SetBars(bars.data(), static_cast<int>(bars.size()));
  s.SetBounds(1600, 900);
  for (int i = 0; i < 40; ++i) s.Key(kVkDown);  // 200 visible
  for (int i = 0; i < static_cast<int>(bars.size()); i += 97) s.Key(kVkLeft);  // somewhere inside
  s.SetMaLines(1, 1, 1, 1);
  s.crosshair = true;
  s.DoubleClick(800, 300);
  s.crosshair = true;
  std::mutex mu;  // stands for the chart's data lock
  KlineView view;
  RenderKline(view, QSize(1600, 900));  // warm the fonts
  return MedianMs(50, [&] {
    {
      std::lock_guard<std::mutex> hold(mu);
      MakeKlineView(s, view);
    }
    const QImage img = RenderKline(view, QSize(1600, 900));
    if (img.isNull()) std::abort();
  });
}

int Run() {
  const int n = 100000;
  const std::vector<KlineBar> bars = WanderingBars(n);

  KlineSeries series;
  const double setBars = MedianMs(9, [&] { series.SetBars(bars.data(), n); });

  KlineSeries grown;
  const auto t0 = Clock::now();
  for (const KlineBar& b : bars) grown.Append(b);
  const double appendUs = std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / n;

  const std::vector<KlineBar> small(bars.begin(), bars.begin() + 1000);
  const double render1k = RenderMs(small);
  const double render100k = RenderMs(bars);
  const double spread = std::fabs(render100k - render1k) / render1k * 100;

  MinState m;
  m.SetInstrument("rb", "rb2410", 0);
  m.SetBounds(1600, 900);
  const std::vector<MinutePoint> day = DayPoints(555);
  m.SetPoints(day.data(), 555);
  m.crosshair = true;
  m.cursorX = 700;
  m.cursorY = 300;
  m.CursorIndex();
  MinView mv;
  RenderMin(m, QSize(1600, 900));
  const double minute = MedianMs(50, [&] {
    mv = m;
    const QImage img = RenderMin(mv, QSize(1600, 900));
    if (img.isNull()) std::abort();
  });

  std::printf("SetBars %d bars, all indicators: %.2f ms (target < 16)\n", n, setBars);
  std::printf("Append one bar, amortised:       %.3f us (target < 50)\n", appendUs);
  std::printf("K-line render 1600x900, 200 shown: %.2f ms of 1,000 bars, %.2f ms of 100,000 (%.1f%% apart; targets < 16, within 10%%)\n",
              render1k, render100k, spread);
  std::printf("minute render 1600x900, 555 points: %.2f ms (target < 5)\n", minute);
  const bool ok = setBars < 16 && appendUs < 50 && render100k < 16 && spread <= 10 && minute < 5;
  std::printf("%s\n", ok ? "all targets met" : "TARGET MISSED");
  return 0;
}

}  // namespace
}  // namespace plotwick

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  ostrevin::InstallFontSubstitutions();
  return plotwick::Run();
}
