/*
 * Tests drive a quote panel from creation to Destroy, inside a shown host window and with a
 * settings folder of its own for each test. Quotes go in through the context's dispatch, through
 * the entry that Create returns, or straight through PushQuote and UpdateQuote; results are read
 * back from StateCopy, the settings and the render counter. Drawing happens later, from the event
 * loop, so a test has to pump events before it can expect a new frame. Panels are ended with
 * Destroy, while an entry may still be called afterwards.
 */
#include "Plotwick/market_display/quote_panel.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "Plotwick/components/kind_constructors.h"
#include "Plotwick/components/library_context.h"
#include "Plotwick/components/pw_canvas.h"
#include "Plotwick/market_display/quote_builder.h"
#include "Plotwick/market_display/quote_panel_draw.h"
#include "Plotwick/testing/gui_testing.h"
#include "plotwick/window_messages.h"

namespace plotwick {
namespace {

using testing::PixelAt;
using testing::WaitFor;

class QuotePanelTest : public testing::HostWindowTest {
 protected:
  QuotePanel* NewPanel() { return static_cast<QuotePanel*>(NewObjectMarket(context())); }

  // Call it before Create, which is when a panel looks up its stored code. The file is closed as f
  // goes out of scope, so the text is written out by the time this returns.
  void WriteIni(const char* text) {
    QFile f(QString::fromStdString(settings_folder() + "/Plotwick.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  std::string MarketCode(int id) { return context().ReadObjectSetting("MarketCode" + std::to_string(id), "ObjectMarket"); }

  // The last two numbers of bounds are width and height, not right and bottom: a height of 100
  // gives floor((100 - 260) / 18) = -9 rows whatever the top is.
  MarketCreateArgs Args(int id, const char* code, int mode, int height = 800) {
    MarketCreateArgs a;
    a.parent = host();
    a.id = id;
    a.code = code;
    a.mode = mode;
    a.bounds = RectRecord{10, 20, 320, height};
    return a;
  }
  // Waits until the panel drew a frame after `since` renders.
  bool Rendered(QuotePanel* p, int since) {
    // Take `since` before the action under test; the strict comparison then ignores frames that
    // were already counted.
    return WaitFor([&] { return p->RenderCount() > since; });
  }
};

InstrumentRecord Instrument(const char* code) {
  InstrumentRecord i{};
  ostrevin::CopyField(i.InstrumentID, code);
  ostrevin::CopyField(i.ExchangeID, "SHFE");
  i.VolumeMultiple = 10;
  return i;
}
// The name is converted to GBK because the panel's state keeps product names in that encoding. The
// tick decides the decimals shown: 0.2 gives 1.
ProductRecord Product(double tick) {
  ProductRecord p{};
  ostrevin::CopyField(p.ProductName, testing::Gbk("螺纹钢").c_str());
  p.PriceTick = tick;
  return p;
}

TEST_F(QuotePanelTest, CodeComesFromAndGoesToTheSettings) {
  WriteIni("[ObjectMarket]\r\nMarketCode3=rb2410\r\n");
  QuotePanel* adopted = NewPanel();
  // An empty code makes Create fall back to the value stored under this id, here MarketCode3.
  MarketDataEntry entry = adopted->Create(Args(3, "", kModeBook));
  ASSERT_TRUE(entry);
  EXPECT_TRUE(adopted->IsCreated());
  EXPECT_EQ(adopted->GetCode(), "rb2410");
  EXPECT_EQ(MarketCode(3), "rb2410");
  // Registered under "@rb2410" for the dispatch thread.
  QuoteBuilder q("rb2410");
  q.Last(3456).Volume(10);
  // Deliver returns how many registered entries the quote reached, which lets the test see
  // registrations come and go.
  EXPECT_EQ(context().dispatch().Deliver("rb2410", &q.Get()), 1);
  EXPECT_DOUBLE_EQ(double{adopted->StateCopy().current.LastPrice}, 3456);

  QuotePanel* given = NewPanel();
  // A code passed in wins over the stored one and replaces it. Both panels use id 3, so they share
  // one setting, yet the first panel keeps its own code.
  given->Create(Args(3, "ag2412", kModeBook));
  EXPECT_EQ(given->GetCode(), "ag2412");
  EXPECT_EQ(MarketCode(3), "ag2412");

  const ProductRecord p = Product(0.2);
  const InstrumentRecord i = Instrument("rb2501");
  // An instrument change has to move the registration as well as the code: afterwards the old key
  // reaches nobody and the new one reaches this panel.
  adopted->SetInstrument(&p, &i);
  EXPECT_EQ(adopted->GetCode(), "rb2501");
  EXPECT_EQ(MarketCode(3), "rb2501");
  EXPECT_EQ(adopted->StateCopy().decimals, 1);
  EXPECT_EQ(context().dispatch().Deliver("rb2410", &q.Get()), 0);
  q.Code("rb2501");
  EXPECT_EQ(context().dispatch().Deliver("rb2501", &q.Get()), 1);

  // No settings value and no code: an empty key, which nothing reaches,
  // until SetInstrument names one.
  QuotePanel* blank = NewPanel();
  blank->Create(Args(7, nullptr, kModeBook));
  EXPECT_EQ(blank->GetCode(), "");
  EXPECT_EQ(context().dispatch().Deliver("", &q.Get()), 0);
  blank->SetInstrument(&p, &i);
  // Two receivers now: `adopted` and `blank` both show rb2501.
  EXPECT_EQ(context().dispatch().Deliver("rb2501", &q.Get()), 2);

  adopted->Destroy();
  given->Destroy();
  blank->Destroy();
  // Destroy must take each panel's registration with it, so the table ends empty.
  EXPECT_EQ(context().dispatch().size(), 0u);
}

TEST_F(QuotePanelTest, EachQuoteOfTheShownCodeRedrawsOnce) {
  QuotePanel* panel = NewPanel();
  MarketDataEntry entry = panel->Create(Args(1, "SR405", kModeSummary, 160));
  ASSERT_TRUE(WaitFor([&] { return panel->RenderCount() >= 1; }));
  // Lets any frame still queued from creation finish, so the exact count below starts from a
  // settled value.
  testing::PumpEvents();
  int renders = panel->RenderCount();

  QuoteBuilder q("SR405");
  q.Last(6000).Refs(5990, 5990).Volume(100).Interest(5000, 4900);
  entry(&q.Get());
  ASSERT_TRUE(Rendered(panel, renders));
  testing::PumpEvents();
  EXPECT_EQ(panel->RenderCount(), renders + 1);
  EXPECT_TRUE(panel->StateCopy().trades.empty());  // the summary collects none

  // Another instrument changes nothing and draws nothing.
  renders = panel->RenderCount();
  QuoteBuilder other("SR405C5000");
  other.Last(1).Volume(999);
  entry(&other.Get());
  testing::PumpEvents();
  // Longer than the 16 ms between frames, so a redraw wrongly scheduled by the foreign quote would
  // have been counted by now.
  QTest::qWait(40);
  EXPECT_EQ(panel->RenderCount(), renders);
  EXPECT_DOUBLE_EQ(double{panel->StateCopy().current.LastPrice}, 6000);

  // The picture: the summary's separators.
  const QImage frame = static_cast<PwCanvas*>(panel->GetHandle())->frame();
  EXPECT_EQ(PixelAt(frame, 100, 76), kSeparator);
  panel->Destroy();
}

TEST_F(QuotePanelTest, BoundsSetTheTradeRowsKept) {
  QuotePanel* panel = NewPanel();
  panel->Create(Args(1, "rb2410", kModeBook, 100));  // mode 2 never draws the list
  EXPECT_EQ(panel->StateCopy().visibleRows, -9);
  RectRecord tall{0, 0, 320, 800};
  panel->SetBounds(&tall);
  EXPECT_EQ(panel->StateCopy().visibleRows, 30);
  EXPECT_EQ(panel->GetHandle()->geometry(), QRect(0, 0, 320, 800));
  panel->SetBounds(nullptr);
  panel->Destroy();

  // Mode 3 takes the rows its band has room for at each drawing.
  QuotePanel* trades = NewPanel();
  trades->Create(Args(1, "rb2410", kModeBookTrades, 800));
  // Drawing stores this row count, so it appears only after a frame. No quote has arrived yet,
  // hence the empty snapshot in the comparison.
  ASSERT_TRUE(WaitFor([&] { return trades->StateCopy().visibleRows == DrawnTradeRows(QuoteSnapshot{}, 800); }));
  trades->Destroy();
}

TEST_F(QuotePanelTest, BeforeCreateAndClone) {
  QuotePanel* panel = NewPanel();
  EXPECT_FALSE(panel->IsCreated());
  EXPECT_EQ(panel->GetHandle(), nullptr);
  RectRecord r{0, 0, 10, 10};
  // There is no canvas yet, so both calls must simply return.
  panel->SetBounds(&r);
  panel->Repaint();
  // Quotes are kept and trades built once a code is set.
  const ProductRecord p = Product(1);
  const InstrumentRecord i = Instrument("rb2410");
  panel->SetInstrument(&p, &i);
  QuoteBuilder q("rb2410");
  q.Last(3400).Volume(10).Interest(100, 90);
  // The previous quote is still zeroed, so this first volume of 10 already counts as a rise and
  // makes a trade; the step from 10 to 15 makes the second.
  panel->PushQuote(&q.Get());
  q.Volume(15).Interest(103, 90);
  panel->UpdateQuote(&q.Get());
  EXPECT_EQ(panel->StateCopy().trades.size(), 2u);

  const QuoteSnapshot* copy = reinterpret_cast<const QuoteSnapshot*>(panel->GetQuoteAddress());
  EXPECT_EQ(int{copy->Volume}, 15);
  q.Volume(20);
  panel->PushQuote(&q.Get());
  EXPECT_EQ(int{copy->Volume}, 15);  // a copy: it changes only at the next call
  EXPECT_EQ(int{reinterpret_cast<const QuoteSnapshot*>(panel->GetQuoteAddress())->Volume}, 20);

  // A clone takes over the code and the collected trades (volumes 10, 15 and 20 made three) but
  // not the window, so it needs a Create of its own.
  auto* clone = static_cast<QuotePanel*>(panel->Clone());
  EXPECT_FALSE(clone->IsCreated());
  EXPECT_EQ(clone->GetCode(), "rb2410");
  EXPECT_EQ(clone->StateCopy().trades.size(), 3u);
  MarketDataEntry entry = clone->Create(Args(0, "", kModeBook));
  EXPECT_TRUE(clone->IsCreated());
  EXPECT_EQ(clone->GetCode(), "rb2410");  // MarketCode0 was written by SetInstrument
  clone->Destroy();
  panel->Destroy();

  // Before the library is started Create makes nothing.
  context().set_started(false);
  QuotePanel* early = NewPanel();
  // The returned entry is empty, which callers can test. Destroy is still the way to end a panel
  // that was never created.
  EXPECT_FALSE(early->Create(Args(1, "rb2410", kModeBook)));
  EXPECT_FALSE(early->IsCreated());
  early->Destroy();
  context().set_started(true);
}

TEST_F(QuotePanelTest, MouseMessagesAreConsumed) {
  QuotePanel* panel = NewPanel();
  panel->Create(Args(1, "rb2410", kModeBook));
  for (uint32_t m : {kWmMouseMove, kWmLButtonDown, kWmLButtonUp, kWmLButtonDblClk, kWmMouseWheel})
    EXPECT_EQ(panel->WindowProc(panel->GetHandle(), m, 0, 0), 1) << m;
  // Messages the panel does not consume return 0.
  for (uint32_t m : {kWmRButtonDown, kWmKeyDown, kWmSize})
    EXPECT_EQ(panel->WindowProc(panel->GetHandle(), m, 0, 0), 0) << m;
  panel->Destroy();
}

TEST_F(QuotePanelTest, ParentGoneFirst) {
  auto parent = std::make_unique<QWidget>(host());
  parent->resize(300, 300);
  parent->show();
  QuotePanel* panel = NewPanel();
  MarketCreateArgs a = Args(1, "rb2410", kModeBook);
  a.parent = parent.get();
  a.bounds.reset();  // fills the parent
  MarketDataEntry entry = panel->Create(a);
  EXPECT_EQ(panel->GetHandle()->size(), QSize(300, 300));
  // Deleting the parent widget deletes the canvas below it, but the panel object lives on and must
  // notice that its handle is gone.
  parent.reset();
  EXPECT_FALSE(panel->IsCreated());
  EXPECT_EQ(panel->GetHandle(), nullptr);
  QuoteBuilder q("rb2410");
  entry(&q.Get());  // stored, nothing to draw on
  panel->Repaint();
  panel->Destroy();
  entry(&q.Get());  // after Destroy: nothing at all
  testing::PumpEvents();
}

// Quotes from a worker thread arrive in order and are drawn in a few
// coalesced frames; Destroy while they still come is safe.
TEST_F(QuotePanelTest, QuotesFromAnotherThread) {
  QuotePanel* panel = NewPanel();
  MarketDataEntry entry = panel->Create(Args(1, "rb2410", kModeBookTrades, 800));
  ASSERT_TRUE(WaitFor([&] { return panel->RenderCount() >= 1; }));
  constexpr int kQuotes = 1000;
  const int rendersBefore = panel->RenderCount();
  const auto start = std::chrono::steady_clock::now();
  std::atomic<bool> done{false};
  std::thread worker([&] {
    QuoteBuilder q("rb2410");
    q.Last(3400).Refs(3400, 3400).Book(3399, 3401);
    for (int i = 1; i <= kQuotes; ++i) {
      // Volume is cumulative, so triangular numbers give each trade its own size: quote 3 brings
      // the total from 3 to 6, a trade of 3 lots. A lost or swapped quote would show up as a wrong
      // size.
      q.Volume(i * (i + 1) / 2).Interest(100000 + i);  // the i-th trade is i lots
      entry(&q.Get());
    }
    done = true;
  });
  while (!done) WaitFor([] { return false; }, 5);
  worker.join();
  testing::PumpEvents();
  const QuotePanelState s = panel->StateCopy();
  EXPECT_EQ(int{s.current.Volume}, kQuotes * (kQuotes + 1) / 2);
  ASSERT_FALSE(s.trades.empty());
  for (size_t k = 0; k < s.trades.size(); ++k) {
    // The list ends with trade 1000 and older ones were trimmed from the front. With 40 rows left,
    // row 0 must be 1000 - 40 + 1 = 961.
    const int64_t want = kQuotes - static_cast<int64_t>(s.trades.size()) + 1 + static_cast<int64_t>(k);
    ASSERT_EQ(s.trades[k].volume, want) << k;  // one lot more each, none out of order
    ASSERT_EQ(s.trades[k].interest, 1);
  }
  EXPECT_LE(s.trades.size(), static_cast<size_t>(s.visibleRows + 20));
  ASSERT_TRUE(WaitFor([&] { return panel->RenderCount() > rendersBefore; }));
  // Coalesced: at most one frame per 16 ms however the machine is loaded.
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  // The extra 2 allows for frames at either edge of the measured time: 160 ms permits 12.
  EXPECT_LE(panel->RenderCount() - rendersBefore, elapsed.count() / 16 + 2);

  std::atomic<bool> stop{false};
  std::atomic<int> pushed{0};
  std::thread pusher([&] {
    QuoteBuilder q("rb2410");
    for (int i = 1; !stop; ++i) {
      q.Volume(i).Interest(5 + i);
      entry(&q.Get());
      ++pushed;
    }
  });
  ASSERT_TRUE(WaitFor([&] { return pushed > 200; }));
  // Runs on the GUI thread while the pusher may be inside entry.
  panel->Destroy();
  const int after = pushed;
  // Waiting for 200 further quotes proves that many calls began after Destroy had returned.
  ASSERT_TRUE(WaitFor([&] { return pushed > after + 200; }));  // entry calls go on, harmlessly
  // Must come before join, since the pusher loops until it sees the flag; the join in turn keeps
  // `entry` alive for as long as the thread uses it.
  stop = true;
  pusher.join();
  testing::PumpEvents();
}

}  // namespace
}  // namespace plotwick
