// Per-instrument state of the live pipeline and the map that holds it.
//
// The consumer is the only thread that creates states and changes their
// snapshots, ticks and bars (under the table's lock held exclusively). The
// storage threads copy what they write under the lock held shared and take
// data out or give it back only under the lock held exclusively. No file,
// folder, database or socket work and no log line happen under the lock.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "OstrevinService/core/log.h"
#include "OstrevinService/engine/live/state_lock.h"
#include "OstrevinService/engine/storage/stored_bars.h"
#include "ostrevin/records.h"

namespace ostrevin {

struct QuoteState {
  // Touched by every quote, so kept together (fewer cache lines per quote;
  // the consumer prefetches this range).
  std::string tradingDay;    // trading day the state's files belong to
  bool initialised = false;
  bool cacheDirty = false;   // set by the consumer, cleared by the snapshot writer
  uint8_t continueBars = 0;  // kContinue* bits: stored bars still to continue
  // Data-root generation the paths were built under.
  uint64_t rootGeneration = 0;
  QuoteSnapshot snapshot{};  // the last processed quote
  TickRecord previousTick{};
  std::string tickPath;
  std::vector<TickRecord> tickBuffer;
  KlineBar dayBar{};
  KlineBar sec5Bar{};
  KlineBar min1Bar{};
  KlineBar min5Bar{};
  std::vector<KlineBar> closedSec5Bars;
  std::vector<KlineBar> closedMin1Bars;
  std::vector<KlineBar> closedMin5Bars;
  // Touched at initialisation and by the storage threads.
  std::string instrumentId;  // InstrumentID (GBK) of the quotes of this state
  std::string dayPath;
  int32_t tickFileCount = 0;  // tick writer
  int64_t lastTickFlush = 0;  // tick writer; epoch ms
  std::string sec5Path;
  int32_t sec5FileCount = 0;  // 5-second writer
  std::string min1Path;
  std::string min5Path;
  // The bars an earlier run left for this trading day, read when the state
  // started: the first bar this run opens for a stored period continues it,
  // and the day bar keeps the stored open, high and low all day.
  StoredBars stored;
  // Bumped at every (re)initialisation: a worker that took or copied data
  // gives it back or removes it only while the generation is unchanged.
  uint64_t generation = 0;
};

inline constexpr uint8_t kContinueSec5 = 1, kContinueMin1 = 2, kContinueMin5 = 4, kContinueDay = 8;

using QuoteStateMap = std::unordered_map<std::string, QuoteState>;

// The states keyed by StateKey, their lock, and what tells a holder of state
// addresses or paths that they went stale. One per live engine.
struct QuoteStateTable {
  StateLock lock;
  QuoteStateMap map GUARDED_BY(lock);
  // Raised (under lock held exclusively) whenever states are erased, so the
  // consumer knows when state addresses it kept may be stale. Read under
  // lock.
  uint64_t eraseEpoch GUARDED_BY(lock) = 1;
  // Raised whenever the data directory changes; states built under an older
  // value rebuild their paths at their next quote.
  std::atomic<uint64_t> rootGeneration{1};
  // The "not found" line of ReadApiMarketCache, which any client can cause.
  LogRateLimiter notFoundLog{1000};

  uint64_t RootGeneration() const { return rootGeneration.load(std::memory_order_acquire); }
  void BumpRootGeneration() { rootGeneration.fetch_add(1, std::memory_order_acq_rel); }
};

// Calls f(key, state) for every state, holding the table's lock shared over
// at most kScanBuckets buckets at a time, so a scan of many states never
// holds the consumer back for longer than one chunk. Erasing between chunks
// is harmless (no iterator is kept); a state created meanwhile may be missed
// (the next scan finds it). A rehash between chunks calls restart() and
// begins again, so f never sees a state twice after the last restart.
// A chunk's copies (a snapshot is 470 bytes) stay within microseconds at
// 20,000 states: the consumer, which waits behind a shared hold, sees no
// more than one chunk's worth of delay.
inline constexpr size_t kScanBuckets = 64;
template <typename F, typename R>
void ScanStatesInChunks(QuoteStateTable& states, F&& f, R&& restart) {
  size_t bucket = 0, buckets = 0;
  for (;;) {
    StateReadLock lock(&states.lock);
    QuoteStateMap& map = states.map;
    if (buckets != 0 && map.bucket_count() != buckets) {
      restart();
      bucket = 0;
    }
    buckets = map.bucket_count();
    const size_t end = std::min(buckets, bucket + kScanBuckets);
    for (; bucket < end; ++bucket)
      for (auto it = map.begin(bucket); it != map.end(bucket); ++it) f(it->first, it->second);
    if (bucket >= buckets) return;
  }
}

// States a writer takes its data from (or gives results back to) under one
// hold of the lock: enough to make the lock's cost small per state, few
// enough that a hold stays in microseconds whatever the number of
// instruments.
inline constexpr size_t kTakeBatch = 32;

// The state of key when it is still the one of that generation (neither
// removed nor re-initialised since), else null. Caller holds states.lock.
QuoteState* FindStateOfGeneration(QuoteStateTable& states, const std::string& key, uint64_t generation)
    REQUIRES_SHARED(states.lock);

// Copies the snapshots of the instruments in list (comma-separated, empty
// pieces skipped, in list order, duplicates kept; null or empty: every
// state) into a new array in *out. Returns the number of bytes (records x
// 470), 0 with *out null when nothing matched.
int ReadApiMarketCache(QuoteStateTable& states, const char* list, char** out);

}  // namespace ostrevin
