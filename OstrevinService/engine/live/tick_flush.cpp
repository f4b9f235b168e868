// The tick flush thread: buffered ticks to the ".tick" files, each state
// into its own path and day, at most once per flush interval per state
// (period ends and the stop force a write).
#include <algorithm>
#include <chrono>
#include <exception>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string>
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
constexpr int kMaxRetiredAttempts = 5;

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

// spare: an empty buffer with capacity, given to the state in exchange for
// its ticks and refilled with the written batch's buffer, so no allocation
// (nor first touch of fresh pages) happens under the lock.
// A failed write: an I/O failure joins the write-trouble episode, any other
// (a damaged file) is logged as the writer gave it.
void ReportFailed(WriteTrouble& trouble, const std::string& path, size_t waiting, const WriteFailure& failure) {
  if (failure.io)
    trouble.Failed(path, waiting, failure.line);
  else if (!failure.line.empty())
    WriteLog(failure.line.c_str());
}

void FlushTicksOf(LiveEngine& e, const std::string& key, bool force, int64_t intervalMs,
                  std::deque<RetiredTicks>* retry, std::vector<TickRecord>* spare) {
  WriteTrouble& trouble = e.writeTrouble;
  std::vector<TickRecord> ticks;
  std::string path, instrument, day;
  int32_t count = 0;
  uint64_t generation = 0;
  const int64_t now = NowEpochMs();
  {
    StateWriteLock lock(&e.states.lock);
    QuoteStateMap& map = e.states.map;
    auto it = map.find(key);
    if (it == map.end()) return;
    QuoteState& st = it->second;
    if (!st.initialised || st.tickBuffer.empty() || st.tickPath.empty()) return;
    if (!force && now - st.lastTickFlush < intervalMs) return;
    ticks.swap(st.tickBuffer);
    st.tickBuffer.swap(*spare);
    st.lastTickFlush = now;
    count = st.tickFileCount;
    path = st.tickPath;
    instrument = st.instrumentId;
    day = st.tradingDay;
    generation = st.generation;
  }
  WriteFailure failure;
  if (void (*hook)() = e.tickWriteHook.load()) hook();
  const bool ok = WriteTicks(path, ticks, &count, instrument, day, &failure);
  size_t dropped = 0, waiting = 0;
  if (ok) {
    // The file count is this thread's own field: held shared, the consumer
    // is kept out and no other reader looks at it.
    StateReadLock lock(&e.states.lock);
    if (QuoteState* st = FindStateOfGeneration(e.states, key, generation)) st->tickFileCount = count;
  } else {
    StateWriteLock lock(&e.states.lock);
    if (QuoteState* found = FindStateOfGeneration(e.states, key, generation)) {
      QuoteState& st = *found;
      st.tickFileCount = count;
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
      retry->push_back(RetiredTicks{key, path, instrument, day, count, std::move(ticks), failure.io ? 0 : 1});
    }
  }
  if (ok) {
    ReleaseTickBytes(e, ticks.size());
    ticks.clear();
    spare->swap(ticks);
    trouble.Succeeded(path);
  } else {
    ReleaseTickBytes(e, dropped);
    ReportFailed(trouble, path, waiting, failure);
  }
  if (dropped) WriteLogf("QVAPI警告：Tick数据多次写入失败，丢弃最早的%zu条，合约=%s", dropped, instrument.c_str());
}

// One attempt; a failure goes back to retry until its attempts run out.
// I/O failures (a full disk) use no attempt: the batch waits in memory
// until space returns; only the stop's final pass gives up.
void WriteRetired(LiveEngine& e, RetiredTicks&& r, std::deque<RetiredTicks>* retry) {
  WriteTrouble& trouble = e.writeTrouble;
  WriteFailure failure;
  if (void (*hook)() = e.tickWriteHook.load()) hook();
  if (WriteTicks(r.path, r.ticks, &r.fileCount, r.instrumentId, r.tradingDay, &failure)) {
    ReleaseTickBytes(e, r.ticks.size());
    trouble.Succeeded(r.path);
    return;
  }
  ReportFailed(trouble, r.path, r.ticks.size(), failure);
  if (!failure.io || r.attempts >= kMaxRetiredAttempts - 1) ++r.attempts;
  if (r.attempts < kMaxRetiredAttempts) {
    retry->push_back(std::move(r));
  } else {
    ReleaseTickBytes(e, r.ticks.size());
    trouble.Abandoned(r.path);
    WriteLogf("QVAPI警告：Tick数据多次写入失败，丢弃%zu条，合约=%s", r.ticks.size(), r.instrumentId.c_str());
  }
}

std::vector<std::string> KeysWithTicks(LiveEngine& e, int64_t olderThanMs) {
  std::vector<std::string> keys;
  const int64_t now = NowEpochMs();
  ScanStatesInChunks(
      e.states,
      [&](const std::string& key, const QuoteState& st) {
        if (st.initialised && !st.tickBuffer.empty() && now - st.lastTickFlush >= olderThanMs) keys.push_back(key);
      },
      [&] { keys.clear(); });
  return keys;
}

// The states with ticks, the largest buffers first (a few busy instruments
// usually hold most of them).
std::vector<std::string> KeysByBufferSize(LiveEngine& e) {
  std::vector<std::pair<size_t, std::string>> sized;
  ScanStatesInChunks(
      e.states,
      [&](const std::string& key, const QuoteState& st) {
        if (st.initialised && !st.tickBuffer.empty()) sized.emplace_back(st.tickBuffer.size(), key);
      },
      [&] { sized.clear(); });
  std::stable_sort(sized.begin(), sized.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::string> keys;
  keys.reserve(sized.size());
  for (auto& [n, key] : sized) keys.push_back(std::move(key));
  return keys;
}

}  // namespace

int TickFlushThread(LiveEngine* engine) {
  if (!engine) return 0;
  LiveEngine& e = *engine;
  WriteLogf("QVAPI消息：缓存合约Tick数据业务线程已启动。");
  TickFlushSetT& s = TickFlushSet();
  const int64_t interval = e.timings.tickFlushMs;
  const int waitMs = e.timings.tickWaitMs > 0 ? e.timings.tickWaitMs : 5000;
  // With an interval the thread wakes on its own clock (half the interval),
  // not at every new key, and then writes every state whose ticks are due:
  // a quiet instrument waits no longer than a busy one.
  const int cycleMs = interval > 0 ? static_cast<int>(std::max<int64_t>(interval / 2, 1)) : waitMs;
  std::deque<RetiredTicks> retry;
  std::vector<TickRecord> spare;
  int64_t lastScan = SteadyMs();
  while (e.workersRunning.load()) {
    std::set<std::string> keys, forced;
    std::deque<RetiredTicks> retired;
    bool urgent = false;
    {
      std::unique_lock<std::mutex> lock(s.mu);
      s.cv.wait_for(lock, std::chrono::milliseconds(cycleMs), [&] {
        return (interval <= 0 && !s.keys.empty()) || !s.forced.empty() || !s.retired.empty() || s.urgent ||
               !e.workersRunning.load();
      });
      keys.swap(s.keys);
      forced.swap(s.forced);
      retired.swap(s.retired);
      urgent = s.urgent;
      s.urgent = false;  // a request made during this pass brings another
    }
    std::deque<RetiredTicks> again;
    for (RetiredTicks& r : retry) WriteRetired(e, std::move(r), &again);
    retry.swap(again);
    for (RetiredTicks& r : retired) WriteRetired(e, std::move(r), &retry);
    if (!e.workersRunning.load()) break;
    for (const std::string& key : forced) FlushTicksOf(e, key, true, interval, &retry, &spare);
    if (urgent) {
      // Early, whatever their age: the buffered ticks near their bound. The
      // largest buffers go first, until a quarter of the bound is left.
      const uint64_t lowWater = e.tickBufferLimit.load(std::memory_order_relaxed) / 4;
      for (const std::string& key : KeysByBufferSize(e)) {
        if (e.bufferedTickBytes.load(std::memory_order_acquire) <= lowWater) break;
        FlushTicksOf(e, key, true, interval, &retry, &spare);
      }
      lastScan = SteadyMs();
      continue;
    }
    if (interval <= 0) {
      for (const std::string& key : keys) FlushTicksOf(e, key, true, interval, &retry, &spare);
      if (SteadyMs() - lastScan < waitMs) continue;
    }
    // The keys are only hints; the scan finds every state that is due.
    for (const std::string& key : KeysWithTicks(e, interval))
      FlushTicksOf(e, key, false, interval, &retry, &spare);
    lastScan = SteadyMs();
  }
  // Final pass: every buffered tick, whatever its age.
  {
    std::lock_guard<std::mutex> lock(s.mu);
    for (RetiredTicks& r : s.retired) retry.push_back(std::move(r));
    s.retired.clear();
    s.keys.clear();
    s.forced.clear();
    s.urgent = false;
  }
  std::deque<RetiredTicks> last;
  for (RetiredTicks& r : retry) {
    r.attempts = kMaxRetiredAttempts - 1;
    WriteRetired(e, std::move(r), &last);
  }
  for (const std::string& key : KeysWithTicks(e, INT64_MIN / 2))
    FlushTicksOf(e, key, true, interval, &last, &spare);
  for (RetiredTicks& r : last) {
    r.attempts = kMaxRetiredAttempts - 1;
    std::deque<RetiredTicks> none;
    WriteRetired(e, std::move(r), &none);
  }
  WriteLogf("QVAPI消息：缓存合约Tick数据业务线程正常退出。");
  return 0;
}

}  // namespace ostrevin
