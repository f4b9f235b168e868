/*
 * Runs a real dispatch thread against a real table and checks what arrives, in which order, and
 * what is refused. Posts go through the fixture, and Sink collects the deliveries under its own
 * mutex so that the test thread can wait for a count. Where the moment of a stop matters, promises
 * hold a callback in place, so the outcome does not depend on timing.
 */
#include "Plotwick/components/dispatch_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Plotwick/components/dispatch_table.h"
#include "plotwick/plotwick.h"

namespace plotwick {
namespace {

// Distinct made-up addresses that serve as identities; the tests never read through them.
PlotwickObject* Obj(int i) { return reinterpret_cast<PlotwickObject*>(static_cast<intptr_t>(0x1000 + i)); }

QuoteSnapshot Quote(const char* id, double price) {
  QuoteSnapshot q{};
  // Copies at most one byte less than the field holds. The rest was zeroed above, so a long id
  // still ends in a zero.
  std::strncpy(q.InstrumentID, id, sizeof q.InstrumentID - 1);
  q.LastPrice = price;
  return q;
}

// Records what reached each entry, and lets a test wait for it.
struct Sink {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::pair<int, double>> got;  // (entry, price)

  // The callback keeps a pointer to this Sink, which must therefore live as long as deliveries can
  // still run.
  QuoteCallback For(int entry) {
    return [this, entry](const QuoteSnapshot* q) {
      std::lock_guard<std::mutex> hold(mu);
      const double price = q->LastPrice;  // packed: read by copy
      got.emplace_back(entry, price);
      cv.notify_all();
    };
  }
  bool WaitCount(size_t n) {
    std::unique_lock<std::mutex> hold(mu);
    // Gives up after 30 seconds, so that a lost delivery fails the test instead of hanging it.
    // More than n also passes, which is why callers check the exact size after Stop.
    return cv.wait_for(hold, std::chrono::seconds(30), [&] { return got.size() >= n; });
  }
  std::vector<std::pair<int, double>> Snapshot() {
    std::lock_guard<std::mutex> hold(mu);
    return got;
  }
};

class DispatchThreadTest : public ::testing::Test {
 protected:
  int Post(int id, const char* code, const QuoteSnapshot& q) {
    return thread_.Post(id, DispatchQuoteMessage, code, &q, sizeof q);
  }
  // Declared before thread_, which holds a reference to it, so the thread is stopped before the
  // table is destroyed.
  DispatchTable table_;
  DispatchThread thread_{table_};
  Sink sink_;
};

TEST_F(DispatchThreadTest, DeliversToWholeTokenMatchesInPostingOrder) {
  const char* keys[] = {"@IF2501", "@IH2501@IF2501", "@if2501", "@IF2501-C-3000"};
  std::vector<std::shared_ptr<Binding>> b;
  for (int i = 0; i < 4; ++i) {
    b.push_back(Binding::Make(Obj(i)));
    // Entries 0 and 1 hold IF2501 as a whole token. Entry 2 differs in case and entry 3 in length,
    // so they must stay silent.
    table_.Register(b.back(), keys[i], sink_.For(i));
  }
  const int id = thread_.Start();
  ASSERT_GT(id, 0);
  EXPECT_EQ(thread_.Start(), id);  // a second start keeps the running thread
  for (int i = 0; i < 1000; ++i) {
    // The poster's record lives only for the call: delivery reads the copy.
    auto q = std::make_unique<QuoteSnapshot>(Quote("IF2501", i));
    ASSERT_EQ(Post(id, "IF2501", *q), 1);
    // Overwrites the record right after posting; a delivery that still read it would show a wrong
    // price.
    std::memset(q.get(), 0xEE, sizeof *q);
  }
  // 1000 posts with two matching entries each make 2000 deliveries.
  ASSERT_TRUE(sink_.WaitCount(2000));
  thread_.Stop();
  auto got = sink_.Snapshot();
  ASSERT_EQ(got.size(), 2000u);
  for (int i = 0; i < 1000; ++i) {
    // One message reaches both entries before the next is taken: for i = 3, got[6] is (0, 3) and
    // got[7] is (1, 3).
    EXPECT_EQ(got[2 * i], std::make_pair(0, double(i)));
    EXPECT_EQ(got[2 * i + 1], std::make_pair(1, double(i)));
  }
}

TEST_F(DispatchThreadTest, RefusesWhatItCannotDeliver) {
  QuoteSnapshot q = Quote("IF2501", 1);
  EXPECT_EQ(Post(0, "IF2501", q), 0);  // not started
  EXPECT_EQ(thread_.id(), 0);
  const int id = thread_.Start();
  const std::string code80(80, 'A'), code81(81, 'A');
  struct Case {
    int id;
    uint32_t message;
    const char* code;
    const void* record;
    size_t size;
    int want;
  } cases[] = {
      {id, DispatchQuoteMessage, "IF2501", &q, sizeof q, 1},
      {id, DispatchQuoteMessage, code80.c_str(), &q, sizeof q, 1},
      {id + 1, DispatchQuoteMessage, "IF2501", &q, sizeof q, 0},  // another thread's id
      {0, DispatchQuoteMessage, "IF2501", &q, sizeof q, 0},
      {id, 74410, "IF2501", &q, sizeof q, 0},                     // unknown message
      {id, DispatchQuoteMessage, "", &q, sizeof q, 0},            // empty code
      {id, DispatchQuoteMessage, nullptr, &q, sizeof q, 0},
      {id, DispatchQuoteMessage, code81.c_str(), &q, sizeof q, 0},  // code over 80 bytes
      {id, DispatchQuoteMessage, "IF2501", &q, sizeof q - 1, 0},    // not a whole snapshot
      {id, DispatchQuoteMessage, "IF2501", nullptr, sizeof q, 0},
  };
  // No entry is registered here, so a result of 1 means that the message was queued, not that a
  // callback ran.
  for (const Case& c : cases)
    EXPECT_EQ(thread_.Post(c.id, c.message, c.code, c.record, c.size), c.want)
        << c.id << " " << c.message << " " << (c.code ? c.code : "(null)") << " " << c.size;
  thread_.Stop();
  EXPECT_EQ(Post(id, "IF2501", q), 0);  // stopped
  EXPECT_EQ(thread_.id(), 0);
}

TEST_F(DispatchThreadTest, AFullQueueRefusesAndStopDropsWhatIsQueued) {
  auto b = Binding::Make(Obj(1));
  std::promise<void> entered, finish;
  std::shared_future<void> release = finish.get_future().share();
  std::atomic<int> calls{0};
  table_.Register(b, "@X", [&](const QuoteSnapshot*) {
    // Just the first call blocks. Further calls would return at once and show up in the count.
    if (calls++ == 0) {
      entered.set_value();
      release.wait();
    }
  });
  const int id = thread_.Start();
  QuoteSnapshot q = Quote("X", 1);
  ASSERT_EQ(Post(id, "X", q), 1);
  entered.get_future().wait();  // the thread is held in the first callback
  // The message being delivered has already left the queue, so the full capacity is free for this
  // loop.
  for (size_t i = 0; i < kPlotwickQueueCapacity; ++i) ASSERT_EQ(Post(id, "X", q), 1) << i;
  EXPECT_EQ(Post(id, "X", q), 0);
  // Stop needs its own thread, since it blocks until the held callback returns. It sets the
  // stopping flag and clears the queue in one locked step, so once id() reads 0 the queued
  // messages are gone and the callback can be let go.
  std::thread stopper([&] { thread_.Stop(); });
  while (thread_.id() != 0) std::this_thread::yield();  // Stop has begun
  finish.set_value();
  stopper.join();
  // Stop waited for the running callback and dropped the rest.
  EXPECT_EQ(calls.load(), 1);
  const int after = calls.load();
  EXPECT_EQ(Post(id, "X", q), 0);
  EXPECT_EQ(calls.load(), after);
}

TEST_F(DispatchThreadTest, NoCallbackAfterDestroyOrStop) {
  auto gone = Binding::Make(Obj(1));
  auto kept = Binding::Make(Obj(2));
  table_.Register(gone, "@X", sink_.For(1));
  table_.Register(kept, "@X", sink_.For(2));
  const int id = thread_.Start();
  QuoteSnapshot q = Quote("X", 7);
  ASSERT_EQ(Post(id, "X", q), 1);
  ASSERT_TRUE(sink_.WaitCount(2));
  // What a kind's Destroy does: release, then remove.
  gone->Release();
  table_.RemoveAll(gone.get());
  ASSERT_EQ(Post(id, "X", q), 1);
  // Two deliveries came from the first post; the third can come only from the entry that is left.
  ASSERT_TRUE(sink_.WaitCount(3));
  thread_.Stop();
  auto got = sink_.Snapshot();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2].first, 2);
  // Stop before start, twice, and a start after stop all behave.
  DispatchTable t2;
  DispatchThread never(t2);
  // No thread was ever started, so there is nothing to join and Stop returns at once.
  never.Stop();
  never.Stop();
  const int again = thread_.Start();
  EXPECT_GT(again, 0);
  thread_.Stop();
}

TEST_F(DispatchThreadTest, QuitMessageAndStopFromACallbackEndTheThreadWithoutDeadlock) {
  auto b = Binding::Make(Obj(1));
  std::atomic<int> calls{0};
  table_.Register(b, "@S", [&](const QuoteSnapshot*) {
    ++calls;
    thread_.Stop();  // on the dispatch thread itself: cannot join, only ends it
  });
  table_.Register(b, "@X", sink_.For(1));
  int id = thread_.Start();
  QuoteSnapshot q = Quote("S", 1);
  ASSERT_EQ(Post(id, "S", q), 1);
  // Polls for about five seconds at least. The id reads 0 as soon as stopping is asked for, so the
  // thread may still be on its way out when the loop ends.
  for (int i = 0; i < 1000 && thread_.id() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(thread_.id(), 0);
  EXPECT_EQ(Post(id, "S", q), 0);

  id = thread_.Start();  // joins the ended thread, starts a new one
  ASSERT_GT(id, 0);
  QuoteSnapshot x = Quote("X", 5);
  ASSERT_EQ(Post(id, "X", x), 1);
  // Quit carries no code or record, so the null arguments are accepted here, unlike for a quote.
  ASSERT_EQ(thread_.Post(id, DispatchQuitMessage, nullptr, nullptr, 0), 1);
  ASSERT_TRUE(sink_.WaitCount(1));  // what was posted before the quit is delivered
  for (int i = 0; i < 1000 && thread_.id() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(thread_.id(), 0);
  // The second run posted no "S", so the count still stands at the one call that stopped the first
  // thread.
  EXPECT_EQ(calls.load(), 1);
}

}  // namespace
}  // namespace plotwick
