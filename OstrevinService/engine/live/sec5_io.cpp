// The 5-second IO thread: closed and open 5-second bars to the ".sec5"
// files, one instrument per queued key; after each trading period's end
// (China Standard Time) the open bar of every instrument, and its ticks
// handed to the tick flush thread.
#include <chrono>
#include <exception>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <span>
#include <string>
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

constexpr int kMaxRetiredAttempts = 5;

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

// Writes one state's bars: its closed bars, or with force also the open bar
// alone. Returns the writer's result, 0 when nothing was written.
int WriteSec5Of(LiveEngine& e, const std::string& key, bool force, bool logFailure, FailureNotes* notes,
                std::deque<RetiredSec5>* retry) {
  WriteTrouble& trouble = e.writeTrouble;
  std::vector<KlineBar> closed;
  KlineBar open{};
  std::string path, instrument, day;
  int32_t count = 0;
  uint64_t generation = 0;
  {
    StateWriteLock lock(&e.states.lock);
    QuoteStateMap& map = e.states.map;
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
    StateReadLock lock(&e.states.lock);
    if (QuoteState* st = FindStateOfGeneration(e.states, key, generation)) st->sec5FileCount = count;
  } else {
    StateWriteLock lock(&e.states.lock);
    if (QuoteState* found = FindStateOfGeneration(e.states, key, generation)) {
      QuoteState& st = *found;
      closed.insert(closed.end(), st.closedSec5Bars.begin(), st.closedSec5Bars.end());
      st.closedSec5Bars.swap(closed);
      waiting = st.closedSec5Bars.size() + 1;
      warn = logFailure;
    } else {
      waiting = closed.size() + 1;
      retry->push_back(RetiredSec5{key, path, instrument, day, count, std::move(closed), open, failure.io ? 0 : 1});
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
    if (warn && notes->First(path, day))
      WriteLogf("QVAPI警告：Sec5队列IO失败，K线已回滚等待重试，合约=%s", instrument.c_str());
  }
  return r;
}

// I/O failures use no attempt (the bars wait for space); only the stop's
// final pass gives up.
void WriteRetired(LiveEngine& e, RetiredSec5&& r, std::deque<RetiredSec5>* retry) {
  WriteTrouble& trouble = e.writeTrouble;
  std::vector<KlineBar> closed = r.closed;
  KlineBar open = r.open;
  if (open.timestamp == 0) {
    if (closed.empty()) return;
    open = closed.back();
    closed.pop_back();
  }
  WriteFailure failure;
  if (WriteSec5(r.path, r.instrumentId, r.tradingDay, closed, open, &r.fileCount, &failure) > 0) {
    trouble.Succeeded(r.path);
    return;
  }
  if (failure.io)
    trouble.Failed(r.path, closed.size() + 1, failure.line);
  else if (!failure.line.empty())
    WriteLog(failure.line.c_str());
  if (!failure.io || r.attempts >= kMaxRetiredAttempts - 1) ++r.attempts;
  if (r.attempts < kMaxRetiredAttempts)
    retry->push_back(std::move(r));
  else
    trouble.Abandoned(r.path);
}

std::vector<std::string> Sec5Keys(LiveEngine& e, bool withClosedOnly) {
  std::vector<std::string> keys;
  ScanStatesInChunks(
      e.states,
      [&](const std::string& key, const QuoteState& st) {
        if (!st.initialised) return;
        if (withClosedOnly ? !st.closedSec5Bars.empty() : (st.sec5Bar.timestamp != 0 || !st.closedSec5Bars.empty()))
          keys.push_back(key);
      },
      [&] { keys.clear(); });
  return keys;
}

// The end of a trading period: open bars to their files, ticks to the tick
// flush thread.
void ForcePeriodEnd(LiveEngine& e, FailureNotes* notes, std::deque<RetiredSec5>* retry) {
  std::vector<std::string> all;
  std::vector<std::string> withTicks;
  ScanStatesInChunks(
      e.states,
      [&](const std::string& key, const QuoteState& st) {
        all.push_back(key);
        if (st.initialised && !st.tickBuffer.empty()) withTicks.push_back(key);
      },
      [&] {
        all.clear();
        withTicks.clear();
      });
  if (!withTicks.empty()) {
    TickFlushSetT& s = TickFlushSet();
    {
      std::lock_guard<std::mutex> lock(s.mu);
      for (const std::string& k : withTicks) s.forced.insert(k);
    }
    s.cv.notify_all();
  }
  for (const std::string& key : all) WriteSec5Of(e, key, true, false, notes, retry);
}

}  // namespace

int Sec5FlushThread(LiveEngine* engine) {
  if (!engine) return 0;
  LiveEngine& e = *engine;
  WriteLogf("QVAPI消息：缓存Sec5独立5秒K落地IO工作线程启动。");
  Sec5QueueT& q = Sec5Queue();
  int lastForcedMinute = -1;
  FailureNotes notes;
  std::deque<RetiredSec5> retry;
  const int waitMs = e.timings.sec5WaitMs > 0 ? e.timings.sec5WaitMs : 500;
  while (e.sec5Running.load()) {
    std::string key;
    bool haveKey = false;
    std::deque<RetiredSec5> retired;
    {
      std::unique_lock<std::mutex> lock(q.mu);
      q.cv.wait_for(lock, std::chrono::milliseconds(waitMs),
                    [&] { return !q.keys.empty() || !q.retired.empty() || !e.sec5Running.load(); });
      if (!q.keys.empty()) {
        key = std::move(q.keys.front());
        q.keys.pop_front();
        haveKey = true;
      }
      retired.swap(q.retired);
    }
    for (RetiredSec5& r : retired) WriteRetired(e, std::move(r), &retry);
    if (!e.sec5Running.load()) break;
    if (haveKey) {
      WriteSec5Of(e, key, false, true, &notes, &retry);
    } else {
      std::deque<RetiredSec5> again;
      for (RetiredSec5& r : retry) WriteRetired(e, std::move(r), &again);
      retry.swap(again);
      for (const std::string& k : Sec5Keys(e, true)) WriteSec5Of(e, k, false, true, &notes, &retry);
    }
    // Checked on every cycle, once per minute.
    const CivilTime now = CstNow();
    const int minute = now.hour * 60 + now.minute;
    if (minute != lastForcedMinute) {
      for (size_t i = 0; i < kTradingPeriodEndCount; ++i) {
        const int end = TradingPeriodEnds[i].hour * 60 + TradingPeriodEnds[i].minute;
        if (end <= minute && minute <= end + 1) {
          lastForcedMinute = minute;
          ForcePeriodEnd(e, &notes, &retry);
          break;
        }
      }
    }
    if (now.hour == 0 && now.minute == 0) notes.warned.clear();
  }
  // Final pass: closed and open bars of every state, the open one once.
  {
    std::lock_guard<std::mutex> lock(q.mu);
    for (RetiredSec5& r : q.retired) retry.push_back(std::move(r));
    q.retired.clear();
    q.keys.clear();
  }
  std::deque<RetiredSec5> none;
  for (RetiredSec5& r : retry) {
    r.attempts = kMaxRetiredAttempts - 1;
    WriteRetired(e, std::move(r), &none);
  }
  none.clear();
  for (const std::string& key : Sec5Keys(e, false)) WriteSec5Of(e, key, true, true, &notes, &none);
  for (RetiredSec5& r : none) {
    r.attempts = kMaxRetiredAttempts - 1;
    std::deque<RetiredSec5> dropped;
    WriteRetired(e, std::move(r), &dropped);
  }
  WriteLogf("QVAPI消息：缓存Sec5独立5秒K落地IO工作线程正常退出。");
  return 0;
}

}  // namespace ostrevin
