// The two charts as a host written against the public headers uses them:
// libPlotwick.so loaded with dlopen, kinds 203 and 204 made and created in
// a host window, a day of one-minute bars and minute points, quotes posted
// from a worker through the dispatch thread, keys and mouse on the charts,
// both destroyed while quotes still arrive, the library stopped.
#include <gtest/gtest.h>

#include <QTest>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "Plotwick/market_display/chart_test_bars.h"
#include "Plotwick/market_display/host_library_test_support.h"
#include "Plotwick/testing/gui_testing.h"
#include "ostrevin/records.h"
#include "plotwick/object_kline.h"
#include "plotwick/object_min.h"
#include "plotwick/plotwick.h"

namespace {

using plotwick::testing::PixelAt;
using plotwick::testing::WaitFor;

constexpr uint32_t kHeaderBand = 25 | 25 << 8 | 45 << 16;

QuoteSnapshot Quote(const char* code, int32_t volume, double last, double high, double low) {
  QuoteSnapshot q;
  std::memset(&q, 0, sizeof q);
  std::strncpy(q.InstrumentID, code, sizeof q.InstrumentID - 1);
  q.Volume = volume;
  q.LastPrice = last;
  q.PreSettlementPrice = 3640;
  q.PreClosePrice = 3650;
  q.HighestPrice = high;
  q.LowestPrice = low;
  return q;
}

TEST(ChartsHostTest, ADayOfBarsPointsAndQuotes) {
  plotwick::testing::HostLibrary lib;
  ASSERT_TRUE(plotwick::testing::OpenHostLibrary(PLOTWICK_LIBRARY, &lib));

  QTemporaryDir folder;
  const int thread = lib.create(0, folder.path().toUtf8().constData());
  ASSERT_NE(thread, 0);
  QWidget host;
  host.resize(1000, 800);
  host.show();

  PlotwickObject* k = nullptr;
  PlotwickObject* m = nullptr;
  lib.make(&k, kKindObjectKline);
  lib.make(&m, kKindObjectMin);
  ASSERT_TRUE(k && m);
  auto* kline = static_cast<ObjectKline*>(k);
  auto* minute = static_cast<ObjectMin*>(m);

  KlineCreateArgs ka;
  ka.parent = &host;
  ka.id = 1;
  ka.code = "rb2410";
  ka.rect = RectRecord{0, 0, 1000, 500};
  QWidget* kw = kline->Create(ka);
  ASSERT_NE(kw, nullptr);
  MinCreateArgs ma;
  ma.parent = &host;
  ma.id = 1;
  ma.code = "";  // set below through SetInstrument
  ma.rect = RectRecord{0, 500, 1000, 300};
  QWidget* mw = minute->Create(ma);
  ASSERT_NE(mw, nullptr);
  EXPECT_TRUE(kline->IsCreated());
  EXPECT_TRUE(minute->IsCreated());

  // A day: 555 one-minute bars; the minute points copied from them as a
  // host copies the engine's TimeMinPoint (time and close, no average).
  const std::vector<KlineBar> bars = plotwick::WanderingBars(555);
  kline->SetBars(bars.data(), static_cast<int32_t>(bars.size()));
  kline->SetMaLines(1, 1, 1, 1);
  std::vector<MinutePoint> points;
  for (const KlineBar& b : bars) points.push_back(MinutePoint{static_cast<int32_t>(b.timestamp), b.close, 0});
  InstrumentRecord inst{};
  std::strncpy(inst.InstrumentID, "rb2410", sizeof inst.InstrumentID - 1);
  inst.PriceTick = 1;
  minute->SetInstrument(plotwick::testing::Gbk("螺纹钢").c_str(), &inst);
  double high = bars[0].high, low = bars[0].low;
  for (const KlineBar& b : bars) {
    high = std::max(high, double{b.high});
    low = std::min(low, double{b.low});
  }
  const QuoteSnapshot ref = Quote("rb2410", 0, 0, 0, 0);
  minute->SetReferenceQuote(&ref);
  minute->SetPoints(points.data(), static_cast<int32_t>(points.size()));

  std::atomic<bool> stopPosting{false};
  std::atomic<int> posted{0};
  std::thread poster([&] {
    for (int v = 1; !stopPosting.load(); ++v) {
      const QuoteSnapshot q = Quote(v % 3 ? "rb2410" : "rb2501", v, bars.back().close + v % 5, high, low);
      if (lib.post(thread, DispatchQuoteMessage, q.InstrumentID, &q, sizeof q)) ++posted;
      if (v % 64 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  ASSERT_TRUE(WaitFor([&] { return posted.load() > 500; }));

  // Both charts painted: the header bands, the K-line's candles.
  ASSERT_TRUE(WaitFor([&] {
    const QImage a = kw->grab().toImage(), b = mw->grab().toImage();
    return PixelAt(a, 500, 5) == kHeaderBand && PixelAt(b, 500, 5) == kHeaderBand;
  }));
  for (int i = 0; i < 100; ++i) QTest::keyClick(kw, Qt::Key_Left);
  QTest::keyClick(kw, Qt::Key_Down);
  QTest::mouseDClick(kw, Qt::LeftButton, {}, QPoint(400, 200));
  QTest::mouseMove(kw, QPoint(420, 210));
  QTest::mouseDClick(mw, Qt::LeftButton, {}, QPoint(500, 100));
  EXPECT_EQ(minute->CursorIndex(), 277);
  plotwick::testing::PumpEvents();
  plotwick::testing::SaveScreenshot(host.grab().toImage(), "charts_host");

  // Destroyed while the poster goes on; then the library stops.
  kline->Destroy();
  minute->Destroy();
  plotwick::testing::PumpEvents();
  stopPosting = true;
  poster.join();
  EXPECT_EQ(lib.stop(), 1);
  plotwick::testing::PumpEvents();
}

}  // namespace
