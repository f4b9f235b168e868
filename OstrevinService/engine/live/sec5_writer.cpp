// The 5-second writer: closed and open 5-second bars to the ".sec5" files,
// one instrument per queued key; after each trading period's end (China
// Standard Time) the open bar of every instrument, and its ticks handed to
// the tick writer.
#include <chrono>
#include <exception>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "OstrevinService/core/log.h"
#include "OstrevinService/engine/core/market_rules.h"
#include "OstrevinService/engine/live/handover.h"
#include "OstrevinService/engine/live/live_engine.h"
#include "OstrevinService/engine/live/quote_state.h"
#include "OstrevinService/engine/live/writer_loop.h"
#include "OstrevinService/engine/storage/file_io.h"
#include "OstrevinService/engine/storage/sec5_file.h"
#include "common/cst_clock.h"

namespace ostrevin {

namespace {

// The writer's result (1, 2, 3; negative on failure, with *failure filled
// and nothing logged).
int WriteSec5(const std::string& path, const std::string& instrumentId, const std::string& tradingDay,
              const std::vector<KlineBar>& closed, const KlineBar& open, int32_t* count, WriteFailure* failure) {
  int32_t r = -1;
  const StorageStatus st = WriteSec5File(path.c_str(), instrumentId.c_str(), tradingDay.c_str(),
                                         std::span<const KlineBar>(closed), open, count, &r);
  failure->line = st.line();
  failure->io = st.code() == StorageCode::kIoError;
  return r;
}

// A failed file is reported once per file and trading day, then retried
// quietly.
struct FailureNotes {
  std::set<std::string> warned;  // path + "|" + day
  bool First(const std::string& path, const std::string& day) { return warned.insert(path + "|" + day).second; }
};

class Sec5Writer {
 public:
  using Batch = Sec5Batch;
  using Hints = IndexQueue;
  using Taken = std::vector<StateIndex>;
  using Loop = WriterLoop<Sec5Writer>;
  // Waiting batches are retried on the cycles without a key.
  static constexpr bool kRetryEachCycle = false;

  explicit Sec5Writer(LiveEngine& e) : e_(e), waitMs_(e.timings.sec5WaitMs > 0 ? e.timings.sec5WaitMs : 500) {}

  int WaitMs() const { return waitMs_; }
  bool Due(const Hints& keys) const { return !keys.empty(); }
  // Every queued state: they are written kTakeBatch states per hold of the
  // state lock.
  void Take(Hints& queued, Taken* taken) { queued.TakeAll(taken); }

  Attempt Write(Retired<Sec5Batch>& r) {
    Sec5Batch& b = r.batch;
    std::vector<KlineBar> closed = b.closed;
    KlineBar open = b.open;
    if (open.timestamp == 0) {
      if (closed.empty()) return Attempt::kWritten;
      open = closed.back();
      closed.pop_back();
    }
    WriteFailure failure;
    if (WriteSec5(b.path, b.instrumentId, b.tradingDay, closed, open, &b.fileCount, &failure) > 0) {
      e_.writeTrouble.Succeeded(b.path);
      return Attempt::kWritten;
    }
    if (failure.io)
      e_.writeTrouble.Failed(b.path, closed.size() + 1, failure.line);
    else if (!failure.line.empty())
      WriteLog(failure.line.c_str());
    return failure.io ? Attempt::kIoFailure : Attempt::kRefused;
  }
  void GiveUp(Retired<Sec5Batch>& r) { e_.writeTrouble.Abandoned(r.batch.path); }

  void Cycle(Loop& loop, Taken& taken) {
    if (!taken.empty()) {
      WriteSec5Of(loop, taken, false, true);
    } else {
      loop.RetryWaiting();
      WriteSec5Of(loop, Sec5Keys(true), false, true);
    }
    // Checked on every cycle, once per minute.
    const CivilTime now = CstNow();
    const int minute = now.hour * 60 + now.minute;
    if (minute != lastForcedMinute_) {
      for (size_t i = 0; i < kTradingPeriodEndCount; ++i) {
        const int end = TradingPeriodEnds[i].hour * 60 + TradingPeriodEnds[i].minute;
        if (end <= minute && minute <= end + 1) {
          lastForcedMinute_ = minute;
          ForcePeriodEnd(loop);
          break;
        }
      }
    }
    if (now.hour == 0 && now.minute == 0) notes_.warned.clear();
  }
  // Closed and open bars of every state, the open one once.
  void Final(Loop& loop) { WriteSec5Of(loop, Sec5Keys(false), true, true); }

 private:
  // What the writer took from one state, and what it needs to write it;
  // kept from batch to batch, so its texts and bars keep their room.
  struct TakenBars {
    StateIndex index = 0;
    std::string path, instrument, day;
    std::vector<KlineBar> closed, toWrite;
    KlineBar open{};
    int32_t count = 0;
    uint64_t generation = 0;
    bool written = false;
  };

  // Writes the bars of the states of keys: their closed bars, or with force
  // also an open bar alone; kTakeBatch states are taken per hold of the
  // lock. A failed batch goes back into its state or, when the state moved
  // on, waits in the loop.
  void WriteSec5Of(Loop& loop, const std::vector<StateIndex>& keys, bool force, bool logFailure) {
    auto next = keys.begin();
    while (next != keys.end()) {
      size_t n = 0;
      {
        StateWriteLock lock(&e_.states.lock);
        for (size_t looked = 0; next != keys.end() && n < kTakeBatch && looked < kLookBatch; ++next, ++looked) {
          QuoteState* found = e_.states.Find(*next);
          if (!found) continue;
          QuoteState& st = *found;
          if (!st.initialised || st.sec5Path.empty()) continue;
          if (st.closedSec5Bars.empty() && !(force && st.sec5Bar.timestamp != 0)) continue;
          TakenBars& t = taken_[n++];
          t.index = *next;
          // Copied out and emptied: the state keeps its room for the next
          // bars.
          t.closed.assign(st.closedSec5Bars.begin(), st.closedSec5Bars.end());
          st.closedSec5Bars.clear();
          t.open = st.sec5Bar;
          t.path = st.sec5Path;
          t.instrument = st.instrumentId;
          t.day = st.tradingDay;
          t.count = st.sec5FileCount;
          t.generation = st.generation;
        }
      }
      bool anyWritten = false;
      for (size_t i = 0; i < n; ++i) {
        TakenBars& t = taken_[i];
        t.toWrite.assign(t.closed.begin(), t.closed.end());
        KlineBar open = t.open;
        if (open.timestamp == 0) {  // no open bar: the last closed one stands in
          open = t.toWrite.back();
          t.toWrite.pop_back();
        }
        WriteFailure failure;
        const int r = WriteSec5(t.path, t.instrument, t.day, t.toWrite, open, &t.count, &failure);
        t.written = r > 0;
        anyWritten |= t.written;
        if (t.written)
          e_.writeTrouble.Succeeded(t.path);
        else
          GiveBack(loop, t, failure, logFailure);
      }
      if (anyWritten) {
        // The file counts are this thread's own fields: held shared, the
        // consumer is kept out and no other reader looks at them.
        StateReadLock lock(&e_.states.lock);
        for (size_t i = 0; i < n; ++i) {
          const TakenBars& t = taken_[i];
          if (!t.written) continue;
          if (QuoteState* st = e_.states.FindOfGeneration(t.index, t.generation)) st->sec5FileCount = t.count;
        }
      }
    }
  }

  // A failed write of t: its closed bars back into the state, in front of
  // those closed meanwhile, or into the loop when the state moved on.
  void GiveBack(Loop& loop, TakenBars& t, const WriteFailure& failure, bool logFailure) {
    size_t waiting = 0;
    {
      StateWriteLock lock(&e_.states.lock);
      if (QuoteState* found = e_.states.FindOfGeneration(t.index, t.generation)) {
        QuoteState& st = *found;
        t.closed.insert(t.closed.end(), st.closedSec5Bars.begin(), st.closedSec5Bars.end());
        st.closedSec5Bars.swap(t.closed);
        waiting = st.closedSec5Bars.size() + 1;
      } else {
        waiting = t.closed.size() + 1;
        loop.Keep(Retired<Sec5Batch>{Sec5Batch{e_.states.KeyOf(t.index), t.path, t.instrument, t.day, t.count, t.closed, t.open},
                                     failure.io ? 0 : 1});
      }
    }
    if (failure.io) {
      // A full or failing disk: one episode in the log, not a line per file.
      e_.writeTrouble.Failed(t.path, waiting, failure.line);
    } else {
      if (!failure.line.empty()) WriteLog(failure.line.c_str());
      if (logFailure && notes_.First(t.path, t.day))
        WriteLogf("QVAPI警告：Sec5队列IO失败，K线已回滚等待重试，合约=%s", t.instrument.c_str());
    }
  }

  // The scans fill vectors kept from scan to scan: none grows into fresh
  // pages under the lock.
  const std::vector<StateIndex>& Sec5Keys(bool withClosedOnly) {
    std::vector<StateIndex>& keys = scanned_;
    keys.clear();
    e_.states.ScanInChunks([&](StateIndex i, const QuoteState& st) {
      if (!st.initialised) return;
      if (withClosedOnly ? !st.closedSec5Bars.empty() : (st.sec5Bar.timestamp != 0 || !st.closedSec5Bars.empty()))
        keys.push_back(i);
    });
    return keys;
  }

  // The end of a trading period: open bars to their files, ticks to the
  // tick writer.
  void ForcePeriodEnd(Loop& loop) {
    std::vector<StateIndex>& all = scanned_;
    std::vector<StateIndex>& withTicks = withTicks_;
    all.clear();
    withTicks.clear();
    e_.states.ScanInChunks([&](StateIndex i, const QuoteState& st) {
      all.push_back(i);
      if (st.initialised && !st.tickBuffer.empty()) withTicks.push_back(i);
    });
    if (!withTicks.empty()) {
      TickHandOver& t = e_.handOvers.ticks;
      {
        MutexLock lock(&t.mu);
        for (StateIndex i : withTicks) t.hints.forced.Push(i);
      }
      t.cv.SignalAll();
    }
    WriteSec5Of(loop, all, true, false);
  }

  LiveEngine& e_;
  const int waitMs_;
  int lastForcedMinute_ = -1;
  FailureNotes notes_;
  TakenBars taken_[kTakeBatch];
  std::vector<StateIndex> scanned_, withTicks_;
};

}  // namespace

int Sec5WriterThread(LiveEngine* engine) {
  if (!engine) return 0;
  LiveEngine& e = *engine;
  WriteLogf("QVAPI消息：缓存Sec5独立5秒K落地IO工作线程启动。");
  Sec5Writer writer(e);
  WriterLoop<Sec5Writer>(writer, e.handOvers.sec5, e.sec5WriterRunning).Run();
  WriteLogf("QVAPI消息：缓存Sec5独立5秒K落地IO工作线程正常退出。");
  return 0;
}

}  // namespace ostrevin
