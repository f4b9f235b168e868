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
  using Hints = std::deque<std::string>;
  using Loop = WriterLoop<Sec5Writer>;
  // Waiting batches are retried on the cycles without a key.
  static constexpr bool kRetryEachCycle = false;

  explicit Sec5Writer(LiveEngine& e) : e_(e), waitMs_(e.timings.sec5WaitMs > 0 ? e.timings.sec5WaitMs : 500) {}

  int WaitMs() const { return waitMs_; }
  bool Due(const Hints& keys) const { return !keys.empty(); }
  void Take(Hints& queued, Hints* taken) {
    if (queued.empty()) return;
    taken->push_back(std::move(queued.front()));
    queued.pop_front();
  }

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

  void Cycle(Loop& loop, Hints& taken) {
    if (!taken.empty()) {
      WriteSec5Of(loop, taken.front(), false, true);
    } else {
      loop.RetryWaiting();
      for (const std::string& k : Sec5Keys(true)) WriteSec5Of(loop, k, false, true);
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
  void Final(Loop& loop) {
    for (const std::string& key : Sec5Keys(false)) WriteSec5Of(loop, key, true, true);
  }

 private:
  // Writes one state's bars: its closed bars, or with force also the open
  // bar alone. A failed batch goes back into the state or, when the state
  // moved on, waits in the loop. Returns the writer's result, 0 when
  // nothing was written.
  int WriteSec5Of(Loop& loop, const std::string& key, bool force, bool logFailure) {
    WriteTrouble& trouble = e_.writeTrouble;
    std::vector<KlineBar> closed;
    KlineBar open{};
    std::string path, instrument, day;
    int32_t count = 0;
    uint64_t generation = 0;
    {
      StateWriteLock lock(&e_.states.lock);
      QuoteStateMap& map = e_.states.map;
      auto it = map.find(key);
      if (it == map.end()) return 0;
      QuoteState& st = it->second;
      if (!st.initialised || st.sec5Path.empty()) return 0;
      if (st.closedSec5Bars.empty() && !(force && st.sec5Bar.timestamp != 0)) return 0;
      closed.swap(st.closedSec5Bars);
      open = st.sec5Bar;
      path = st.sec5Path;
      instrument = st.instrumentId;
      day = st.tradingDay;
      count = st.sec5FileCount;
      generation = st.generation;
    }
    std::vector<KlineBar> toWrite = closed;
    if (open.timestamp == 0) {  // no open bar: the last closed one stands in
      open = toWrite.back();
      toWrite.pop_back();
    }
    WriteFailure failure;
    const int r = WriteSec5(path, instrument, day, toWrite, open, &count, &failure);
    bool warn = false;
    size_t waiting = 0;
    if (r > 0) {
      // The file count is this thread's own field: held shared, the consumer
      // is kept out and no other reader looks at it.
      StateReadLock lock(&e_.states.lock);
      if (QuoteState* st = FindStateOfGeneration(e_.states, key, generation)) st->sec5FileCount = count;
    } else {
      StateWriteLock lock(&e_.states.lock);
      if (QuoteState* found = FindStateOfGeneration(e_.states, key, generation)) {
        QuoteState& st = *found;
        closed.insert(closed.end(), st.closedSec5Bars.begin(), st.closedSec5Bars.end());
        st.closedSec5Bars.swap(closed);
        waiting = st.closedSec5Bars.size() + 1;
        warn = logFailure;
      } else {
        waiting = closed.size() + 1;
        loop.Keep(Retired<Sec5Batch>{Sec5Batch{key, path, instrument, day, count, std::move(closed), open},
                                     failure.io ? 0 : 1});
        warn = logFailure;
      }
    }
    if (r > 0) {
      trouble.Succeeded(path);
    } else if (failure.io) {
      // A full or failing disk: one episode in the log, not a line per file.
      trouble.Failed(path, waiting, failure.line);
    } else {
      if (!failure.line.empty()) WriteLog(failure.line.c_str());
      if (warn && notes_.First(path, day))
        WriteLogf("QVAPI警告：Sec5队列IO失败，K线已回滚等待重试，合约=%s", instrument.c_str());
    }
    return r;
  }

  std::vector<std::string> Sec5Keys(bool withClosedOnly) {
    std::vector<std::string> keys;
    ScanStatesInChunks(
        e_.states,
        [&](const std::string& key, const QuoteState& st) {
          if (!st.initialised) return;
          if (withClosedOnly ? !st.closedSec5Bars.empty()
                             : (st.sec5Bar.timestamp != 0 || !st.closedSec5Bars.empty()))
            keys.push_back(key);
        },
        [&] { keys.clear(); });
    return keys;
  }

  // The end of a trading period: open bars to their files, ticks to the
  // tick writer.
  void ForcePeriodEnd(Loop& loop) {
    std::vector<std::string> all;
    std::vector<std::string> withTicks;
    ScanStatesInChunks(
        e_.states,
        [&](const std::string& key, const QuoteState& st) {
          all.push_back(key);
          if (st.initialised && !st.tickBuffer.empty()) withTicks.push_back(key);
        },
        [&] {
          all.clear();
          withTicks.clear();
        });
    if (!withTicks.empty()) {
      TickHandOver& t = e_.handOvers.ticks;
      {
        MutexLock lock(&t.mu);
        for (const std::string& k : withTicks) t.hints.forced.insert(k);
      }
      t.cv.SignalAll();
    }
    for (const std::string& key : all) WriteSec5Of(loop, key, true, false);
  }

  LiveEngine& e_;
  const int waitMs_;
  int lastForcedMinute_ = -1;
  FailureNotes notes_;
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
