// The minute/day IO thread: closed and open 1-minute and 5-minute bars and
// the day bar of each named instrument, and a periodic rewrite of the open
// bars that changed.
#include <chrono>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "OstrevinService/core/log.h"
#include "OstrevinService/engine/live/handover.h"
#include "OstrevinService/engine/live/live_engine.h"
#include "OstrevinService/engine/live/quote_state.h"
#include "OstrevinService/engine/storage/day_file.h"
#include "OstrevinService/engine/storage/file_io.h"
#include "OstrevinService/engine/storage/minute_file.h"

namespace ostrevin {

namespace {

constexpr int kMaxRetiredAttempts = 5;

bool SameBar(const KlineBar& a, const KlineBar& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Open bars last written per state generation, so unchanged files are
// skipped by the periodic pass.
struct Written {
  uint64_t generation = 0;
  KlineBar min1{}, min5{}, day{};
};
using WrittenMap = std::unordered_map<std::string, Written>;

// A failed file is reported once per file and trading day, then retried
// quietly: the writers hand their failure line back instead of logging it.
// Only this thread writes the bar files, so its notes need no lock.
thread_local std::unordered_map<std::string, std::string> reportedDay;  // path -> trading day

// I/O failures (a full or failing disk) go to the write-trouble episode
// instead: one line for all files, not one per file.
void NoteResult(WriteTrouble& trouble, const std::string& path, const std::string& day, int result,
                const std::string& line, bool io, size_t waiting) {
  if (result >= 0) {
    if (!reportedDay.empty()) reportedDay.erase(path);  // a later failure is news again
    trouble.Succeeded(path);
    return;
  }
  if (io) {
    trouble.Failed(path, waiting, line);
    return;
  }
  auto [it, fresh] = reportedDay.try_emplace(path, day);
  if (!fresh && it->second == day) return;
  it->second = day;
  if (!line.empty()) WriteLog(line.c_str());
}

int QuietMinK(WriteTrouble& trouble, const std::string& path, const std::string& instrumentId,
              const std::string& tradingDay, const std::vector<KlineBar>& closed, const KlineBar& open, int mode,
              bool* io = nullptr) {
  int32_t r = -1;
  const StorageStatus st = WriteMinKFile(path.c_str(), instrumentId.c_str(), tradingDay.c_str(),
                                         std::span<const KlineBar>(closed), open, static_cast<uint8_t>(mode), &r);
  const bool ioFailure = st.code() == StorageCode::kIoError;
  if (io) *io = ioFailure;
  NoteResult(trouble, path, tradingDay, r, st.line(), ioFailure, closed.size() + (open.timestamp != 0));
  return r;
}

int QuietDayK(WriteTrouble& trouble, const std::string& path, const std::string& instrumentId,
              const std::string& tradingDay, const KlineBar& bar, bool* io = nullptr) {
  int32_t r = -1;
  const StorageStatus st = WriteDayKFile(path.c_str(), instrumentId.c_str(), std::span<const KlineBar>(), bar, &r);
  const bool ioFailure = st.code() == StorageCode::kIoError;
  if (io) *io = ioFailure;
  NoteResult(trouble, path, tradingDay, r, st.line(), ioFailure, 1);
  return r;
}

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void WriteRetired(LiveEngine& e, RetiredKlines&& r, std::deque<RetiredKlines>* retry);

// Writes the data of generations that ended, taken from the queue.
void DrainRetired(LiveEngine& e, std::deque<RetiredKlines>* retry) {
  std::deque<RetiredKlines> retired;
  {
    KlineQueueT& q = KlineQueue();
    std::lock_guard<std::mutex> lock(q.mu);
    retired.swap(q.retired);
  }
  for (RetiredKlines& r : retired) WriteRetired(e, std::move(r), retry);
}

void WriteBarsOf(LiveEngine& e, const std::string& key, bool force, WrittenMap* written,
                 std::deque<RetiredKlines>* retry) {
  WriteTrouble& trouble = e.writeTrouble;
  uint64_t generation = 0;
  std::string instrument, day, min1Path, min5Path, dayPath;
  std::vector<KlineBar> closed1, closed5;
  KlineBar min1{}, min5{}, dayBar{};
  {
    StateReadLock lock(&e.states.lock);
    const QuoteStateMap& map = e.states.map;
    auto it = map.find(key);
    if (it == map.end() || it->second.tradingDay.empty() || !it->second.initialised) return;
    const QuoteState& st = it->second;
    generation = st.generation;
    instrument = st.instrumentId;
    day = st.tradingDay;
    min1Path = st.min1Path;
    min5Path = st.min5Path;
    dayPath = st.dayPath;
    closed1 = st.closedMin1Bars;
    closed5 = st.closedMin5Bars;
    min1 = st.min1Bar;
    min5 = st.min5Bar;
    dayBar = st.dayBar;
  }
  // An older generation's bars (a trading day that ended) go first, so the
  // day and minute files stay in time order.
  DrainRetired(e, retry);
  Written& w = (*written)[key];
  if (w.generation != generation) w = Written{generation, {}, {}, {}};
  int r1 = 0, r5 = 0;
  // Closed and open bars always go together, so a failed batch never lets an
  // open bar overtake the closed bars in front of it.
  if (!min1Path.empty() && (!closed1.empty() || (min1.timestamp != 0 && (force || !SameBar(min1, w.min1))))) {
    r1 = QuietMinK(trouble, min1Path, instrument, day, closed1, min1, 0);
    if (r1 >= 0) w.min1 = min1;
  }
  if (!min5Path.empty() && (!closed5.empty() || (min5.timestamp != 0 && (force || !SameBar(min5, w.min5))))) {
    r5 = QuietMinK(trouble, min5Path, instrument, day, closed5, min5, 1);
    if (r5 >= 0) w.min5 = min5;
  }
  if (!dayPath.empty() && dayBar.timestamp != 0 && (force || !SameBar(dayBar, w.day))) {
    if (QuietDayK(trouble, dayPath, instrument, day, dayBar) >= 0) w.day = dayBar;
  }
  const bool drop1 = r1 == 1 && !closed1.empty();
  const bool drop5 = r5 == 1 && !closed5.empty();
  if (!drop1 && !drop5) return;
  StateWriteLock lock(&e.states.lock);
  QuoteStateMap& map = e.states.map;
  auto it = map.find(key);
  if (it == map.end() || it->second.generation != generation) return;  // moved on: its old bars were handed over
  QuoteState& st = it->second;
  // Bars that closed after the copy stay.
  if (drop1) st.closedMin1Bars.erase(st.closedMin1Bars.begin(),
                                     st.closedMin1Bars.begin() + static_cast<std::ptrdiff_t>(
                                         std::min(closed1.size(), st.closedMin1Bars.size())));
  if (drop5) st.closedMin5Bars.erase(st.closedMin5Bars.begin(),
                                     st.closedMin5Bars.begin() + static_cast<std::ptrdiff_t>(
                                         std::min(closed5.size(), st.closedMin5Bars.size())));
}

// One attempt for each part still unwritten; the rest is retried. I/O
// failures alone use no attempt (the bars wait for space); only the stop's
// final pass gives up.
void WriteRetired(LiveEngine& e, RetiredKlines&& r, std::deque<RetiredKlines>* retry) {
  WriteTrouble& trouble = e.writeTrouble;
  bool failed = false, otherFailure = false;
  bool io = false;
  if (!r.min1Path.empty() && (!r.closedMin1.empty() || r.min1.timestamp != 0)) {
    if (QuietMinK(trouble, r.min1Path, r.instrumentId, r.tradingDay, r.closedMin1, r.min1, 0, &io) >= 0) {
      r.closedMin1.clear();
      r.min1 = KlineBar{};
    } else {
      failed = true;
      otherFailure |= !io;
    }
  }
  if (!r.min5Path.empty() && (!r.closedMin5.empty() || r.min5.timestamp != 0)) {
    if (QuietMinK(trouble, r.min5Path, r.instrumentId, r.tradingDay, r.closedMin5, r.min5, 1, &io) >= 0) {
      r.closedMin5.clear();
      r.min5 = KlineBar{};
    } else {
      failed = true;
      otherFailure |= !io;
    }
  }
  if (!r.dayPath.empty() && r.day.timestamp != 0) {
    if (QuietDayK(trouble, r.dayPath, r.instrumentId, r.tradingDay, r.day, &io) >= 0) {
      r.day = KlineBar{};
    } else {
      failed = true;
      otherFailure |= !io;
    }
  }
  if (!failed) return;
  if (otherFailure || r.attempts >= kMaxRetiredAttempts - 1) ++r.attempts;
  if (r.attempts < kMaxRetiredAttempts) {
    retry->push_back(std::move(r));
    return;
  }
  // Given up: what is still unwritten.
  if (!r.closedMin1.empty() || r.min1.timestamp != 0) trouble.Abandoned(r.min1Path);
  if (!r.closedMin5.empty() || r.min5.timestamp != 0) trouble.Abandoned(r.min5Path);
  if (r.day.timestamp != 0) trouble.Abandoned(r.dayPath);
}

std::vector<std::string> KeysWithDay(LiveEngine& e) {
  std::vector<std::string> keys;
  ScanStatesInChunks(
      e.states,
      [&](const std::string& key, const QuoteState& st) {
        if (st.initialised && !st.tradingDay.empty()) keys.push_back(key);
      },
      [&] { keys.clear(); });
  return keys;
}

}  // namespace

int KlineIoThread(LiveEngine* engine) {
  if (!engine) return 0;
  LiveEngine& e = *engine;
  WriteLogf("QVAPI消息：K线二进制文件IO工作线程启动。");
  KlineQueueT& q = KlineQueue();
  const int64_t every = e.timings.klineFlushMs;
  int64_t lastPeriodic = SteadyMs();
  WrittenMap written;
  std::deque<RetiredKlines> retry;
  while (e.klineRunning.load()) {
    std::string key;
    bool haveKey = false;
    std::deque<RetiredKlines> retired;
    {
      std::unique_lock<std::mutex> lock(q.mu);
      auto ready = [&] { return !q.keys.empty() || !q.retired.empty() || !e.klineRunning.load(); };
      if (every > 0)
        q.cv.wait_for(lock, std::chrono::milliseconds(every), ready);
      else
        q.cv.wait(lock, ready);
      if (!q.keys.empty()) {
        key = std::move(q.keys.front());
        q.keys.pop_front();
        haveKey = !key.empty();
      }
      retired.swap(q.retired);
    }
    for (RetiredKlines& r : retired) WriteRetired(e, std::move(r), &retry);
    if (!e.klineRunning.load()) break;
    if (haveKey) WriteBarsOf(e, key, false, &written, &retry);
    if (every > 0 && SteadyMs() - lastPeriodic >= every) {
      std::deque<RetiredKlines> again;
      for (RetiredKlines& r : retry) WriteRetired(e, std::move(r), &again);
      retry.swap(again);
      for (const std::string& k : KeysWithDay(e)) WriteBarsOf(e, k, false, &written, &retry);
      lastPeriodic = SteadyMs();
    }
  }
  // Final pass: closed and open bars of every state.
  {
    std::lock_guard<std::mutex> lock(q.mu);
    for (RetiredKlines& r : q.retired) retry.push_back(std::move(r));
    q.retired.clear();
    q.keys.clear();
  }
  std::deque<RetiredKlines> none;
  for (RetiredKlines& r : retry) {
    r.attempts = kMaxRetiredAttempts - 1;
    WriteRetired(e, std::move(r), &none);
  }
  for (const std::string& k : KeysWithDay(e)) WriteBarsOf(e, k, true, &written, &none);
  WriteLogf("QVAPI消息：K线二进制文件IO工作线程正常退出。");
  return 0;
}

}  // namespace ostrevin
