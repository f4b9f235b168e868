/*
 * Runs KlineChart as a real widget in a host window: keys, mouse events, settings and quotes go
 * in, and the results are read from StateCopy, the dispatch and the canvas. State is checked right
 * after a call, but rendering follows through the event loop, so tests of render counts or the
 * tooltip wait or pump events first. The threaded tests push quotes from a worker while the GUI
 * thread swaps bars or destroys the chart.
 */
#include "Plotwick/market_display/kline_chart.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QWheelEvent>
#include <atomic>
#include <thread>
#include <vector>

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

// Make creates a 600 by 500 chart under the host or a given parent. The fixture does not destroy
// it, so each test calls Destroy itself.
class KlineChartTest : public HostWindowTest {
 protected:
  KlineChart* Make(const char* code = "rb2410", int32_t id = 1, std::optional<int32_t> panes = {},
                   QWidget* parent = nullptr) {
    auto* chart = static_cast<KlineChart*>(NewObjectKline(context()));
    KlineCreateArgs args;
    args.parent = parent ? parent : host();
    args.id = id;
    args.code = code;
    args.lowerPanes = panes;
    args.rect = RectRecord{0, 0, 600, 500};
    widget_ = chart->Create(args);
    return chart;
  }
  // Waits until the widget rendered at least n times in all.
  bool RendersReach(KlineChart* chart, int n) {
    // canvas() is asked again on each poll, since it can be null.
    return WaitFor([&] { return chart->canvas() && chart->canvas()->render_count() >= n; });
  }

  // What Create returned in the latest Make, null when it refused. A direct call of Create does
  // not update it.
  QWidget* widget_ = nullptr;
};

TEST_F(KlineChartTest, CreateAdoptsTheSavedCodeAndSetCodeMovesItsEntry) {
  ASSERT_TRUE(context().WriteObjectSetting("KlineViewCode7", "rb2410", "ObjectKline"));
  // The code is passed empty, so rb2410 below can only come from the setting saved for id 7.
  KlineChart* chart = Make("", 7);
  ASSERT_NE(widget_, nullptr);
  EXPECT_TRUE(chart->IsCreated());
  EXPECT_EQ(widget_->parentWidget(), host());
  EXPECT_EQ(chart->StateCopy().code, "rb2410");
  EXPECT_EQ(chart->StateCopy().layout.upper, 350);  // panes by default

  const QuoteSnapshot q = QuoteBuilder("rb2410").Volume(10);
  // The result 1 shows that the chart registered under the adopted code; after SetCode the old
  // code must reach nobody.
  EXPECT_EQ(context().dispatch().Deliver("rb2410", &q), 1);
  EXPECT_EQ(int{chart->StateCopy().current.Volume}, 10);

  chart->SetCode("hc2410");
  EXPECT_EQ(context().ReadObjectSetting("KlineViewCode7", "ObjectKline"), "hc2410");
  EXPECT_EQ(context().dispatch().Deliver("rb2410", &q), 0);
  const QuoteSnapshot h = QuoteBuilder("hc2410").Volume(3);
  EXPECT_EQ(context().dispatch().Deliver("hc2410", &h), 1);
  EXPECT_EQ(int{chart->StateCopy().current.Volume}, 3);

  InstrumentRecord inst{};
  // Seven bytes are the six characters and the closing zero.
  std::memcpy(inst.InstrumentID, "ag2412", 7);
  chart->SetInstrument(testing::Gbk("白银").c_str(), &inst);
  EXPECT_EQ(context().ReadObjectSetting("KlineViewCode7", "ObjectKline"), "ag2412");
  // The quote of the previous instrument must be gone. If its Volume 3 stayed, the first ag2412
  // quote with Volume 1 would not count as a rise.
  EXPECT_EQ(int{chart->StateCopy().current.Volume}, 0);
  const QuoteSnapshot a = QuoteBuilder("ag2412").Volume(1);
  EXPECT_EQ(context().dispatch().Deliver("ag2412", &a), 1);

  const size_t entries = context().dispatch().size();
  // QPointer turns null when the widget is deleted. It is checked after PumpEvents, which leaves
  // room for a deferred deletion.
  QPointer<QWidget> w(widget_);
  chart->Destroy();
  EXPECT_EQ(context().dispatch().size(), entries - 1);
  PumpEvents();
  EXPECT_TRUE(w.isNull());
}

TEST_F(KlineChartTest, NotStartedOrWithoutPanes) {
  context().set_started(false);
  // The chart object exists even though Create gives no widget, so it still has to be destroyed.
  KlineChart* none = Make();
  EXPECT_EQ(widget_, nullptr);
  EXPECT_FALSE(none->IsCreated());
  RectRecord r{0, 0, 600, 500};
  none->SetBounds(&r);  // before Create: nothing
  EXPECT_EQ(none->StateCopy().layout.height, 0);
  none->Destroy();
  context().set_started(true);
  KlineChart* flat = Make("rb2410", 2, 0);
  // Without panes the price part takes all 500 pixels instead of 350, and its bottom stays 20
  // above the end.
  EXPECT_EQ(flat->StateCopy().layout.upper, 500);
  EXPECT_EQ(flat->StateCopy().layout.bottom, 480);
  flat->Destroy();
}

TEST_F(KlineChartTest, OneQuoteTwiceRendersOnce) {
  KlineChart* chart = Make();
  const std::vector<KlineBar> bars = WanderingBars(100);
  chart->SetBars(bars.data(), 100);
  ASSERT_TRUE(RendersReach(chart, 1));
  // Lets renders still pending from SetBars finish, so that the count taken next is a steady base.
  PumpEvents();
  const int before = chart->canvas()->render_count();
  const QuoteSnapshot q = QuoteBuilder("rb2410").Volume(10);
  chart->PushQuote(&q);
  ASSERT_TRUE(RendersReach(chart, before + 1));
  chart->PushQuote(&q);
  const QuoteSnapshot other = QuoteBuilder("rb2501").Volume(99);
  chart->PushQuote(&other);
  // A render wrongly asked for by the repeated or the foreign quote gets its chance to run here,
  // before the count is compared.
  PumpEvents();
  EXPECT_EQ(chart->canvas()->render_count(), before + 1);
  chart->Destroy();
}

TEST_F(KlineChartTest, KeysScrollAndZoomAndAreAllConsumed) {
  auto* edit = new QLineEdit(host());  // somewhere Tab could go
  edit->show();
  KlineChart* chart = Make();
  const std::vector<KlineBar> bars = WanderingBars(100);
  chart->SetBars(bars.data(), 100);
  // 60 of 100 bars are visible, so the last possible start is 100 - 60 + 1 = 41. Forty presses
  // reach it and the 41st must change nothing.
  for (int i = 0; i < 41; ++i) QTest::keyClick(widget_, Qt::Key_Left);
  EXPECT_EQ(chart->StateCopy().layout.first, 41);
  QTest::keyClick(widget_, Qt::Key_Down);
  QTest::keyClick(widget_, Qt::Key_Left);
  // Down widened the window to 65 bars, so the last start falls to 100 - 65 + 1 = 36 and the
  // spacing to 600 / 65 = 9 in whole pixels.
  EXPECT_EQ(chart->StateCopy().layout.first, 36);
  EXPECT_EQ(chart->StateCopy().layout.visible, 65);
  EXPECT_EQ(chart->StateCopy().layout.spacing, 9);
  for (int i = 0; i < 20; ++i) QTest::keyClick(widget_, Qt::Key_Up);
  EXPECT_EQ(chart->StateCopy().layout.visible, 10);
  // Keys the chart has no use for are still answered with 1, while the wheel message gets 0. Its
  // turn sits in the high word, 120 for one notch.
  EXPECT_EQ(chart->WindowProc(widget_, kWmKeyDown, 'A', 0), 1);
  EXPECT_EQ(chart->WindowProc(widget_, kWmKeyDown, kVkTab, 0), 1);
  EXPECT_EQ(chart->WindowProc(widget_, kWmMouseWheel, 120u << 16, 0), 0);

  // Tab stays with the chart instead of moving the focus to the edit.
  host()->activateWindow();
  // A widget gets the keyboard focus only in an active window, so activation has to be awaited
  // before setFocus can be checked.
  ASSERT_TRUE(QTest::qWaitForWindowActive(host()));
  widget_->setFocus();
  ASSERT_TRUE(WaitFor([&] { return widget_->hasFocus(); }));
  QTest::keyClick(widget_, Qt::Key_Tab);
  EXPECT_TRUE(widget_->hasFocus());
  EXPECT_FALSE(edit->hasFocus());
  chart->Destroy();
}

TEST_F(KlineChartTest, TheWheelIsLeftToTheParent) {
  // The canvas ignores it, so Qt hands a real wheel turn on to the parent.
  KlineChart* chart = Make();
  QWheelEvent wheel(QPointF(50, 50), widget_->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  // Marked accepted beforehand, so that the false expected below cannot just be the starting
  // value.
  wheel.accept();
  QApplication::sendEvent(widget_, &wheel);
  EXPECT_FALSE(wheel.isAccepted());
  chart->Destroy();
}

TEST_F(KlineChartTest, CrosshairOnlyFromInsideThePriceArea) {
  KlineChart* chart = Make();
  const std::vector<KlineBar> bars = WanderingBars(100);
  chart->SetBars(bars.data(), 100);
  // The price area runs from y 24 to 330 with both edges excluded, so these two clicks fall just
  // outside it.
  QTest::mouseDClick(widget_, Qt::LeftButton, {}, QPoint(100, 24));
  QTest::mouseDClick(widget_, Qt::LeftButton, {}, QPoint(100, 330));
  QTest::mouseDClick(widget_, Qt::LeftButton, {}, QPoint(100, 400));  // a pane
  EXPECT_FALSE(chart->StateCopy().crosshair);
  QTest::mouseDClick(widget_, Qt::LeftButton, {}, QPoint(105, 200));
  EXPECT_TRUE(chart->StateCopy().crosshair);
  // Slots are 10 pixels wide and bars count from 1: x 105 gives 105 / 10 + 1 = 11, and x 305 gives
  // 31.
  EXPECT_EQ(chart->StateCopy().cursorBar, 11);
  QTest::mouseMove(widget_, QPoint(305, 150));
  EXPECT_EQ(chart->StateCopy().cursorBar, 31);
  // The tooltip box starts at (6, 30), so its colour is looked for in that corner once the render
  // has come through.
  ASSERT_TRUE(WaitFor([&] {
    return testing::CountPixels(chart->canvas()->frame(), QRect(6, 30, 20, 20), ostrevin::Rgb(20, 40, 220)) > 0;
  }));
  testing::SaveScreenshot(chart->canvas()->frame(), "kline_widget_tooltip");
  // A drawing operation of the table draws its piece over the shown frame:
  // the frame's background covers the candles.
  const QRect price(0, 30, 600, 290);
  const uint32_t red = ostrevin::Rgb(255, 0, 0), green = ostrevin::Rgb(0, 255, 0);
  // Rising candles are red and falling ones green, so both are counted, on a frame fetched anew at
  // each call.
  auto candles = [&] {
    const QImage f = chart->canvas()->frame();
    return testing::CountPixels(f, price, red) + testing::CountPixels(f, price, green);
  };
  // Candles must be there first, or the zero after DrawFrame would prove nothing. That zero is
  // read without pumping events, so DrawFrame has to paint before it returns.
  ASSERT_GT(candles(), 0);
  chart->DrawFrame();
  EXPECT_EQ(candles(), 0);
  QTest::mouseClick(widget_, Qt::RightButton, {}, QPoint(305, 150));
  EXPECT_FALSE(chart->StateCopy().crosshair);
  chart->Destroy();
}

TEST_F(KlineChartTest, CloneHoldsTheDataWithoutAWindow) {
  KlineChart* chart = Make();
  const std::vector<KlineBar> bars = WanderingBars(50);
  chart->SetBars(bars.data(), 50);
  auto* copy = static_cast<KlineChart*>(chart->Clone());
  EXPECT_FALSE(copy->IsCreated());
  EXPECT_EQ(copy->StateCopy().series.Size(), 50);
  EXPECT_EQ(copy->StateCopy().code, "rb2410");
  const size_t entries = context().dispatch().size();
  copy->Destroy();  // registered nothing, deletes no window
  // Destroying the copy must leave the original's dispatch entry and window alone.
  EXPECT_EQ(context().dispatch().size(), entries);
  EXPECT_TRUE(chart->IsCreated());
  chart->Destroy();
}

TEST_F(KlineChartTest, BarsReplacedWhileAWorkerPushesQuotes) {
  KlineChart* chart = Make();
  // The lengths differ widely, so the series shrinks and grows under the window while keys scroll
  // it.
  const std::vector<KlineBar> a = WanderingBars(3000), b = WanderingBars(700, 4000);
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    QuoteSnapshot q = QuoteBuilder("rb2410").Volume(0);
    while (!stop.load()) {
      ++q.Volume;
      // Foreign quotes go straight to PushQuote, past the dispatch, so the chart's own code check
      // has to drop them.
      const QuoteSnapshot foreign = QuoteBuilder("rb2501").Volume(q.Volume * 2);
      context().dispatch().Deliver("rb2410", &q);
      chart->PushQuote(&foreign);
    }
  });
  for (int i = 0; i < 60; ++i) {
    chart->SetBars(i % 2 ? a.data() : b.data(), i % 2 ? 3000 : 700);
    QTest::keyClick(widget_, Qt::Key_Left);
    PumpEvents();
  }
  stop = true;
  // The worker calls the chart directly, so it must have ended before Destroy.
  worker.join();
  // The last pass has i = 59, which is odd, so the 3000 bars of a remain.
  EXPECT_EQ(chart->StateCopy().series.Size(), 3000);
  chart->Destroy();
}

TEST_F(KlineChartTest, ParentGoneFirstThenQuotesAndDestroy) {
  auto* parent = new QWidget(host());
  const size_t entries = context().dispatch().size();
  KlineChart* chart = Make("rb2410", 1, {}, parent);
  // Qt deletes child widgets with their parent, so the chart loses its window without Destroy
  // being called.
  delete parent;  // takes the chart's widget with it
  EXPECT_FALSE(chart->IsCreated());
  // Created again in another window: still one dispatch entry.
  KlineCreateArgs again;
  again.parent = host();
  again.code = "rb2410";
  ASSERT_NE(chart->Create(again), nullptr);
  // entries was taken before the first Create, so one more means that the second Create did not
  // add a further entry.
  EXPECT_EQ(context().dispatch().size(), entries + 1);
  // From here the chart has no canvas, and quotes from another thread, Repaint, DrawFrame and
  // Destroy must all cope with that.
  delete chart->canvas();
  std::thread worker([&] {
    QuoteSnapshot q = QuoteBuilder("rb2410").Volume(0);
    for (int i = 0; i < 200; ++i) {
      ++q.Volume;
      chart->PushQuote(&q);
    }
  });
  worker.join();
  chart->Repaint();
  chart->DrawFrame();
  chart->Destroy();
  PumpEvents();
}

TEST_F(KlineChartTest, DestroyWhileTheDispatchThreadDelivers) {
  KlineChart* chart = Make();
  std::atomic<bool> stop{false}, destroyed{false};
  std::atomic<int> delivered{0}, late{0};
  std::thread worker([&] {
    QuoteSnapshot q = QuoteBuilder("rb2410").Volume(0);
    while (!stop.load()) {
      ++q.Volume;
      // Read before Deliver on purpose: a delivery that overlaps Destroy may still reach the
      // chart, and reading the flag afterwards could count it as late.
      const bool after = destroyed.load();  // Destroy had returned before this delivery began
      const int ran = context().dispatch().Deliver("rb2410", &q);
      delivered += ran;
      if (after) late += ran;
    }
  });
  // Over 100 deliveries show that the worker is in full flow, so Destroy lands amid the traffic.
  ASSERT_TRUE(WaitFor([&] { return delivered.load() > 100; }));
  chart->Destroy();
  destroyed = true;
  // The worker keeps delivering during this, so deliveries that begin after Destroy do get tried
  // before stop is set.
  PumpEvents();
  stop = true;
  worker.join();
  EXPECT_EQ(late.load(), 0);
}

}  // namespace
}  // namespace plotwick
