/*
 * Checks the sink's promises on threading, order, closing and nested event loops, then the route
 * that feeds engine events into it. The test thread plays the GUI thread: queued messages are
 * delivered only while it runs the event loop or calls DeliverQueued, so each test decides when
 * delivery can happen.
 */
#include "Velquist/app/feedback_sink.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Velquist/engine_link/host_events.h"

namespace velquist {
namespace {

// Runs the event loop in slices of up to 50 ms until done() holds or 20 seconds have passed. A
// timeout isn't reported here, so callers must check the outcome themselves.
void PumpUntil(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

TEST(FeedbackSinkTest, PostersNeverWaitForABusyGuiThreadAndArriveInOrder) {
  FeedbackSink sink;
  std::vector<std::vector<intptr_t>> got(4);
  sink.SetHandler([&](const FeedbackMessage& m) {
    // The posters use their thread number, 0 to 3, as the code, so it picks the vector that
    // records that thread's order.
    got[static_cast<size_t>(m.code)].push_back(m.value);
    EXPECT_EQ(m.payload.size(), 8);
  });
  constexpr int kPerThread = 10000;
  std::atomic<int> finished{0};
  std::vector<std::thread> posters;
  for (int t = 0; t < 4; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) sink.Post(t, i, QByteArray("payload!"));
      finished.fetch_add(1);
    });
  }
  // The GUI thread is busy for a second; every poster is done before it
  // looks again.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  // No event loop has run since the first post, so a count of 4 means all 40000 posts returned
  // with nothing delivered.
  EXPECT_EQ(finished.load(), 4);
  for (auto& p : posters) p.join();
  PumpUntil([&] {
    size_t n = 0;
    for (auto& g : got) n += g.size();
    return n == 4 * kPerThread;
  });
  for (int t = 0; t < 4; ++t) {
    ASSERT_EQ(got[static_cast<size_t>(t)].size(), static_cast<size_t>(kPerThread)) << t;
    for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(got[static_cast<size_t>(t)][static_cast<size_t>(i)], i);
  }
}

TEST(FeedbackSinkTest, CloseDropsQueuedAndLaterPosts) {
  FeedbackSink sink;
  int delivered = 0;
  sink.SetHandler([&](const FeedbackMessage&) { ++delivered; });
  sink.Post(1, 0);
  sink.Close();
  sink.Post(2, 0);
  // The first post had already scheduled a delivery. It still runs here, finds the sink closed and
  // hands over nothing.
  QCoreApplication::processEvents();
  sink.DeliverQueued();
  EXPECT_EQ(delivered, 0);
}

TEST(FeedbackSinkTest, AHandlerRunningANestedLoopStillSeesMessagesInOrder) {
  FeedbackSink sink;
  std::vector<intptr_t> got;
  sink.SetHandler([&](const FeedbackMessage& m) {
    got.push_back(m.value);
    if (m.value == 0) {
      // Value 1 is still queued, so 2 lines up behind it. The nested loop then delivers both
      // before this handler call returns, giving 0, 1, 2.
      sink.Post(0, 2);
      QCoreApplication::processEvents();  // as a dialog's loop would
    }
  });
  sink.Post(0, 0);
  sink.Post(0, 1);
  PumpUntil([&] { return got.size() == 3; });
  EXPECT_EQ(got, (std::vector<intptr_t>{0, 1, 2}));
}

TEST(HostEventRouteTest, WithoutAHandlerLogLinesReachTheSinkAsCopies) {
  FeedbackSink sink;
  std::vector<FeedbackMessage> got;
  sink.SetHandler([&](const FeedbackMessage& m) { got.push_back(m); });
  HostEventRoute route(sink);
  InstallHostEventRoute(&route);
  char line[] = "QVAPI消息：启动";
  EXPECT_EQ(VelquistHostCallback(EventLogText, 0, 0, reinterpret_cast<intptr_t>(line)), 0);
  line[0] = 'X';  // the engine's buffer is reused once the call returns
  EXPECT_EQ(VelquistHostCallback(EventMdLogin, 0, 1, 0), 0);
  // A log event with a null text still produces a message, with an empty payload. The login event
  // above produces none, hence the two messages expected below.
  EXPECT_EQ(VelquistHostCallback(EventLogText, 0, 0, 0), 0);

  std::vector<int> handled;
  route.SetHandler([&](int code, intptr_t, intptr_t) { handled.push_back(code); });
  VelquistHostCallback(EventMdLogin, 0, 1, 0);
  InstallHostEventRoute(nullptr);
  // With the route uninstalled this event reaches nobody, so handled keeps its single entry.
  VelquistHostCallback(EventMdLogin, 0, 1, 0);

  PumpUntil([&] { return got.size() == 2; });
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].code, kLogLineCode);
  EXPECT_EQ(got[0].payload, QByteArray("QVAPI消息：启动"));
  EXPECT_TRUE(got[1].payload.isEmpty());
  EXPECT_EQ(handled, std::vector<int>{EventMdLogin});
}

}  // namespace
}  // namespace velquist
