// The minute writer: closed and open 1-minute and 5-minute bars and the day
// bar of each named instrument, and a periodic rewrite of the open bars
// that changed.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "OstrevinService/core/log.h"
#include "OstrevinService/engine/live/handover.h"
#include "OstrevinService/engine/live/live_engine.h"
#include "OstrevinService/engine/live/quote_state.h"
#include "OstrevinService/engine/live/writer_loop.h"
#include "OstrevinService/engine/storage/day_file.h"
#include "OstrevinService/engine/storage/file_io.h"
#include "OstrevinService/engine/storage/minute_file.h"

namespace ostrevin {

namespace {

bool SameBar(const KlineBar& a, const KlineBar& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Open bars last written per state generation, so unchanged files are
// skipped by the periodic pass.
struct Written {
  uint64_t generation = 0;
  KlineBar min1{}, min5{}, day{};
};

// States read per shared hold: each read copies five texts and the bars
// from memory the consumer rarely touches, several microseconds apiece on
// a busy machine, so fewer than the other writers take (the consumer waits
// behind a shared hold).
constexpr size_t kReadBatch = 8;

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class KlineWriter {
 public:
  using Batch = KlineBatch;
  using Hints = IndexQueue;
  using Taken = std::vector<StateIndex>;
  using Loop = WriterLoop<KlineWriter>;
  // Waiting batches are retried by the periodic pass.
  static constexpr bool kRetryEachCycle = false;

  explicit KlineWriter(LiveEngine& e) : e_(e), every_(e.timings.klineFlushMs), lastPeriodic_(SteadyMs()) {}

  int WaitMs() const { return every_ > 0 ? static_cast<int>(every_) : 0; }
  bool Due(const Hints& keys) const { return !keys.empty(); }
  // Every queued state: they are read kReadBatch states per hold of the
  // state lock.
  void Take(Hints& queued, Taken* taken) { queued.TakeAll(taken); }

  // One attempt for each part still unwritten; what is written leaves r.
  Attempt Write(Retired<KlineBatch>& r) {
    KlineBatch& b = r.batch;
    bool failed = false, otherFailure = false;
    bool io = false;
    if (!b.min1Path.empty() && (!b.closedMin1.empty() || b.min1.timestamp != 0)) {
      if (QuietMinK(b.min1Path, b.instrumentId, b.tradingDay, b.closedMin1, b.min1, 0, &io) >= 0) {
        b.closedMin1.clear();
        b.min1 = KlineBar{};
      } else {
        failed = true;
        otherFailure |= !io;
      }
    }
    if (!b.min5Path.empty() && (!b.closedMin5.empty() || b.min5.timestamp != 0)) {
      if (QuietMinK(b.min5Path, b.instrumentId, b.tradingDay, b.closedMin5, b.min5, 1, &io) >= 0) {
        b.closedMin5.clear();
        b.min5 = KlineBar{};
      } else {
        failed = true;
        otherFailure |= !io;
      }
    }
    if (!b.dayPath.empty() && b.day.timestamp != 0) {
      if (QuietDayK(b.dayPath, b.instrumentId, b.tradingDay, b.day, &io) >= 0) {
        b.day = KlineBar{};
      } else {
        failed = true;
        otherFailure |= !io;
      }
    }
    if (!failed) return Attempt::kWritten;
    return otherFailure ? Attempt::kRefused : Attempt::kIoFailure;
  }
  // What is still unwritten leaves the write-trouble episode.
  void GiveUp(Retired<KlineBatch>& r) {
    const KlineBatch& b = r.batch;
    if (!b.closedMin1.empty() || b.min1.timestamp != 0) e_.writeTrouble.Abandoned(b.min1Path);
    if (!b.closedMin5.empty() || b.min5.timestamp != 0) e_.writeTrouble.Abandoned(b.min5Path);
    if (b.day.timestamp != 0) e_.writeTrouble.Abandoned(b.dayPath);
  }

  void Cycle(Loop& loop, Taken& taken) {
    WriteBarsOf(loop, taken, false);
    if (every_ > 0 && SteadyMs() - lastPeriodic_ >= every_) {
      loop.RetryWaiting();
      WriteBarsOf(loop, KeysWithDay(), false);
      lastPeriodic_ = SteadyMs();
    }
  }
  // Closed and open bars of every state.
  void Final(Loop& loop) { WriteBarsOf(loop, KeysWithDay(), true); }

 private:
  // What the writer read of one state; kept from batch to batch, so its
  // texts and bars keep their room.
  struct Read {
    StateIndex index = 0;
    uint64_t generation = 0;
    std::string instrument, day, min1Path, min5Path, dayPath;
    std::vector<KlineBar> closed1, closed5;
    KlineBar min1{}, min5{}, dayBar{};
    bool drop1 = false, drop5 = false;  // its closed bars were written
  };

  // Writes the bars of the states of keys, read kReadBatch states per
  // shared hold of the lock; the closed bars written leave their states
  // under one exclusive hold per batch. A state met again within a batch
  // starts the next one, so its bars are read after the first write's.
  void WriteBarsOf(Loop& loop, const std::vector<StateIndex>& keys, bool force) {
    auto next = keys.begin();
    while (next != keys.end()) {
      size_t n = 0;
      {
        StateReadLock lock(&e_.states.lock);
        for (size_t looked = 0; next != keys.end() && n < kReadBatch && looked < kLookBatch; ++next, ++looked) {
          const StateIndex index = *next;
          bool again = false;
          for (size_t i = 0; i < n && !again; ++i) again = read_[i].index == index;
          if (again) break;
          const QuoteState* found = e_.states.Find(index);
          if (!found || found->tradingDay.empty() || !found->initialised) continue;
          const QuoteState& st = *found;
          Read& r = read_[n++];
          r.index = index;
          r.generation = st.generation;
          r.instrument = st.instrumentId;
          r.day = st.tradingDay;
          r.min1Path = st.min1Path;
          r.min5Path = st.min5Path;
          r.dayPath = st.dayPath;
          r.closed1.assign(st.closedMin1Bars.begin(), st.closedMin1Bars.end());
          r.closed5.assign(st.closedMin5Bars.begin(), st.closedMin5Bars.end());
          r.min1 = st.min1Bar;
          r.min5 = st.min5Bar;
          r.dayBar = st.dayBar;
        }
      }
      if (n == 0) continue;
      // An older generation's bars (a trading day that ended) go first, so
      // the day and minute files stay in time order.
      loop.WriteHandedOver();
      bool anyDrop = false;
      for (size_t i = 0; i < n; ++i) anyDrop |= WriteRead(read_[i], force);
      if (!anyDrop) continue;
      StateWriteLock lock(&e_.states.lock);
      for (size_t i = 0; i < n; ++i) {
        const Read& r = read_[i];
        if (!r.drop1 && !r.drop5) continue;
        // Moved on: its old bars were handed over.
        QuoteState* found = e_.states.FindOfGeneration(r.index, r.generation);
        if (!found) continue;
        QuoteState& st = *found;
        // Bars that closed after the copy stay.
        if (r.drop1)
          st.closedMin1Bars.erase(st.closedMin1Bars.begin(),
                                  st.closedMin1Bars.begin() +
                                      static_cast<std::ptrdiff_t>(std::min(r.closed1.size(), st.closedMin1Bars.size())));
        if (r.drop5)
          st.closedMin5Bars.erase(st.closedMin5Bars.begin(),
                                  st.closedMin5Bars.begin() +
                                      static_cast<std::ptrdiff_t>(std::min(r.closed5.size(), st.closedMin5Bars.size())));
      }
    }
  }

  // Writes what r read; true when closed bars were written, which then
  // leave the state.
  bool WriteRead(Read& r, bool force) {
    if (written_.size() <= r.index) written_.resize(std::max<size_t>(size_t{r.index} + 1, written_.size() * 2));
    Written& w = written_[r.index];
    if (w.generation != r.generation) w = Written{r.generation, {}, {}, {}};
    int r1 = 0, r5 = 0;
    // Closed and open bars always go together, so a failed batch never lets
    // an open bar overtake the closed bars in front of it.
    if (!r.min1Path.empty() &&
        (!r.closed1.empty() || (r.min1.timestamp != 0 && (force || !SameBar(r.min1, w.min1))))) {
      r1 = QuietMinK(r.min1Path, r.instrument, r.day, r.closed1, r.min1, 0);
      if (r1 >= 0) w.min1 = r.min1;
    }
    if (!r.min5Path.empty() &&
        (!r.closed5.empty() || (r.min5.timestamp != 0 && (force || !SameBar(r.min5, w.min5))))) {
      r5 = QuietMinK(r.min5Path, r.instrument, r.day, r.closed5, r.min5, 1);
      if (r5 >= 0) w.min5 = r.min5;
    }
    if (!r.dayPath.empty() && r.dayBar.timestamp != 0 && (force || !SameBar(r.dayBar, w.day))) {
      if (QuietDayK(r.dayPath, r.instrument, r.day, r.dayBar) >= 0) w.day = r.dayBar;
    }
    r.drop1 = r1 == 1 && !r.closed1.empty();
    r.drop5 = r5 == 1 && !r.closed5.empty();
    return r.drop1 || r.drop5;
  }

  // A failed file is reported once per file and trading day, then retried
  // quietly: the writers hand their failure line back instead of logging
  // it. I/O failures (a full or failing disk) go to the write-trouble
  // episode instead: one line for all files, not one per file.
  void NoteResult(const std::string& path, const std::string& day, int result, const std::string& line, bool io,
                  size_t waiting) {
    if (result >= 0) {
      if (!reportedDay_.empty()) reportedDay_.erase(path);  // a later failure is news again
      e_.writeTrouble.Succeeded(path);
      return;
    }
    if (io) {
      e_.writeTrouble.Failed(path, waiting, line);
      return;
    }
    auto [it, fresh] = reportedDay_.try_emplace(path, day);
    if (!fresh && it->second == day) return;
    it->second = day;
    if (!line.empty()) WriteLog(line.c_str());
  }

  int QuietMinK(const std::string& path, const std::string& instrumentId, const std::string& tradingDay,
                const std::vector<KlineBar>& closed, const KlineBar& open, int mode, bool* io = nullptr) {
    int32_t r = -1;
    const StorageStatus st = WriteMinKFile(path.c_str(), instrumentId.c_str(), tradingDay.c_str(),
                                           std::span<const KlineBar>(closed), open, static_cast<uint8_t>(mode), &r);
    const bool ioFailure = st.code() == StorageCode::kIoError;
    if (io) *io = ioFailure;
    NoteResult(path, tradingDay, r, st.line(), ioFailure, closed.size() + (open.timestamp != 0));
    return r;
  }

  int QuietDayK(const std::string& path, const std::string& instrumentId, const std::string& tradingDay,
                const KlineBar& bar, bool* io = nullptr) {
    int32_t r = -1;
    const StorageStatus st = WriteDayKFile(path.c_str(), instrumentId.c_str(), std::span<const KlineBar>(), bar, &r);
    const bool ioFailure = st.code() == StorageCode::kIoError;
    if (io) *io = ioFailure;
    NoteResult(path, tradingDay, r, st.line(), ioFailure, 1);
    return r;
  }

  // Kept from scan to scan: no vector grows into fresh pages under the
  // lock.
  const std::vector<StateIndex>& KeysWithDay() {
    std::vector<StateIndex>& keys = scanned_;
    keys.clear();
    e_.states.ScanInChunks([&](StateIndex i, const QuoteState& st) {
      if (st.initialised && !st.tradingDay.empty()) keys.push_back(i);
    });
    return keys;
  }

  LiveEngine& e_;
  const int64_t every_;
  int64_t lastPeriodic_;
  std::vector<Written> written_;  // by state index
  Read read_[kReadBatch];
  std::vector<StateIndex> scanned_;
  // Only this thread writes the bar files, so its notes need no lock.
  std::unordered_map<std::string, std::string> reportedDay_;  // path -> trading day
};

}  // namespace

int KlineWriterThread(LiveEngine* engine) {
  if (!engine) return 0;
  LiveEngine& e = *engine;
  WriteLogf("QVAPI消息：K线二进制文件IO工作线程启动。");
  KlineWriter writer(e);
  WriterLoop<KlineWriter>(writer, e.handOvers.klines, e.klineWriterRunning).Run();
  WriteLogf("QVAPI消息：K线二进制文件IO工作线程正常退出。");
  return 0;
}

}  // namespace ostrevin
