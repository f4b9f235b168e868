/*
 * Checks the worker's choice of lists, their order and the pauses, using a recorder in place of
 * the engine. Each test fills in a choice, requests a run and then waits for idle or destroys the
 * worker before reading the recorded calls.
 */
#include "Velquist/pages/subscribe_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace velquist {
namespace {

using Clock = std::chrono::steady_clock;

// The lambdas from Calls capture this, so a Recorder must stay in place and outlive its worker;
// the tests declare it first for that reason. The mutex guards calls, which the worker thread
// appends to.
struct Recorder {
  std::mutex m;
  struct Call {
    std::string codes;
    bool cache;
    Clock::time_point at;
  };
  std::vector<Call> calls;
  SubscribeChoice choice;
  bool cache = false;
  SubscribeCalls Calls() {
    SubscribeCalls c;
    c.readChoice = [this] {
      std::lock_guard<std::mutex> l(m);
      return choice;
    };
    c.cacheAll = [this] { return cache; };
    c.subscribe = [this](QString& codes, bool cacheAll) {
      std::lock_guard<std::mutex> l(m);
      calls.push_back({codes.toStdString(), cacheAll, Clock::now()});
      return 1;
    };
    c.mainContracts = [](int kind) {
      return kind == 1 ? QStringLiteral("jm2701,SA701") : QStringLiteral("jm2705");
    };
    c.allInstruments = [] { return QStringLiteral("ALL1,ALL2"); };
    return c;
  }
};

long Ms(Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

TEST(SubscribeWorker, AllOverridesEverythingElse) {
  Recorder r;
  // The fields are codes, main, second, all. With all set, RunOnce returns after one call, so
  // FG701 and both contract lists are never sent.
  r.choice = {QStringLiteral("FG701"), true, true, true};
  r.cache = true;
  SubscribeWorker w(r.Calls());
  w.Request();
  w.WaitIdle();
  ASSERT_EQ(r.calls.size(), 1u);
  EXPECT_EQ(r.calls[0].codes, "ALL1,ALL2");
  EXPECT_TRUE(r.calls[0].cache);
}

TEST(SubscribeWorker, CustomThenMainThenSecondWithTheirPauses) {
  Recorder r;
  r.choice = {QStringLiteral("FG701,SA701"), true, true, false};
  SubscribeWorker w(r.Calls());
  w.Request();
  w.WaitIdle();
  ASSERT_EQ(r.calls.size(), 3u);
  EXPECT_EQ(r.calls[0].codes, "FG701,SA701");
  EXPECT_EQ(r.calls[1].codes, "jm2701,SA701");
  EXPECT_EQ(r.calls[2].codes, "jm2705");
  // Lower bounds alone are checked, since a loaded machine can stretch a pause but not shorten it.
  EXPECT_GE(Ms(r.calls[1].at - r.calls[0].at), 100);
  EXPECT_GE(Ms(r.calls[2].at - r.calls[1].at), 1000);
}

TEST(SubscribeWorker, NothingStoredNothingChosenSubscribesNothing) {
  Recorder r;
  SubscribeWorker w(r.Calls());
  w.Request();
  w.WaitIdle();
  EXPECT_TRUE(r.calls.empty());
}

TEST(SubscribeWorker, RequestsReturnAtOnceAndStopEndsAPause) {
  Recorder r;
  r.choice = {QStringLiteral("FG701"), true, true, false};
  auto w = std::make_unique<SubscribeWorker>(r.Calls());
  const auto start = Clock::now();
  // A request landing after the first run has begun leaves pending_ set, yet adds no calls: Loop
  // tests stop_ before it starts another run.
  for (int i = 0; i < 5; ++i) w->Request();  // joined while waiting
  EXPECT_LT(Ms(Clock::now() - start), 100);
  // Wait until the run sits in the 1000 ms pause after the main contracts.
  for (;;) {
    {
      std::lock_guard<std::mutex> l(r.m);
      if (r.calls.size() >= 2) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const auto stopAt = Clock::now();
  // The destructor joins the thread, so calls can be read below without the lock. The 900 ms limit
  // is under the 1000 ms pause, so sitting the pause out would fail.
  w.reset();
  EXPECT_LT(Ms(Clock::now() - stopAt), 900);
  EXPECT_EQ(r.calls.size(), 2u);  // the second-main list never went
}

}  // namespace
}  // namespace velquist
