/*
 * Feeds hand-made engine events to HostEventDispatcher and checks where each one ends up: login
 * flags, hooks, status bar, quote list or feedback sink. Flags, hook counts, status texts and rows
 * can be checked as soon as Dispatch returns. Sink messages are checked only after Deliver has
 * passed them to the recording handler. The last two tests dispatch from other threads and join
 * them before they check the results.
 */
#include "Velquist/engine_link/host_event_dispatch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/text.h"
#include "ostrevin/host_callback.h"
#include "Velquist/app/app_state.h"
#include "Velquist/app/feedback_sink.h"
#include "Velquist/engine_link/quote_rows.h"
#include "Velquist/pages/recording_list.h"
#include "Velquist/pages/recording_status.h"

namespace velquist {
namespace {

// The dispatcher keeps references to state, sink and rows, and its hooks use the counters. It is
// declared after them so that it is built last and destroyed first.
struct Fixture {
  AppState state;
  FeedbackSink sink;
  std::vector<FeedbackMessage> delivered;
  testing::RecordingList list;
  testing::RecordingStatus status;
  QuoteRows rows{nullptr, nullptr};
  // Atomic because a hook runs on whichever thread calls Dispatch.
  std::atomic<int> autoSubscribes{0}, tradeLogins{0};
  // The third hook, logLine, stays empty; Dispatch tests it before calling.
  HostEventDispatcher d{state, sink, rows,
                        HostEventDispatcher::Hooks{[this] { ++autoSubscribes; }, [this] { ++tradeLogins; }, {}}};
  Fixture() {
    sink.SetHandler([this](const FeedbackMessage& m) { delivered.push_back(m); });
    rows.SetList(&list);
    d.SetStatusBar(&status);
  }
  void Deliver() { sink.DeliverQueued(); }
};

TEST(HostEventDispatch, MarketLoginSetsTheFlagTellsTheWindowAndAutoSubscribesOnlyOnSuccess) {
  Fixture f;
  f.state.AutoSubscribeOn = true;
  f.d.Dispatch(EventMdLogin, 0, 0);
  EXPECT_FALSE(f.state.MarketLoggedIn.load());
  EXPECT_EQ(f.autoSubscribes.load(), 0);
  f.d.Dispatch(EventMdLogin, 1, 0);
  EXPECT_TRUE(f.state.MarketLoggedIn.load());
  EXPECT_EQ(f.autoSubscribes.load(), 1);
  // With the setting off, a successful login still sets the flag and posts its message, but the
  // hook count stays at 1.
  f.state.AutoSubscribeOn = false;
  f.d.Dispatch(EventMdLogin, 1, 0);
  EXPECT_EQ(f.autoSubscribes.load(), 1);
  f.Deliver();
  // Three logins give three messages. Neither a failure nor the switched-off setting holds one
  // back, and the value tells success (1) from failure (0).
  ASSERT_EQ(f.delivered.size(), 3u);
  EXPECT_EQ(f.delivered[0].code, EventMdLogin);
  EXPECT_EQ(f.delivered[0].value, 0);
  EXPECT_EQ(f.delivered[1].value, 1);
}

TEST(HostEventDispatch, SubscriptionListsTravelAsCopies) {
  Fixture f;
  f.d.Dispatch(EventMdSubscribed, 0, 0);  // no list: nothing
  // The text lives on the heap so that it can be freed between Dispatch and Deliver. If the
  // dispatcher posted the pointer instead of a copy, the handler would read freed memory.
  std::string* text = new std::string("FG701,SA701");
  f.d.Dispatch(EventMdUnsubscribed, reinterpret_cast<intptr_t>(text->c_str()), 0);
  delete text;  // the engine frees it once the callback returns
  f.Deliver();
  ASSERT_EQ(f.delivered.size(), 1u);
  // An unsubscribe event arrives under the subscribe code too, since both carry a list of codes
  // and share one message.
  EXPECT_EQ(f.delivered[0].code, EventMdSubscribed);
  EXPECT_EQ(f.delivered[0].payload, QByteArray("FG701,SA701"));
}

TEST(HostEventDispatch, TraderEvents) {
  Fixture f;
  f.d.Dispatch(EventTdFrontConnected, 0, 0);
  EXPECT_EQ(f.tradeLogins.load(), 0);
  f.d.Dispatch(EventTdFrontConnected, 1, 0);
  EXPECT_TRUE(f.state.TradeFrontReady.load());
  EXPECT_EQ(f.tradeLogins.load(), 1);
  // A failed trader login clears the flag but posts nothing, unlike a failed market login.
  f.d.Dispatch(EventTdLogin, 0, 0);
  f.d.Dispatch(EventTdLogin, 1, 0);
  EXPECT_TRUE(f.state.TradeLoggedIn.load());
  // For this event 1 means that the connection is gone, so the flag becomes false.
  f.d.Dispatch(EventTdDisconnected, 1, 0);
  EXPECT_FALSE(f.state.TradeLoggedIn.load());
  f.Deliver();
  ASSERT_EQ(f.delivered.size(), 1u);  // only the successful login
  EXPECT_EQ(f.delivered[0].code, EventTdLogin);
  EXPECT_EQ(f.delivered[0].value, 1);
  const char* err = "CTP:错误";
  f.d.Dispatch(EventTdError, 0, reinterpret_cast<intptr_t>(err));
  // The text is passed on byte for byte without conversion, so the literal's own encoding does not
  // matter here.
  EXPECT_EQ(f.status.Last(), err);
  f.d.Dispatch(EventLogText, 0, 0);  // a null text shows an empty line
  EXPECT_EQ(f.status.Last(), "");
}

TEST(HostEventDispatch, LogLinesBeforeTheStatusBarShowWhenItComes) {
  Fixture f;
  // Takes away the bar that the fixture has set, which brings back the state before the window
  // exists.
  f.d.SetStatusBar(nullptr);
  const char* a = "QVAPI错误：初始化失败";
  const char* b = "QVAPI提示：第二行";
  f.d.Dispatch(EventLogText, 0, reinterpret_cast<intptr_t>(a));
  f.d.Dispatch(EventLogText, 0, reinterpret_cast<intptr_t>(b));
  EXPECT_EQ(f.status.messages.load(), 0);
  f.d.SetStatusBar(&f.status);
  // The dispatcher keeps just one pending text, so the second line has replaced the first, and
  // setting the bar shows it.
  EXPECT_EQ(f.status.Last(), b);
}

TEST(HostEventDispatch, QuotesReachTheListOnTheDeliveringThread) {
  Fixture f;
  QuoteSnapshot q;
  std::memset(&q, 0, sizeof q);
  ostrevin::CopyField(q.InstrumentID, "jm2701");
  q.LastPrice = 1500;
  // Here the code pointer leads into the snapshot itself; the trader quote below passes a separate
  // buffer. Both events take the same path to the rows.
  f.d.Dispatch(EventQuote, reinterpret_cast<intptr_t>(q.InstrumentID), reinterpret_cast<intptr_t>(&q));
  ostrevin::CopyField(q.InstrumentID, "SA701");
  char code[] = "SA701";
  f.d.Dispatch(EventTdQuote, reinterpret_cast<intptr_t>(code), reinterpret_cast<intptr_t>(&q));
  f.d.Dispatch(EventQuote, 0, 0);  // nothing to copy: dropped
  // No Deliver is needed, because quotes bypass the sink. The null event adds no third row.
  EXPECT_EQ(f.list.Rows().size(), 2u);
  EXPECT_FALSE(f.list.Row("SA701").empty());
}

// The event thread never waits for the GUI thread, however busy it is.
TEST(HostEventDispatch, EventsDoNotWaitForABusyGuiThread) {
  Fixture f;
  std::atomic<long> worstMs{0};
  std::thread engine([&] {
    // Gives the main thread time to enter its long sleep, so the events arrive while nothing
    // delivers the sink's messages.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int i = 0; i < 100; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      f.d.Dispatch(EventMdLogin, i % 2, 0);
      f.d.Dispatch(EventMdSubscribed, reinterpret_cast<intptr_t>("a,b"), 0);
      const long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - t0).count();
      // Only this thread writes the maximum, so a separate compare and store is enough.
      if (ms > worstMs) worstMs = ms;
    }
  });
  std::this_thread::sleep_for(std::chrono::seconds(2));  // the GUI thread is stuck
  engine.join();
  // A Dispatch that waited for the sleeping thread would take about 1900 ms, well over this limit.
  EXPECT_LT(worstMs.load(), 1000);
  f.Deliver();
  // 100 rounds with two messages each: nothing was lost while the queue stood still.
  EXPECT_EQ(f.delivered.size(), 200u);
}

// Events of every kind from four threads at once (run under ThreadSanitizer).
TEST(HostEventDispatch, FourThreads) {
  Fixture f;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&f, t] {
      // Each thread has its own snapshot, so the threads share the dispatcher and its targets but
      // no input buffer.
      QuoteSnapshot q;
      std::memset(&q, 0, sizeof q);
      for (int i = 0; i < 500; ++i) {
        // Each thread cycles through ten codes of its own; thread 1 uses c1, c5 and so on up to
        // c37. Together they make the 40 rows expected below.
        std::string code = "c" + std::to_string((i * 4 + t) % 40);
        ostrevin::CopyField(q.InstrumentID, code.c_str());
        q.LastPrice = i;
        f.d.Dispatch(EventQuote, reinterpret_cast<intptr_t>(q.InstrumentID), reinterpret_cast<intptr_t>(&q));
        std::string line = "line " + std::to_string(i);
        f.d.Dispatch(EventLogText, 0, reinterpret_cast<intptr_t>(line.c_str()));
        f.d.Dispatch(i % 2 ? EventMdLogin : EventTdLogin, i % 3 == 0, 0);
        // Changes the visible keys ten times per thread while the other threads are updating rows.
        if (i % 50 == 0) f.rows.OnVisibleKeys(1, "@_c1,@_c2,");
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(f.list.Rows().size(), 40u);
  // 4 threads times 500 log lines. The login and quote events write nothing to the status bar.
  EXPECT_EQ(f.status.messages.load(), 2000);
}

}  // namespace
}  // namespace velquist
