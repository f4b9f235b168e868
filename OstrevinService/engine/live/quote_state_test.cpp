#include "OstrevinService/engine/live/quote_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "OstrevinService/engine/live/handover.h"

namespace ostrevin {
namespace {

std::string KeyNo(size_t i) { return "30#rb" + std::to_string(10000 + i); }

// Made and initialised as the consumer does it: the generation moves on at
// each initialisation.
QuoteState& MakeInitialised(QuoteStateTable& t, StateIndex i) REQUIRES(t.lock) {
  QuoteState& st = t.Make(i);
  st.initialised = true;
  st.instrumentId = t.KeyOf(i).substr(3);
  st.generation += 1;
  return st;
}

TEST(QuoteStateTableTest, KeysKeepTheirIndexAndStatesNeverMove) {
  QuoteStateTable t;
  EXPECT_EQ(t.FindIndex(KeyNo(0)), kNoState);
  const StateIndex first = t.IndexOf(KeyNo(0));
  EXPECT_EQ(t.IndexOf(KeyNo(0)), first);
  EXPECT_EQ(t.IndexCount(), 1u);
  QuoteState* firstState = nullptr;
  {
    StateWriteLock lock(&t.lock);
    EXPECT_EQ(t.Find(first), nullptr) << "an index alone makes no state";
    firstState = &MakeInitialised(t, first);
  }
  // Past a few chunks: no state moves, every key keeps its index and text.
  const size_t n = 3 * QuoteStateTable::kChunkStates + 7;
  std::vector<QuoteState*> made{firstState};
  for (size_t k = 1; k < n; ++k) {
    const StateIndex i = t.IndexOf(KeyNo(k));
    ASSERT_EQ(i, k);
    StateWriteLock lock(&t.lock);
    made.push_back(&MakeInitialised(t, i));
  }
  StateReadLock lock(&t.lock);
  EXPECT_EQ(t.size(), n);
  for (size_t k = 0; k < n; ++k) {
    ASSERT_EQ(t.FindIndex(KeyNo(k)), k);
    EXPECT_EQ(t.KeyOf(static_cast<StateIndex>(k)), KeyNo(k));
    EXPECT_EQ(t.Find(static_cast<StateIndex>(k)), made[k]);
    EXPECT_EQ(t.Find(KeyNo(k)), made[k]);
  }
  EXPECT_EQ(t.Find("30#zz9999"), nullptr);
}

// A writer that took data from a state gives it back only to the same
// state: one erased (unsubscribed) and made again for its key, even
// initialised the same number of times, is another state.
TEST(QuoteStateTableTest, AStateMadeAfterAnEraseIsNeverTakenForTheErasedOne) {
  QuoteStateTable t;
  const StateIndex i = t.IndexOf("30#rb2605");
  uint64_t held = 0;
  {
    StateWriteLock lock(&t.lock);
    QuoteState& st = MakeInitialised(t, i);
    st.tickBuffer.resize(3);
    held = st.generation;
    ASSERT_EQ(t.FindOfGeneration(i, held), &st);
    t.Erase(i);
    EXPECT_EQ(t.Find(i), nullptr);
    EXPECT_EQ(t.FindOfGeneration(i, held), nullptr);
    EXPECT_TRUE(t.empty());
  }
  EXPECT_EQ(t.IndexOf("30#rb2605"), i) << "the key keeps its index";
  StateWriteLock lock(&t.lock);
  QuoteState& again = MakeInitialised(t, i);
  EXPECT_TRUE(again.tickBuffer.empty()) << "nothing of the erased state is left";
  EXPECT_EQ(t.FindOfGeneration(i, held), nullptr);
  EXPECT_EQ(t.FindOfGeneration(i, again.generation), &again);
  EXPECT_EQ(t.size(), 1u);
}

// Scans see every state once, in index order, while another thread gives
// out new indices (new chunks among them) and makes and erases states
// between the scan's holds.
TEST(QuoteStateTableTest, ScansSeeEachStateOnceWhileStatesAreMadeAndErased) {
  QuoteStateTable t;
  const size_t before = 2 * kScanStates + 5;
  for (size_t k = 0; k < before; ++k) {
    const StateIndex i = t.IndexOf(KeyNo(k));
    StateWriteLock lock(&t.lock);
    MakeInitialised(t, i);
  }
  std::atomic<bool> done{false};
  std::thread maker([&] {
    for (size_t k = before; k < before + 2 * QuoteStateTable::kChunkStates; ++k) {
      const StateIndex i = t.IndexOf(KeyNo(k));  // outside the state lock, as the consumer does
      StateWriteLock lock(&t.lock);
      MakeInitialised(t, i);
      if (k % 3 == 0) t.Erase(static_cast<StateIndex>(k - before));
    }
    done = true;
  });
  int scans = 0;
  while (!done.load() || scans < 2) {
    std::vector<StateIndex> seen;
    t.ScanInChunks([&](StateIndex i, const QuoteState& st) {
      seen.push_back(i);
      EXPECT_EQ(st.instrumentId, t.KeyOf(i).substr(3));
    });
    for (size_t k = 1; k < seen.size(); ++k) ASSERT_LT(seen[k - 1], seen[k]);
    ++scans;
  }
  maker.join();
  size_t visited = 0;
  t.ScanInChunks([&](StateIndex, const QuoteState&) { ++visited; });
  StateReadLock lock(&t.lock);
  EXPECT_EQ(visited, t.size());
}

TEST(IndexQueueTest, QueuesEachIndexOnceInFirstOrderUntilTaken) {
  IndexQueue q;
  for (StateIndex i : {7u, 2u, 7u, 100000u, 2u}) q.Push(i);
  EXPECT_EQ(q.Queued(), (std::vector<StateIndex>{7, 2, 100000}));
  std::vector<StateIndex> taken{42};
  q.TakeAll(&taken);
  EXPECT_EQ(taken, (std::vector<StateIndex>{7, 2, 100000}));
  EXPECT_TRUE(q.empty());
  // Taken off: queued again at once, as new.
  EXPECT_TRUE(q.Push(2));
  EXPECT_FALSE(q.Push(2));
  EXPECT_TRUE(q.Push(7));
  q.TakeAll(&taken);
  EXPECT_EQ(taken, (std::vector<StateIndex>{2, 7}));
}

// The snapshots a client asks for: every initialised state in table order,
// or the pieces of its list in list order (duplicates kept, unknown and
// empty pieces skipped, the first state of an id in table order), copied a
// chunk of states per shared hold however many it asks for.
TEST(QuoteStateTableTest, ApiMarketCacheCopiesInChunksInTableAndListOrder) {
  QuoteStateTable t;
  const size_t n = 5 * kScanStates + 3;
  for (size_t k = 0; k < n; ++k) {
    const StateIndex i = t.IndexOf(KeyNo(k));
    StateWriteLock lock(&t.lock);
    if (k == 4) {
      t.Make(i);  // made, not initialised: never read
      continue;
    }
    MakeInitialised(t, i).snapshot.LastPrice = static_cast<double>(k);
  }
  {
    // The same instrument on another exchange, later in the table.
    StateWriteLock lock(&t.lock);
    QuoteState& other = t.Make(t.IndexOf("29#rb10001"));
    other.initialised = true;
    other.instrumentId = "rb10001";
    other.snapshot.LastPrice = -1;
  }
  auto read = [&](const char* list) {
    char* raw = nullptr;
    const int bytes = ReadApiMarketCache(t, list, &raw);
    std::vector<double> prices;
    for (int at = 0; at + static_cast<int>(sizeof(QuoteSnapshot)) <= bytes; at += sizeof(QuoteSnapshot)) {
      QuoteSnapshot rec;
      std::memcpy(&rec, raw + at, sizeof rec);
      const double price = rec.LastPrice;  // by value: the record is packed
      prices.push_back(price);
    }
    EXPECT_EQ(bytes % static_cast<int>(sizeof(QuoteSnapshot)), 0);
    delete[] raw;
    return prices;
  };

  t.lock.MeasureHolds(true);
  const std::vector<double> all = read(nullptr);
  t.lock.MeasureHolds(false);
  ASSERT_EQ(all.size(), n);  // n - 1 of the first exchange, one of the other
  EXPECT_EQ(all[3], 3.0);
  EXPECT_EQ(all[4], 5.0);
  EXPECT_EQ(all.back(), -1.0);
  uint64_t shared = 0;
  for (const StateHoldSite& site : t.lock.HoldSites()) shared += site.shared ? site.holds : 0;
  EXPECT_GE(shared, n / kScanStates) << "one shared hold for every state keeps the consumer out";

  EXPECT_EQ(read("rb10007,,rb10001,rb99999,rb10004,rb10007"), (std::vector<double>{7, 1, 7}));
  EXPECT_EQ(read(""), all);
  EXPECT_TRUE(read("rb99999").empty());
}

}  // namespace
}  // namespace ostrevin
