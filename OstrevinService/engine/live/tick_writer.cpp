// The tick writer: buffered ticks to the ".tick" files, each state into its
// own path and day, at most once per flush interval per state (period ends,
// the tick bound and the stop force a write).
#include <algorithm>
#include <chrono>
#include <exception>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "OstrevinService/core/log.h"
#include "OstrevinService/engine/live/handover.h"
#include "OstrevinService/engine/live/live_engine.h"
#include "OstrevinService/engine/live/quote_state.h"
#include "OstrevinService/engine/live/writer_loop.h"
#include "OstrevinService/engine/storage/file_io.h"
#include "OstrevinService/engine/storage/tick_file.h"
#include "common/cst_clock.h"

namespace ostrevin {

namespace {

// Ticks kept per state after failed writes; the oldest go beyond it.
constexpr size_t kMaxTickBacklog = 1u << 20;

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Appends ticks; *count in: what the file is believed to hold; out: what it
// holds. True when the whole batch was stored; else *failure says why and
// nothing is logged.
bool WriteTicks(const std::string& path, const std::vector<TickRecord>& ticks, int32_t* count,
                const std::string& instrumentId, const std::string& tradingDay, WriteFailure* failure) {
  const StorageStatus st = WriteTickFile(path.c_str(), std::span<const TickRecord>(ticks), count,
                                        instrumentId.c_str(), tradingDay.c_str());
  failure->line = st.line();
  failure->io = st.code() == StorageCode::kIoError;
  return st.ok();
}

// A failed write: an I/O failure joins the write-trouble episode, any other
// (a damaged file) is logged as the writer gave it.
void ReportFailed(WriteTrouble& trouble, const std::string& path, size_t waiting, const WriteFailure& failure) {
  if (failure.io)
    trouble.Failed(path, waiting, failure.line);
  else if (!failure.line.empty())
    WriteLog(failure.line.c_str());
}

class TickWriter {
 public:
  using Batch = TickBatch;
  using Hints = TickHints;
  struct Taken {
    std::vector<StateIndex> keys, forced;
    bool urgent = false;
  };
  using Loop = WriterLoop<TickWriter>;
  static constexpr bool kRetryEachCycle = true;

  explicit TickWriter(LiveEngine& e)
      : e_(e),
        interval_(e.timings.tickFlushMs),
        waitMs_(e.timings.tickWaitMs > 0 ? e.timings.tickWaitMs : 5000),
        // With an interval the thread wakes on its own clock (half the
        // interval), not at every new key, and then writes every state whose
        // ticks are due: a quiet instrument waits no longer than a busy one.
        cycleMs_(interval_ > 0 ? static_cast<int>(std::max<int64_t>(interval_ / 2, 1)) : waitMs_),
        lastScan_(SteadyMs()) {}

  int WaitMs() const { return cycleMs_; }
  bool Due(const TickHints& h) const { return (interval_ <= 0 && !h.keys.empty()) || !h.forced.empty() || h.urgent; }
  void Take(TickHints& queued, Taken* taken) {
    queued.keys.TakeAll(&taken->keys);
    queued.forced.TakeAll(&taken->forced);
    taken->urgent = queued.urgent;
    queued.urgent = false;  // a request made during this pass brings another
  }

  // One attempt of a batch whose state moved on.
  Attempt Write(Retired<TickBatch>& r) {
    TickBatch& b = r.batch;
    WriteFailure failure;
    if (void (*hook)() = e_.tickWriteHook.load()) hook();
    if (WriteTicks(b.path, b.ticks, &b.fileCount, b.instrumentId, b.tradingDay, &failure)) {
      ReleaseTickBytes(e_, b.ticks.size());
      e_.writeTrouble.Succeeded(b.path);
      return Attempt::kWritten;
    }
    ReportFailed(e_.writeTrouble, b.path, b.ticks.size(), failure);
    return failure.io ? Attempt::kIoFailure : Attempt::kRefused;
  }
  void GiveUp(Retired<TickBatch>& r) {
    ReleaseTickBytes(e_, r.batch.ticks.size());
    e_.writeTrouble.Abandoned(r.batch.path);
    WriteLogf("QVAPI警告：Tick数据多次写入失败，丢弃%zu条，合约=%s", r.batch.ticks.size(),
              r.batch.instrumentId.c_str());
  }

  void Cycle(Loop& loop, Taken& taken) {
    FlushTicksOf(loop, taken.forced, true);
    if (taken.urgent) {
      // Early, whatever their age: the buffered ticks near their bound. The
      // largest buffers go first, until a quarter of the bound is left.
      const uint64_t lowWater = e_.tickBufferLimit.load(std::memory_order_relaxed) / 4;
      FlushTicksOf(loop, KeysByBufferSize(), true, &lowWater);
      lastScan_ = SteadyMs();
      return;
    }
    if (interval_ <= 0) {
      FlushTicksOf(loop, taken.keys, true);
      if (SteadyMs() - lastScan_ < waitMs_) return;
    }
    // The keys are only hints; the scan finds every state that is due.
    FlushTicksOf(loop, KeysWithTicks(interval_), false);
    lastScan_ = SteadyMs();
  }
  // Every buffered tick, whatever its age.
  void Final(Loop& loop) { FlushTicksOf(loop, KeysWithTicks(INT64_MIN / 2), true); }

 private:
  // What the writer took from one state, and what it needs to write it.
  // Kept from batch to batch, so the texts keep their room. Between batches
  // ticks is empty, without capacity: written buffers are given back to the
  // spares, and a state is left with one of them, of the size it needed,
  // or with none (the consumer then gives it one from its stock).
  struct TakenTicks {
    StateIndex index = 0;
    std::string path, instrument, day;
    std::vector<TickRecord> ticks;
    int32_t count = 0;  // records the file is believed to hold
    uint64_t generation = 0;
    bool written = false;
  };

  // Writes the ticks of the states of keys (with force whatever their age),
  // taken kTakeBatch states per hold of the lock. With lowWater, stops once
  // the buffered ticks are down to it. A failed batch goes back into its
  // state, in front of what arrived meanwhile, or, when the state moved on,
  // waits in the loop.
  void FlushTicksOf(Loop& loop, const std::vector<StateIndex>& keys, bool force, const uint64_t* lowWater = nullptr) {
    auto next = keys.begin();
    while (next != keys.end()) {
      if (lowWater && e_.bufferedTickBytes.load(std::memory_order_acquire) <= *lowWater) return;
      size_t n = 0;
      const int64_t now = NowEpochMs();
      {
        StateWriteLock lock(&e_.states.lock);
        for (size_t looked = 0; next != keys.end() && n < kTakeBatch && looked < kLookBatch; ++next, ++looked) {
          QuoteState* found = e_.states.Find(*next);
          if (!found) continue;
          QuoteState& st = *found;
          if (!st.initialised || st.tickBuffer.empty() || st.tickPath.empty()) continue;
          if (!force && now - st.lastTickFlush < interval_) continue;
          TakenTicks& t = taken_[n++];
          t.index = *next;
          t.ticks.swap(st.tickBuffer);
          // An emptied buffer of the size the state needed, if one is kept.
          st.tickBuffer = e_.tickSpares.Reuse(t.ticks.capacity());
          st.lastTickFlush = now;
          t.count = st.tickFileCount;
          t.path = st.tickPath;
          t.instrument = st.instrumentId;
          t.day = st.tradingDay;
          t.generation = st.generation;
        }
      }
      bool anyWritten = false;
      for (size_t i = 0; i < n; ++i) {
        TakenTicks& t = taken_[i];
        WriteFailure failure;
        if (void (*hook)() = e_.tickWriteHook.load()) hook();
        t.written = WriteTicks(t.path, t.ticks, &t.count, t.instrument, t.day, &failure);
        anyWritten |= t.written;
        if (t.written) {
          ReleaseTickBytes(e_, t.ticks.size());
          e_.tickSpares.Give(std::move(t.ticks), TickBufferRoom(e_), TickSpareRoom(e_));
          e_.writeTrouble.Succeeded(t.path);
        } else {
          GiveBack(loop, t, failure);
        }
      }
      if (anyWritten) {
        e_.tickSpares.Publish();
        // The file counts are this thread's own fields: held shared, the
        // consumer is kept out and no other reader looks at them.
        StateReadLock lock(&e_.states.lock);
        for (size_t i = 0; i < n; ++i) {
          const TakenTicks& t = taken_[i];
          if (!t.written) continue;
          if (QuoteState* st = e_.states.FindOfGeneration(t.index, t.generation)) st->tickFileCount = t.count;
        }
      }
    }
  }

  // A failed write of t: its ticks back into the state, or into the loop
  // when the state moved on.
  void GiveBack(Loop& loop, TakenTicks& t, const WriteFailure& failure) {
    std::vector<TickRecord> ticks;
    ticks.swap(t.ticks);
    size_t dropped = 0, waiting = 0;
    {
      StateWriteLock lock(&e_.states.lock);
      if (QuoteState* found = e_.states.FindOfGeneration(t.index, t.generation)) {
        QuoteState& st = *found;
        st.tickFileCount = t.count;
        // Kept for the next try, in front of what arrived meanwhile.
        ticks.insert(ticks.end(), st.tickBuffer.begin(), st.tickBuffer.end());
        if (ticks.size() > kMaxTickBacklog) {
          dropped = ticks.size() - kMaxTickBacklog;
          ticks.erase(ticks.begin(), ticks.begin() + static_cast<std::ptrdiff_t>(dropped));
        }
        st.tickBuffer.swap(ticks);
        waiting = st.tickBuffer.size();
      } else {
        // The state moved on (or went away): the batch still belongs to its
        // old file.
        waiting = ticks.size();
        loop.Keep(Retired<TickBatch>{TickBatch{e_.states.KeyOf(t.index), t.path, t.instrument, t.day, t.count, std::move(ticks)},
                                     failure.io ? 0 : 1});
      }
    }
    ReleaseTickBytes(e_, dropped);
    ReportFailed(e_.writeTrouble, t.path, waiting, failure);
    if (dropped) WriteLogf("QVAPI警告：Tick数据多次写入失败，丢弃最早的%zu条，合约=%s", dropped, t.instrument.c_str());
  }

  // The indices of the scans are the writer's own, kept from scan to scan:
  // no vector grows into fresh pages while the scan holds the lock.
  const std::vector<StateIndex>& KeysWithTicks(int64_t olderThanMs) {
    std::vector<StateIndex>& keys = scanned_;
    keys.clear();
    const int64_t now = NowEpochMs();
    e_.states.ScanInChunks([&](StateIndex i, const QuoteState& st) {
      if (st.initialised && !st.tickBuffer.empty() && now - st.lastTickFlush >= olderThanMs) keys.push_back(i);
    });
    return keys;
  }

  // The states with ticks, the largest buffers first (a few busy instruments
  // usually hold most of them).
  const std::vector<StateIndex>& KeysByBufferSize() {
    std::vector<std::pair<size_t, StateIndex>>& sized = sized_;
    sized.clear();
    e_.states.ScanInChunks([&](StateIndex i, const QuoteState& st) {
      if (st.initialised && !st.tickBuffer.empty()) sized.emplace_back(st.tickBuffer.size(), i);
    });
    std::stable_sort(sized.begin(), sized.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<StateIndex>& keys = scanned_;
    keys.clear();
    for (const auto& [n, i] : sized) keys.push_back(i);
    return keys;
  }

  LiveEngine& e_;
  const int64_t interval_;
  const int waitMs_;
  const int cycleMs_;
  int64_t lastScan_;
  TakenTicks taken_[kTakeBatch];
  std::vector<StateIndex> scanned_;
  std::vector<std::pair<size_t, StateIndex>> sized_;
};

}  // namespace

int TickWriterThread(LiveEngine* engine) {
  if (!engine) return 0;
  LiveEngine& e = *engine;
  WriteLogf("QVAPI消息：缓存合约Tick数据业务线程已启动。");
  TickWriter writer(e);
  WriterLoop<TickWriter>(writer, e.handOvers.ticks, e.workersRunning).Run();
  WriteLogf("QVAPI消息：缓存合约Tick数据业务线程正常退出。");
  return 0;
}

}  // namespace ostrevin
