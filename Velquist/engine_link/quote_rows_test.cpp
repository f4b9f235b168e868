#include "Velquist/engine_link/quote_rows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/text.h"
#include "Velquist/pages/recording_list.h"

namespace velquist {
namespace {

QuoteSnapshot Quote(const std::string& code, double last) {
  QuoteSnapshot q;
  std::memset(&q, 0, sizeof q);
  ostrevin::CopyField(q.InstrumentID, code.c_str());
  ostrevin::CopyField(q.UpdateTime, "10:00:00");
  q.LastPrice = last;
  q.PreSettlementPrice = last;
  return q;
}

// The last-price cell of a row.
std::string Last(const std::string& row) {
  size_t a = row.find('|'), b = row.find('|', a + 1), c = row.find('|', b + 1);
  return row.substr(b + 1, c - b - 1);
}

struct Fixture {
  testing::RecordingList list;
  std::set<std::string> subscribed;
  std::mutex subscribedMutex;
  std::vector<std::string> queries;  // cache requests
  std::vector<QuoteSnapshot> cache;  // what the engine's cache answers
  int64_t now = 100000;
  QuoteRows rows{
      [this](const std::string& codes) {
        queries.push_back(codes);
        std::vector<QuoteSnapshot> out;
        for (const auto& q : cache)
          if (("," + codes).find("," + std::string(q.InstrumentID) + ",") != std::string::npos)
            out.push_back(q);
        return out;
      },
      [this](const std::string& code) {
        std::lock_guard<std::mutex> l(subscribedMutex);
        return subscribed.count(code) != 0;
      },
      [this] { return now; }};
  Fixture() { rows.SetList(&list); }
  void Feed(const std::string& code, double last) {
    QuoteSnapshot q = Quote(code, last);
    rows.OnQuote(code.c_str(), &q);
  }
};

TEST(QuoteRows, FirstQuoteAddsLaterOnesOnlyWhileVisible) {
  Fixture f;
  f.Feed("a2601", 100);
  f.Feed("ta2601", 200);
  ASSERT_EQ(f.list.Rows().size(), 2u);
  // Neither is visible yet: later quotes are dropped.
  f.Feed("a2601", 101);
  EXPECT_EQ(Last(f.list.Row("a2601")), "100@6316128");
  // Only ta2601 on screen: a code that is part of a longer one is not in.
  f.rows.OnVisibleKeys(1, "@_ta2601,");
  EXPECT_FALSE(f.rows.IsVisible("a2601"));
  f.Feed("a2601", 102);
  f.Feed("ta2601", 201);
  EXPECT_EQ(Last(f.list.Row("a2601")), "100@6316128");
  EXPECT_EQ(Last(f.list.Row("ta2601")), "201@6316128");
  f.rows.OnVisibleKeys(1, "@_ta2601,@_a2601,");
  f.Feed("a2601", 103);
  EXPECT_EQ(Last(f.list.Row("a2601")), "103@6316128");
}

TEST(QuoteRows, UnsubscribeRemovesTheExactRowAndLateQuotesStayOut) {
  Fixture f;
  f.Feed("a2601", 100);
  f.Feed("a2601-C-4000", 5);
  f.rows.OnVisibleKeys(1, "@_a2601-C-4000,@_a2601,");
  f.rows.RemoveCode("a2601");
  ASSERT_EQ(f.list.Rows().size(), 1u);
  EXPECT_FALSE(f.list.Row("a2601-C-4000").empty());
  // A quote queued before the unsubscribe arrives after it: no row again,
  // even though the list has not yet reported its new visible rows.
  f.Feed("a2601", 101);
  EXPECT_EQ(f.list.Rows().size(), 1u);
  // Subscribed again: its first quote brings the row back.
  {
    std::lock_guard<std::mutex> l(f.subscribedMutex);
    f.subscribed.insert("a2601");
  }
  f.Feed("a2601", 102);
  EXPECT_EQ(Last(f.list.Row("a2601")), "102@6316128");
}

TEST(QuoteRows, VisibleRowsRefreshAtMostOncePerSecondForNewCodesOnly) {
  Fixture f;
  for (const char* c : {"A", "B", "C", "D", "E", "a2601", "ta2601"}) {
    f.Feed(c, 1);
    f.cache.push_back(Quote(c, 9));
  }
  // The first report only remembers what is on screen.
  f.rows.OnVisibleKeys(3, "@_B,@_A,");
  EXPECT_TRUE(f.queries.empty());
  // Appends never fetch.
  f.now += 5000;
  f.rows.OnVisibleKeys(1, "@_C,@_B,");
  EXPECT_TRUE(f.queries.empty());
  // A scroll fetches the codes not on screen at the last refresh.
  f.rows.OnVisibleKeys(3, "@_ta2601,@_C,@_B,");
  ASSERT_EQ(f.queries.size(), 1u);
  EXPECT_EQ(f.queries[0], "ta2601,C,");
  EXPECT_EQ(Last(f.list.Row("ta2601")), "9@6316128");
  EXPECT_EQ(Last(f.list.Row("A")), "1@6316128");
  // 300 ms later: too soon, nothing fetched, the visible set still follows.
  f.now += 300;
  f.rows.OnVisibleKeys(2, "@_a2601,@_ta2601,");
  EXPECT_EQ(f.queries.size(), 1u);
  EXPECT_TRUE(f.rows.IsVisible("a2601"));
  // A second after the refresh: a2601 is new although ta2601 was there.
  f.now += 700;
  f.rows.OnVisibleKeys(3, "@_a2601,@_ta2601,");
  ASSERT_EQ(f.queries.size(), 2u);
  EXPECT_EQ(f.queries[1], "a2601,");
}

TEST(QuoteRows, KeysTextParsing) {
  EXPECT_EQ(QuoteRows::CodesOfKeys("@_C,@_B,@_A,"), (std::vector<std::string>{"C", "B", "A"}));
  EXPECT_EQ(QuoteRows::CodesOfKeys(""), std::vector<std::string>{});
  EXPECT_EQ(QuoteRows::CodesOfKeys("@_,x,@_cu2501"), std::vector<std::string>{"cu2501"});
}

TEST(QuoteRows, WithoutListNothingBreaksAndTheFirstQuoteCounts) {
  Fixture f;
  f.rows.SetList(nullptr);
  f.Feed("jm2701", 1);
  EXPECT_TRUE(f.rows.IsShown("jm2701"));
  f.rows.SetList(&f.list);
  f.Feed("jm2701", 2);  // not new, not visible
  EXPECT_TRUE(f.list.Rows().empty());
}

// Quotes from four threads while the visible set is replaced and codes are
// removed: run under ThreadSanitizer.
TEST(QuoteRows, FourDeliveringThreadsAndListEvents) {
  Fixture f;
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&f, &go, t] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < 2000; ++i) f.Feed("c" + std::to_string((i + t) % 50), i);
    });
  go = true;
  for (int i = 0; i < 200; ++i) {
    std::string keys;
    for (int k = i % 10; k < 50; k += 10) keys += "@_c" + std::to_string(k) + ",";
    f.now += 1000;
    f.rows.OnVisibleKeys(3, keys);
    if (i % 50 == 0) f.rows.RemoveCode("c" + std::to_string(i % 50));
  }
  for (auto& t : threads) t.join();
  EXPECT_LE(f.list.Rows().size(), 50u);
  EXPECT_GE(f.list.Rows().size(), 45u);
}

}  // namespace
}  // namespace velquist
