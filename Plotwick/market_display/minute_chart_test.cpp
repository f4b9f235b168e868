/*
 * Runs the minute chart as a real widget in a host window, with quotes arriving through the
 * library's dispatch. The first test follows one chart from its saved code through a change of
 * instrument, redraws and mouse input to its destruction. The second replaces the points on the
 * GUI thread while a worker delivers quotes. Widget work is finished by pumping events, and
 * StateCopy gives the values to compare.
 */
#include "Plotwick/market_display/minute_chart.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>
#include <atomic>
#include <cstring>
#include <thread>

#include "Plotwick/components/kind_constructors.h"
#include "Plotwick/market_display/chart_test_bars.h"
#include "Plotwick/market_display/quote_builder.h"
#include "Plotwick/testing/gui_testing.h"
#include "common/qt/colorref.h"
#include "plotwick/window_messages.h"

namespace plotwick {
namespace {

using testing::HostWindowTest;
using testing::PumpEvents;
using testing::WaitFor;

class MinuteChartTest : public HostWindowTest {
 protected:
  // The chart comes from the kind's constructor function, as a host would get it. The widget is
  // kept apart from it, since the tests send mouse events to it directly. Destroy ends the chart's
  // life, so the pointer must not be used after that.
  MinuteChart* Make(const char* code, int32_t id, std::optional<int32_t> style = {},
                    std::optional<int32_t> mode = {}) {
    auto* chart = static_cast<MinuteChart*>(NewObjectMin(context()));
    MinCreateArgs args;
    args.parent = host();
    args.id = id;
    args.code = code;
    args.style = style;
    args.mode = mode;
    args.rect = RectRecord{10, 10, 600, 350};
    widget_ = chart->Create(args);
    return chart;
  }
  QWidget* widget_ = nullptr;
};

TEST_F(MinuteChartTest, SavedCodeInstrumentAndOwnQuotes) {
  // Written before the chart exists, because an empty code makes Create read the setting stored
  // under its id, here 3.
  ASSERT_TRUE(context().WriteObjectSetting("MinViewCode3", "rb2410", "ObjectMin"));
  MinuteChart* chart = Make("", 3);
  ASSERT_NE(widget_, nullptr);
  EXPECT_EQ(widget_->geometry(), QRect(10, 10, 600, 350));
  EXPECT_EQ(chart->StateCopy().code, "rb2410");
  EXPECT_EQ(chart->StateCopy().layout.upper, 250);

  InstrumentRecord inst{};
  // Seven bytes are the six characters and the terminating zero.
  std::memcpy(inst.InstrumentID, "ag2412", 7);
  inst.PriceTick = 0.5;
  chart->SetInstrument(testing::Gbk("白银").c_str(), &inst);
  EXPECT_EQ(chart->StateCopy().decimals, 1);
  EXPECT_EQ(context().ReadObjectSetting("MinViewCode3", "ObjectMin"), "ag2412");
  const QuoteSnapshot old = QuoteBuilder("rb2410").Volume(5);
  // The return value counts the receivers. None is left under the old code once the instrument has
  // changed.
  EXPECT_EQ(context().dispatch().Deliver("rb2410", &old), 0);

  const std::vector<MinutePoint> pts = DayPoints(120, 7600);
  chart->SetPoints(pts.data(), 120);
  ASSERT_TRUE(WaitFor([&] { return chart->canvas()->render_count() > 0; }));
  PumpEvents();
  // Taken after the pending events have run, so a late frame of SetPoints is not counted as the
  // quote's.
  const int before = chart->canvas()->render_count();
  QuoteSnapshot q = QuoteBuilder("ag2412").Refs(7590, 7585).Last(7610).Volume(40);
  q.HighestPrice = 7620;
  q.LowestPrice = 7570;
  EXPECT_EQ(context().dispatch().Deliver("ag2412", &q), 1);
  ASSERT_TRUE(WaitFor([&] { return chart->canvas()->render_count() == before + 1; }));
  // Volume stays at 40, so no new frame is asked for, yet the state takes the quote and the rise
  // drops to 0.
  chart->PushQuote(&q);  // Volume did not rise
  PumpEvents();
  EXPECT_EQ(chart->canvas()->render_count(), before + 1);
  EXPECT_EQ(chart->StateCopy().currentVolume, 0);
  EXPECT_EQ(chart->StateCopy().range.hi, 7620);

  QTest::mouseDClick(widget_, Qt::LeftButton, {}, QPoint(300, 24));  // the price top: nothing
  EXPECT_FALSE(chart->StateCopy().crosshair);
  QTest::mouseDClick(widget_, Qt::LeftButton, {}, QPoint(300, 120));
  EXPECT_TRUE(chart->StateCopy().crosshair);
  // x = 300 with 120 points on 600 pixels: 300 * 120 / 600 = 60.
  EXPECT_EQ(chart->CursorIndex(), 60);
  EXPECT_EQ(chart->WindowProc(widget_, kWmKeyDown, kVkLeft, 0), 0);  // no keys of its own
  ASSERT_TRUE(WaitFor([&] {
    return testing::CountPixels(chart->canvas()->frame(), chart->canvas()->frame().rect(),
                                ostrevin::Rgb(30, 50, 200)) > 0;
  }));
  testing::SaveScreenshot(chart->canvas()->frame(), "minute_widget_label");

  // Turns null when the widget is deleted, which shows that Destroy and the pumped events really
  // removed it.
  QPointer<QWidget> w(widget_);
  chart->Destroy();
  PumpEvents();
  EXPECT_TRUE(w.isNull());
  EXPECT_EQ(context().dispatch().Deliver("ag2412", &q), 0);
}

TEST_F(MinuteChartTest, PointsReplacedWhileAWorkerPushesQuotes) {
  MinuteChart* chart = Make("rb2410", 1, 1, 2);
  EXPECT_EQ(chart->StateCopy().paneMode, 2);
  const std::vector<MinutePoint> a = DayPoints(555), b = DayPoints(30, 3600);
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    QuoteSnapshot q = QuoteBuilder("rb2410").Volume(0).Last(3500);
    while (!stop.load()) {
      // A rising Volume makes each delivered quote ask for a redraw, which keeps both threads busy
      // on the same state.
      ++q.Volume;
      q.HighestPrice = 3500 + q.Volume % 7;
      q.LowestPrice = 3490;
      context().dispatch().Deliver("rb2410", &q);
    }
  });
  for (int i = 0; i < 60; ++i) {
    // The count changes between 30 and 555, so an index taken from the long series could lie
    // outside the short one. The last round, i = 59, is odd and leaves 555 points.
    chart->SetPoints(i % 2 ? a.data() : b.data(), i % 2 ? 555 : 30);
    PumpEvents();
  }
  stop = true;
  // Joined before the final check and Destroy, so no delivery is running while the chart goes
  // away.
  worker.join();
  EXPECT_EQ(chart->StateCopy().points.size(), 555u);
  chart->Destroy();
}

}  // namespace
}  // namespace plotwick
