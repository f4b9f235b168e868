// Per-instrument state of the live pipeline and the table that holds it.
//
// The consumer is the only thread that creates states and changes their
// snapshots, ticks and bars (under the table's lock held exclusively). The
// storage threads copy what they write under the lock held shared and take
// data out or give it back only under the lock held exclusively. No file,
// folder, database or socket work and no log line happen under the lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "OstrevinService/core/log.h"
#include "OstrevinService/core/mutex.h"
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

// Hashes keys as strings and string views alike (a lookup by a view builds
// no string).
struct KeyHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

// A state's place in its table: given when its key is first seen and kept
// for the table's life, so the hot path names a state by a number rather
// than by its key text. An erased state's index stays its key's: a state
// made anew for the key gets it back, under a new generation.
using StateIndex = uint32_t;
inline constexpr StateIndex kNoState = UINT32_MAX;

// States a scan reads per shared hold of the lock (ScanInChunks).
inline constexpr size_t kScanStates = 32;

// The states, their lock, and the key -> index map. One per live engine.
//
// States live in chunks that never move: making a state neither moves nor
// rehashes the others, and an index found once stays the state's address.
// The key -> index map is only used when a key is first seen and by the
// queries by key; it has its own small lock, so a new key (and the map's
// growth) is handled outside the state lock.
class QuoteStateTable {
 public:
  QuoteStateTable() = default;
  QuoteStateTable(const QuoteStateTable&) = delete;
  QuoteStateTable& operator=(const QuoteStateTable&) = delete;

  StateLock lock;
  // Raised whenever the data directory changes; states built under an older
  // value rebuild their paths at their next quote.
  std::atomic<uint64_t> rootGeneration{1};
  // The "not found" line of ReadApiMarketCache, which any client can cause.
  LogRateLimiter notFoundLog{1000};

  uint64_t RootGeneration() const { return rootGeneration.load(std::memory_order_acquire); }
  void BumpRootGeneration() { rootGeneration.fetch_add(1, std::memory_order_acq_rel); }

  // The index of key, given now when key is new (no state is made). It may
  // allocate, so the consumer asks outside lock. kNoState when the table
  // holds Capacity() keys.
  StateIndex IndexOf(std::string_view key) EXCLUDES(indexMu_);
  // The index of key when it was given, else kNoState.
  StateIndex FindIndex(std::string_view key) const EXCLUDES(indexMu_);
  // Every index below this one is given (and has its key).
  StateIndex IndexCount() const { return count_.load(std::memory_order_acquire); }
  // The key of a given index; it never changes, so no lock is needed.
  const std::string& KeyOf(StateIndex i) const { return SlotAt(i).key; }

  // The state at a given index, null when none is made (or it was erased).
  QuoteState* Find(StateIndex i) REQUIRES_SHARED(lock) {
    Slot& s = SlotAt(i);
    return s.present ? &s.state : nullptr;
  }
  QuoteState* Find(std::string_view key) REQUIRES_SHARED(lock);
  // The state at i when it is still the one of that generation (neither
  // erased nor re-initialised since), else null.
  QuoteState* FindOfGeneration(StateIndex i, uint64_t generation) REQUIRES_SHARED(lock) {
    QuoteState* st = Find(i);
    return st && st->generation == generation ? st : nullptr;
  }
  // The state at a given index, made (empty) when there is none; nothing
  // is allocated.
  QuoteState& Make(StateIndex i) REQUIRES(lock);
  // The same by key, giving the key its index when new (allocates: for
  // tests and tools, not the hot path).
  QuoteState& Make(std::string_view key) REQUIRES(lock);
  // Removes the state at i (its index stays its key's). A later state at i
  // starts past the erased one's generation, so no holder of an (index,
  // generation) of the erased state ever finds the new one.
  void Erase(StateIndex i) REQUIRES(lock);
  // States made and not erased.
  size_t size() const REQUIRES_SHARED(lock) { return size_; }
  bool empty() const REQUIRES_SHARED(lock) { return size_ == 0; }

  // Calls f(index, state) for every state in index order, holding lock
  // shared over at most kScanStates indices at a time, so a scan of many
  // states never holds the consumer back for longer than one chunk. Erasing
  // between chunks is harmless; a state made meanwhile is seen when its
  // index is not passed yet (else the next scan finds it). A chunk's copies
  // (a snapshot is 470 bytes) stay within microseconds: the consumer, which
  // waits behind a shared hold, sees no more than one chunk's worth of
  // delay.
  template <typename F>
  void ScanInChunks(F&& f) EXCLUDES(lock) {
    for (StateIndex i = 0;;) {
      StateReadLock hold(&lock);
      const StateIndex n = IndexCount();
      if (i >= n) return;
      const StateIndex end = n - i > kScanStates ? i + static_cast<StateIndex>(kScanStates) : n;
      for (; i < end; ++i) {
        Slot& s = SlotAt(i);
        if (s.present) f(i, s.state);
      }
    }
  }

  static constexpr size_t kChunkStates = 256;
  static constexpr size_t kMaxChunks = 8192;
  static constexpr size_t kMaxStates = kChunkStates * kMaxChunks;

  // Keys the table gives indices to: kMaxStates unless a test lowered it.
  size_t Capacity() const { return capacity_.load(std::memory_order_relaxed); }
  // Test hook: no index is given beyond n keys (at most kMaxStates).
  void LimitCapacityForTest(size_t n) { capacity_.store(n < kMaxStates ? n : kMaxStates, std::memory_order_relaxed); }

 private:
  // A line of its own for the start of each state: the flag and the hot
  // fields a quote touches come in together.
  struct alignas(64) Slot {
    bool present = false;  // under lock
    QuoteState state;      // under lock
    std::string key;       // written once, before the index is given out
  };
  struct Chunk {
    Slot slots[kChunkStates];
  };
  Slot& SlotAt(StateIndex i) const { return chunks_[i / kChunkStates]->slots[i % kChunkStates]; }

  mutable Mutex indexMu_;
  std::unordered_map<std::string, StateIndex, KeyHash, std::equal_to<>> indices_ GUARDED_BY(indexMu_);
  // Written under indexMu_, before count_ passes their indices: a reader
  // that read count_ sees them.
  std::unique_ptr<Chunk> chunks_[kMaxChunks];
  std::atomic<StateIndex> count_{0};
  std::atomic<size_t> capacity_{kMaxStates};
  size_t size_ GUARDED_BY(lock) = 0;
};

// States a writer takes its data from (or gives results back to) under one
// hold of the lock: enough to make the lock's cost small per state, few
// enough that a hold stays in microseconds whatever the number of
// instruments.
inline constexpr size_t kTakeBatch = 32;
// States a writer looks at per hold, taken or passed over: a long run of
// states with nothing to take (hints of states written meanwhile) ends the
// hold too.
inline constexpr size_t kLookBatch = 4 * kTakeBatch;

// Copies the snapshots of the instruments in list (comma-separated, empty
// pieces skipped, in list order, duplicates kept; null or empty: every
// state) into a new array in *out. Returns the number of bytes (records x
// 470), 0 with *out null when nothing matched.
int ReadApiMarketCache(QuoteStateTable& states, const char* list, char** out);

}  // namespace ostrevin
