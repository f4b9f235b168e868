/*
 * Drives the event path from PostHostEvent and PostQuotes to a host callback, both on the raising
 * thread and through the dispatcher. The fixture installs one HostEvents as the global root, so
 * the free functions reach the same object the tests start and stop. A recording or throwing
 * callback shows what arrived, in which order and on which thread. The pool's InUse count shows
 * whether quote blocks came back after delivery, drop or stop.
 */
#include "OstrevinService/core/host_events.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "OstrevinService/core/data_directory.h"
#include "OstrevinService/core/host_callback.h"
#include "OstrevinService/core/log.h"
#include "OstrevinService/core/quote_pool.h"
#include "OstrevinService/core/settings.h"
#include "OstrevinService/test_support/recording_host.h"
#include "OstrevinService/test_support/temp_dir.h"
#include "common/codepage.h"

namespace ostrevin {
namespace {

using testing::RecordedEvent;
using testing::RecordingHost;
using testing::TempDir;

// Each test gets its own engine parts, with the file log off unless it turns it on. No callback is
// set here, so a test that installs none runs without a host.
class HostEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_.fileLog = false;
    InstallHostEvents(events_.get());
  }
  void TearDown() override {
    // Stopping comes first: it joins the thread and returns the blocks still queued, which the
    // InUse check below relies on.
    events_->StopDispatcher();
    InstallHostEvents(nullptr);
    dataRoot_.Set("");
    EXPECT_EQ(events_->pool().InUse(), 0u);
  }
  Settings settings_;
  TradingDay tradingDay_;
  DataRoot dataRoot_;
  // Declared last because it keeps references to the three members above: it is built after them
  // and destroyed before them.
  std::unique_ptr<HostEvents> events_ = std::make_unique<HostEvents>(settings_, tradingDay_, dataRoot_);
};

TEST_F(HostEventsTest, NothingIsDeliveredWithoutCallback) {
  TempDir dir;
  dataRoot_.Set(dir.Join("data"));
  settings_.fileLog = true;
  EXPECT_EQ(WriteLog("hello"), 0);
  QuoteSnapshot* block = events_->pool().Alloc();
  PostHostEvent(EventQuote, reinterpret_cast<intptr_t>(block), reinterpret_cast<intptr_t>(block), true);
  EXPECT_EQ(events_->pool().InUse(), 0u);
  struct stat st;
  // The log folder would be a sibling of "data". WriteLog returns before the file step when there
  // is no callback, so it must not exist even with the file log on.
  EXPECT_NE(::stat(dir.Join("OstrevinLog").c_str(), &st), 0);
}

TEST_F(HostEventsTest, EventsBeforeDispatcherArriveOnRaisingThreadAndQuotesAreDropped) {
  RecordingHost host;
  host.Install();
  const char* text = "front ready";
  PostHostEvent(EventTdFrontConnected, 1, reinterpret_cast<intptr_t>(text), false);
  ASSERT_EQ(host.Count(EventTdFrontConnected), 1u);
  EXPECT_EQ(host.Events()[0].thread, std::this_thread::get_id());
  EXPECT_EQ(host.Events()[0].b, reinterpret_cast<intptr_t>(text));  // not copied when delivered at once

  QuoteSnapshot* block = events_->pool().Alloc();
  PostHostEvent(EventQuote, reinterpret_cast<intptr_t>(block), reinterpret_cast<intptr_t>(block), true);
  EXPECT_EQ(host.Count(EventQuote), 0u);
  EXPECT_EQ(events_->pool().InUse(), 0u);
}

TEST_F(HostEventsTest, QueuedEventsCarryCopiesInOrderOnTheDispatcher) {
  RecordingHost host;
  host.Install();
  ASSERT_TRUE(events_->StartDispatcher());
  // The thread is still joinable and has not ended, so this call returns true without a second
  // thread.
  ASSERT_TRUE(events_->StartDispatcher());  // a second start starts nothing new
  char list[32] = "rb2505,ag2506";
  PostHostEvent(EventMdSubscribed, reinterpret_cast<intptr_t>(list), 2, false);
  std::strcpy(list, "changed");  // the raiser frees or changes its text at once
  QuoteSnapshot* block = events_->pool().Alloc();
  std::strcpy(block->InstrumentID, "rb2505");
  PostHostEvent(EventQuote, reinterpret_cast<intptr_t>(block), reinterpret_cast<intptr_t>(block), true);
  for (int i = 0; i < 100; ++i) PostHostEvent(EventMdHeartbeatWarning, 0, i, false);
  ASSERT_TRUE(host.WaitForCount(EventMdHeartbeatWarning, 100));
  auto events = host.Events();
  // One subscription, one quote and 100 warnings, all through the same queue.
  ASSERT_EQ(events.size(), 102u);
  EXPECT_EQ(events[0].text, "rb2505,ag2506");
  EXPECT_NE(events[0].thread, std::this_thread::get_id());
  EXPECT_EQ(std::string(events[1].record.data()), "rb2505");
  for (int i = 0; i < 100; ++i) EXPECT_EQ(events[2 + i].b, i);
  events_->StopDispatcher();
  EXPECT_EQ(events_->pool().InUse(), 0u);
}

// Quote blocks posted together arrive in order on the dispatcher; without
// a host or a dispatcher they go back to the pool undelivered.
TEST_F(HostEventsTest, QuotesPostedTogether) {
  // Numbers the blocks 0 to n-1 in Volume, so that order can be checked on arrival.
  auto blocks = [this](size_t n) {
    std::vector<QuoteSnapshot*> b;
    for (size_t i = 0; i < n; ++i) {
      b.push_back(events_->pool().Alloc());
      b.back()->Volume = static_cast<int>(i);
    }
    return b;
  };
  std::vector<QuoteSnapshot*> none = blocks(3);
  events_->PostQuotes(none.data(), none.size());  // no host
  EXPECT_EQ(events_->pool().InUse(), 0u);

  RecordingHost host;
  host.Install();
  none = blocks(3);
  events_->PostQuotes(none.data(), none.size());  // no dispatcher
  EXPECT_EQ(host.Count(EventQuote), 0u);
  EXPECT_EQ(events_->pool().InUse(), 0u);

  ASSERT_TRUE(events_->StartDispatcher());
  std::vector<QuoteSnapshot*> first = blocks(40), second = blocks(25);
  events_->PostQuotes(first.data(), first.size());
  // A zero count returns before the queue is touched, so the blocks of second still belong to the
  // test and can be posted next.
  events_->PostQuotes(second.data(), 0);
  events_->PostQuotes(second.data(), second.size());
  ASSERT_TRUE(host.WaitForCount(EventQuote, 65));
  const auto events = host.Events();
  ASSERT_EQ(events.size(), 65u);
  for (size_t i = 0; i < events.size(); ++i) {
    QuoteSnapshot expected{};
    // The numbering restarts with the second batch: event 39 carries 39, event 40 carries 0 and
    // event 64 carries 24.
    expected.Volume = static_cast<int>(i < 40 ? i : i - 40);
    EXPECT_EQ(events[i].a, events[i].b);
    ASSERT_EQ(events[i].record.size(), sizeof expected);
    // Comparing all bytes also requires every field but Volume to be zero, including in blocks
    // that were used and returned earlier in this test.
    EXPECT_EQ(std::memcmp(events[i].record.data(), &expected, sizeof expected), 0) << i;
  }
  events_->StopDispatcher();
  EXPECT_EQ(events_->pool().InUse(), 0u);
}

int Throwing(int code, int, intptr_t, intptr_t) {
  if (code != EventLogText) throw std::runtime_error("host failed");
  return 0;
}

TEST_F(HostEventsTest, HostExceptionsAreCaughtAndBlocksStillReturned) {
  events_->SetCallback(&Throwing);
  PostHostEvent(EventMdFrontConnected, 0, 1, false);  // on this thread
  ASSERT_TRUE(events_->StartDispatcher());
  for (int i = 0; i < 10; ++i) {
    QuoteSnapshot* block = events_->pool().Alloc();
    PostHostEvent(EventQuote, reinterpret_cast<intptr_t>(block), reinterpret_cast<intptr_t>(block), true);
  }
  // A block is freed only after the callback has returned or thrown, so the test polls the pool,
  // for about a second at most.
  for (int i = 0; i < 200 && events_->pool().InUse() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(events_->pool().InUse(), 0u);
  EXPECT_TRUE(events_->DispatcherRunning());
}

TEST_F(HostEventsTest, StopReturnsBlocksOfUndeliveredEvents) {
  std::atomic<bool> release{false};
  RecordingHost host;
  // Keeps the dispatcher inside the callback until release is set, so that later events pile up
  // behind it.
  host.onEvent = [&](const RecordedEvent& e) {
    if (e.code == EventMdHeartbeatWarning)
      while (!release.load()) std::this_thread::yield();
  };
  host.Install();
  ASSERT_TRUE(events_->StartDispatcher());
  PostHostEvent(EventMdHeartbeatWarning, 0, 0, false);
  // The warning must have reached the host before the quotes are posted: its batch is then already
  // taken, and the quotes stay in the queue for StopDispatcher to drop.
  ASSERT_TRUE(host.WaitForCount(EventMdHeartbeatWarning, 1));
  for (int i = 0; i < 5; ++i) {
    QuoteSnapshot* block = events_->pool().Alloc();
    PostHostEvent(EventQuote, reinterpret_cast<intptr_t>(block), reinterpret_cast<intptr_t>(block), true);
  }
  // StopDispatcher joins the blocked dispatcher, so it needs its own thread; called here, it would
  // wait for a release that never comes.
  std::thread stopper([this] { events_->StopDispatcher(); });
  // Gives the stopper time to clear the run flag before the callback returns. The pool ends empty
  // in either order, as delivered quotes are freed too.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  release = true;
  stopper.join();
  EXPECT_EQ(events_->pool().InUse(), 0u);
  EXPECT_FALSE(events_->DispatcherRunning());
}

}  // namespace
}  // namespace ostrevin
