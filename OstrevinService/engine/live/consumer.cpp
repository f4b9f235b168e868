// The quote consumer: all per-instrument work of a pushed quote, one quote
// at a time, in push order.
#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <thread>

#include "OstrevinService/core/host_events.h"
#include "OstrevinService/core/log.h"
#include "OstrevinService/core/quote_pool.h"
#include "OstrevinService/core/settings.h"
#include "OstrevinService/engine/core/market_rules.h"
#include "OstrevinService/engine/live/buffer_stock.h"
#include "OstrevinService/engine/live/handover.h"
#include "OstrevinService/engine/live/live_engine.h"
#include "OstrevinService/engine/live/md_session.h"
#include "OstrevinService/engine/live/prefetch.h"
#include "OstrevinService/engine/live/quote_state.h"
#include "OstrevinService/engine/storage/bar_builder.h"
#include "OstrevinService/engine/storage/data_path.h"
#include "common/cst_clock.h"
#include "common/text.h"

namespace ostrevin {

namespace {

// Storage switches, read once per run of quotes.
struct Switches {
  bool ticks, fullMode, sec5, min1, min5, day, simulated;
  static Switches Now(const Settings& set) {
    return Switches{set.storeTicks.load(std::memory_order_relaxed), set.tickFullMode.load(std::memory_order_relaxed),
                    set.storeSec5.load(std::memory_order_relaxed),  set.storeMin1.load(std::memory_order_relaxed),
                    set.storeMin5.load(std::memory_order_relaxed),  set.storeDay.load(std::memory_order_relaxed),
                    set.simulated.load(std::memory_order_relaxed)};
  }
};

struct PreparedPaths {
  std::string day;
  uint64_t root = 0;
  std::string tick, sec5, min1, min5, dayk;
  StoredBars stored;  // of the kinds stored now
};

// The path with its folders made, or empty after its refusal was logged.
std::string PathOrLogged(const std::string& dataDir, const char* dataType, const char* key, const char* day) {
  DataFilePath built = BuildDataFilePath(dataDir, dataType, key, day, true);
  if (!built.status.ok()) WriteLog(built.status.line().c_str());
  return std::move(built.path);
}

// Folders are created and stored bars read here, outside quoteStateLock.
PreparedPaths Prepare(const std::string& dataDir, const std::string& key, const std::string& day, uint64_t root,
                      const Switches& sw) {
  PreparedPaths p;
  p.day = day;
  p.root = root;
  p.tick = PathOrLogged(dataDir, "tick", key.c_str(), day.c_str());
  p.sec5 = PathOrLogged(dataDir, "sec5", key.c_str(), day.c_str());
  p.min1 = PathOrLogged(dataDir, "min1k", key.c_str(), day.c_str());
  p.min5 = PathOrLogged(dataDir, "min5k", key.c_str(), day.c_str());
  p.dayk = PathOrLogged(dataDir, "dayk", key.c_str(), day.c_str());
  static const std::string none;
  p.stored = ReadStoredBars(sw.sec5 ? p.sec5 : none, sw.min1 ? p.min1 : none, sw.min5 ? p.min5 : none,
                            sw.day ? p.dayk : none, day.c_str());
  return p;
}

bool Changed(const QuoteSnapshot& a, const QuoteSnapshot& b) {
  if (a.LastPrice != b.LastPrice || a.Volume != b.Volume || a.OpenInterest != b.OpenInterest ||
      a.SettlementPrice != b.SettlementPrice)
    return true;
  for (int i = 0; i < 5; ++i) {
    const QuoteLevel& x = a.Levels[i];
    const QuoteLevel& y = b.Levels[i];
    if (x.BidPrice != y.BidPrice || x.BidVolume != y.BidVolume || x.AskPrice != y.AskPrice ||
        x.AskVolume != y.AskVolume)
      return true;
  }
  return false;
}

struct Outcome {
  bool changed = false;
  bool tick = false, sec5 = false, minute = false;
  bool dayFailed = false;
};

// Events and hand-overs of the quotes processed since the last flush: raised
// in bursts, so a sleeping dispatcher or worker is woken once per burst
// rather than once per quote.
struct Pending {
  std::vector<QuoteSnapshot*> events;
  std::vector<StateIndex> tickKeys, sec5Keys, minuteKeys;
  bool Empty() const { return events.empty() && tickKeys.empty() && sec5Keys.empty() && minuteKeys.empty(); }
};

// The events go out after every run of quotes, with one hold of the event
// queue's lock: an event never waits for the quotes behind it in a batch.
void PostEvents(LiveEngine& e, Pending& p) {
  e.events.PostQuotes(p.events.data(), p.events.size());
  p.events.clear();
}

void Flush(LiveEngine& e, Pending& p) {
  PostEvents(e, p);
  if (!p.tickKeys.empty()) {
    TickHandOver& t = e.handOvers.ticks;
    bool added = false;
    {
      MutexLock lock(&t.mu);
      for (StateIndex i : p.tickKeys) added |= t.hints.keys.Push(i);
    }
    if (added) t.cv.Signal();
    p.tickKeys.clear();
  }
  if (!p.sec5Keys.empty()) {
    Sec5HandOver& q = e.handOvers.sec5;
    bool pushed = false;
    {
      MutexLock lock(&q.mu);
      for (StateIndex i : p.sec5Keys) pushed |= q.hints.Push(i);
    }
    if (pushed) q.cv.Signal();
    p.sec5Keys.clear();
  }
  if (!p.minuteKeys.empty()) {
    KlineHandOver& q = e.handOvers.klines;
    bool pushed = false;
    {
      MutexLock lock(&q.mu);
      for (StateIndex i : p.minuteKeys) pushed |= q.hints.Push(i);
    }
    if (pushed) q.cv.Signal();
    p.minuteKeys.clear();
  }
}

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the text scans read words low byte first");

// FieldLength(field, N - 1) eight bytes at a time, without a call: the
// queued record's texts are read at every quote.
template <size_t N>
size_t TextLength(const char (&field)[N]) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  size_t i = 0;
  for (; i + 8 <= N - 1; i += 8) {
    uint64_t w;
    std::memcpy(&w, field + i, 8);
    // The lowest flagged byte is the first zero byte.
    const uint64_t zeros = (w - kOnes) & ~w & kHighs;
    if (zeros != 0) return i + static_cast<unsigned>(__builtin_ctzll(zeros)) / 8;
  }
  for (; i < N - 1; ++i)
    if (field[i] == '\0') return i;
  return N - 1;
}

// IsEightDigits of the field as CopyField would copy it (its first eight
// bytes all digits), tested in one word.
bool DayIsEightDigits(const char (&day)[sizeof(QuoteSnapshot::TradingDay)]) {
  uint64_t w;
  std::memcpy(&w, day, 8);
  constexpr uint64_t kHighNibbles = 0xF0F0F0F0F0F0F0F0ull, kThrees = 0x3030303030303030ull;
  // Every byte 0x30..0x3F, and none of them past '9' (adding 6 carries a
  // low nibble above 9 into the high one; no byte carries into the next).
  return (w & kHighNibbles) == kThrees && ((w + 0x0606060606060606ull) & kHighNibbles) == kThrees;
}

// The consumer's own memory of each (exchange, instrument) it has seen: the
// index of its state, given when first seen (the key text is built and
// hashed then, never again). A quote then costs one hash of its id texts
// and, as most id texts fit in a slot, one cache line of the table, asked
// for a few quotes ahead. Quotes without an exchange are not remembered:
// their key depends on the instrument index, which may change.
class KeyCache {
 public:
  static constexpr size_t kPacked = 16;
  // The id texts of one quote as the cache compares them: instrument, a
  // zero byte and exchange in kPacked zero-filled bytes when they fit, and
  // their hash.
  struct Probe {
    uint64_t hash = 0;
    bool packed = false;
    char text[kPacked] = {};
    std::string_view instrument, exchange;  // the record's texts, as CopyField would copy them
  };
  // The probe of the id texts of rec, as Parse copies them.
  static void MakeProbe(const QuoteSnapshot& rec, Probe* p) {
    const std::string_view instrument(rec.InstrumentID, TextLength(rec.InstrumentID));
    const std::string_view exchange(rec.ExchangeID, TextLength(rec.ExchangeID));
    p->instrument = instrument;
    p->exchange = exchange;
    std::memset(p->text, 0, kPacked);
    p->packed = instrument.size() + 1 + exchange.size() <= kPacked;
    if (p->packed) {
      std::memcpy(p->text, instrument.data(), instrument.size());
      std::memcpy(p->text + instrument.size() + 1, exchange.data(), exchange.size());
      uint64_t a, b;
      std::memcpy(&a, p->text, 8);
      std::memcpy(&b, p->text + 8, 8);
      uint64_t h = a * 0x9E3779B97F4A7C15ull ^ ((b * 0xC2B2AE3D27D4EB4Full) >> 7 | (b * 0xC2B2AE3D27D4EB4Full) << 57);
      p->hash = h ^ (h >> 29) ^ (h >> 47);
    } else {
      p->hash = std::hash<std::string_view>()(instrument) * 31 + std::hash<std::string_view>()(exchange);
    }
  }
  // Asks for the cache line p's search starts at.
  void Prefetch(const Probe& p) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[p.hash & (slots_.size() - 1)]);
  }
  // The state index of the texts (p their probe), given (with the key
  // built) when new. False when the cache is full.
  bool Get(const Probe& p, std::string_view exchange, std::string_view instrument, QuoteStateTable& states,
           StateIndex* index) {
    if (slots_.empty() || count_ * 2 >= slots_.size()) Grow();
    const size_t mask = slots_.size() - 1;
    for (size_t i = p.hash & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.entry == kEmpty) {
        // A front that names ever new instruments: the caller finds the
        // index by the key itself until the next run resets the cache.
        if (count_ >= kMaxEntries) return false;
        const std::string key = MakeStateKey(std::string(exchange).c_str(), std::string(instrument).c_str());
        const StateIndex made = states.IndexOf(key);
        int32_t entry = kPackedEntry;
        if (!p.packed) {
          entry = static_cast<int32_t>(long_.size());
          long_.push_back(LongTexts{std::string(exchange), std::string(instrument)});
        }
        s.hash = p.hash;
        s.entry = entry;
        s.index = made;
        std::memcpy(s.text, p.text, kPacked);
        ++count_;
        *index = made;
        return true;
      }
      // A packed text is never all zero, an unpacked one always is.
      if (s.hash == p.hash && std::memcmp(s.text, p.text, kPacked) == 0 &&
          (p.packed || (long_[static_cast<size_t>(s.entry)].instrument == instrument &&
                        long_[static_cast<size_t>(s.entry)].exchange == exchange))) {
        *index = s.index;
        return true;
      }
    }
  }
  // Only between runs.
  void ResetWhenFull() {
    if (count_ < kMaxEntries) return;
    slots_.assign(slots_.size(), Slot{});
    long_.clear();
    count_ = 0;
  }

 private:
  static constexpr size_t kMaxEntries = size_t{1} << 20;
  static constexpr int32_t kEmpty = -2, kPackedEntry = -1;
  struct Slot {
    uint64_t hash = 0;
    int32_t entry = kEmpty;  // kEmpty, kPackedEntry, or the texts' place in long_
    StateIndex index = kNoState;
    char text[kPacked] = {};
  };
  struct LongTexts {
    std::string exchange, instrument;
  };
  void Grow() {
    std::vector<Slot> bigger(slots_.empty() ? 1024 : slots_.size() * 2);
    const size_t mask = bigger.size() - 1;
    for (const Slot& s : slots_) {
      if (s.entry == kEmpty) continue;
      size_t i = s.hash & mask;
      while (bigger[i].entry != kEmpty) i = (i + 1) & mask;
      bigger[i] = s;
    }
    slots_.swap(bigger);
  }
  std::vector<Slot> slots_;
  std::vector<LongTexts> long_;  // texts too long to pack
  size_t count_ = 0;
};

// One queued quote, with what is worked out before quoteStateLock is
// taken and what its state work found.
struct Item {
  const QueuedQuote* q = nullptr;
  StateIndex index = kNoState;
  // The record's own texts, read in place: the instrument as CopyField
  // would copy it, the day's eight digits when dayValid.
  std::string_view instrument;
  const char* day = nullptr;
  bool dayValid = false;
  uint64_t root = 0;
  QuoteState* found = nullptr;  // looked up under the current hold; null: look again
  Outcome out;
  const char* error = nullptr;  // an exception's text, logged after the lock
  std::string errorText;
};

// Everything before the lock; false when the quote is not for a state (no
// instrument, or not cached). probe: KeyCache's probe of q; dayValid: its
// day is eight digits.
bool Parse(LiveEngine& e, const QueuedQuote& q, const KeyCache::Probe& probe, bool dayValid, Item* it,
           KeyCache& cache) {
  const QuoteSnapshot& rec = q.record;
  it->q = &q;
  it->out = Outcome{};
  it->error = nullptr;
  if (probe.instrument.empty()) return false;
  it->instrument = probe.instrument;
  it->day = rec.TradingDay;
  it->dayValid = dayValid;
  // The texts are copied (bounded, terminated) only off the common path.
  if (!e.settings.cacheAll.load(std::memory_order_relaxed)) {
    char instrument[sizeof rec.InstrumentID];
    CopyField(instrument, rec.InstrumentID);
    if (!e.session.InCacheList(instrument)) return false;
  }
  if (probe.exchange.empty() || !cache.Get(probe, probe.exchange, probe.instrument, e.states, &it->index))
    it->index =
        e.states.IndexOf(MakeStateKey(std::string(probe.exchange).c_str(), std::string(probe.instrument).c_str()));
  if (it->index == kNoState) {
    // The table is full: a new instrument's quotes are counted, and named
    // once per episode.
    e.tableFullQuotes.fetch_add(1, std::memory_order_relaxed);
    if (e.tableFullEpisode.Refused(SteadyMsNow())) WriteLogf(kStateTableFullFormat, e.states.Capacity());
    return false;
  }
  if (e.tableFullEpisode.open()) {
    uint64_t ignored = 0;
    if (e.tableFullEpisode.Served(SteadyMsNow(), &ignored))
      WriteLogf(kStateTableFullEndFormat, static_cast<unsigned long long>(ignored));
  }
  it->root = e.states.RootGeneration();
  return true;
}

enum class Step { kDone, kNeedPaths, kNeedRoom };

// Quotes applied per exclusive hold: enough to make the lock's cost small
// per quote, few enough to keep every hold to tens of microseconds.
constexpr size_t kPerHold = 64;

struct Stocks {
  BufferStock<TickRecord> ticks{32, kPerHold};
  // Three kinds of closed bars per quote.
  BufferStock<KlineBar> bars{2, 3 * kPerHold};
  uint64_t counted = 0;  // of ticks.allocated(), added to freshTickBuffers

  // Between holds: the stocks full again, tick buffers reused from the
  // written ones the tick writer gave back before any is allocated.
  void Refill(LiveEngine& e) {
    ticks.Refill(&e.tickSpares);
    bars.Refill();
    e.tickSpares.Trim(TickSpareRoom(e));
    if (ticks.allocated() != counted) {
      e.freshTickBuffers.fetch_add(ticks.allocated() - counted, std::memory_order_relaxed);
      counted = ticks.allocated();
    }
  }
  // Between holds: room for roomFor ticks in *room, reused when a spare
  // buffer is large enough; the buffer *room held is kept as a spare.
  void MakeRoom(LiveEngine& e, std::vector<TickRecord>* room, size_t roomFor) {
    e.tickSpares.Keep(std::move(*room), TickBufferRoom(e), TickSpareRoom(e));
    *room = e.tickSpares.Take(roomFor, roomFor * 4);
    if (room->capacity() != 0) return;
    room->resize(roomFor);  // touched here, not under the lock
    room->clear();
    e.freshTickBuffers.fetch_add(1, std::memory_order_relaxed);
  }
};

// The state work of one quote, under quoteStateLock held exclusively. Returns
// kNeedPaths with *targetDay set when the state needs paths that prep does
// not hold, and kNeedRoom with *roomFor set when its full tick buffer must
// grow (both are made outside the lock, then the quote is applied again);
// the state is unchanged then.
Step Apply(LiveEngine& e, Item& in, const Switches& sw, PreparedPaths& prep, bool* prepared, StateIndex prepIndex,
           std::string* targetDayOut, std::vector<TickRecord>* room, size_t* roomFor, Stocks& stocks)
    REQUIRES(e.states.lock) {
  const QueuedQuote& q = *in.q;
  const QuoteSnapshot& rec = q.record;
  Outcome& out = in.out;
  // Else perhaps made by an earlier quote of this hold.
  QuoteState* st = in.found ? in.found : e.states.Find(in.index);
  const bool live = st && st->initialised;
  const std::string_view day = in.dayValid ? std::string_view(in.day, 8) : std::string_view();
  if (live && in.dayValid && !st->tradingDay.empty() && day < st->tradingDay) {
    // Older than the state's day: never written into the newer day's files.
    e.staleQuotes.fetch_add(1, std::memory_order_relaxed);
    return Step::kDone;
  }
  const std::string_view targetDay = in.dayValid ? day
                                     : live      ? std::string_view(st->tradingDay)
                                                 : std::string_view();
  const bool newDay = live && in.dayValid && targetDay != st->tradingDay;
  const bool needInit = !live || newDay || st->rootGeneration != in.root;
  if (needInit) {
    std::string want = (in.dayValid || live) ? std::string(targetDay) : e.tradingDay.Text();
    if (!*prepared || prepIndex != in.index || prep.day != want || prep.root != in.root) {
      *targetDayOut = std::move(want);
      return Step::kNeedPaths;
    }
  }
  // Its place was made with its index: nothing is allocated or moved here.
  if (!st) st = &e.states.Make(in.index);

  if (!needInit && sw.ticks && !st->tickPath.empty()) {
    std::vector<TickRecord>& buf = st->tickBuffer;
    if (buf.size() == buf.capacity() && !stocks.ticks.Grow(buf)) {
      // Larger than the stock holds (or the stock is out): grown between
      // holds.
      if (room->capacity() <= buf.size()) {
        *roomFor = std::max<size_t>(buf.size() * 2, 32);
        return Step::kNeedRoom;
      }
      // Pages already touched: the copy is all that happens here.
      room->assign(buf.begin(), buf.end());
      buf.swap(*room);
    }
  }

  if (!needInit && !q.afterClose && rec.Volume != st->snapshot.Volume) {
    // Room for the bar each period may close with this quote. A stock that
    // is out leaves the growth to push_back (an allocation under the lock,
    // rare: the stock holds a hold's worth).
    if (sw.sec5) stocks.bars.Grow(st->closedSec5Bars);
    if (sw.min1) stocks.bars.Grow(st->closedMin1Bars);
    if (sw.min5) stocks.bars.Grow(st->closedMin5Bars);
  }

  int64_t delta = 0;
  if (st->initialised) {
    delta = static_cast<int64_t>(rec.Volume) - static_cast<int64_t>(st->snapshot.Volume);
    out.changed = Changed(rec, st->snapshot);
  } else {
    out.changed = true;
  }
  if (out.changed) st->cacheDirty = true;
  std::memcpy(&st->snapshot, &rec, sizeof rec);

  if (needInit) {
    if (st->initialised) {
      // Everything of the old day (or data root) goes to the writers with
      // its old paths before the state moves on; queued under the lock, so
      // a writer that sees the new generation finds the old data queued.
      HandOverRetired(e.handOvers, TakeUnwritten(e.states.KeyOf(in.index), *st));
    }
    st->instrumentId.assign(in.instrument.data(), in.instrument.size());
    // The prepared texts are moved in (no allocation under the lock); prep
    // is used up.
    *prepared = false;
    st->tradingDay.swap(prep.day);
    st->tickPath.swap(prep.tick);
    st->sec5Path.swap(prep.sec5);
    st->min1Path.swap(prep.min1);
    st->min5Path.swap(prep.min5);
    st->dayPath.swap(prep.dayk);
    st->tickFileCount = 0;
    st->sec5FileCount = 0;
    st->lastTickFlush = NowEpochMs();
    st->tickBuffer.clear();
    st->closedSec5Bars.clear();
    st->closedMin1Bars.clear();
    st->closedMin5Bars.clear();
    st->sec5Bar = KlineBar{};
    st->min1Bar = KlineBar{};
    st->min5Bar = KlineBar{};
    st->dayBar = KlineBar{};
    // A restart within a stored period continues the stored bars.
    st->stored = prep.stored;
    st->continueBars = (prep.stored.sec5.timestamp ? kContinueSec5 : 0) |
                       (prep.stored.min1.timestamp ? kContinueMin1 : 0) |
                       (prep.stored.min5.timestamp ? kContinueMin5 : 0) |
                       (prep.stored.day.timestamp ? kContinueDay : 0);
    if (prep.stored.day.timestamp) st->dayBar = prep.stored.day;  // its tick count goes on
    st->initialised = true;
    st->generation += 1;
    st->rootGeneration = in.root;
  }

  const TickRecord tick = MakeTickRecord(rec, delta, sw.simulated);
  if (sw.ticks && !st->tickPath.empty() && (delta != 0 || sw.fullMode)) {
    stocks.ticks.Grow(st->tickBuffer);  // a state's first tick; else room was made above
    st->tickBuffer.push_back(tick);
    out.tick = true;
  }
  if (delta != 0) {
    if (sw.day) {
      if (!SnapshotToDayBar(rec, &st->dayBar))
        out.dayFailed = true;
      else if (st->continueBars & kContinueDay)
        ContinueStoredDayBar(st->stored.day, &st->dayBar);
    }
    if (!q.afterClose && tick.timestamp > 0) {
      KlineBar closed{};
      // Only the first bar this run opens can be a stored period.
      auto opened = [st](uint8_t bit, const KlineBar& stored, KlineBar* bar) {
        if (!(st->continueBars & bit)) return;
        st->continueBars = static_cast<uint8_t>(st->continueBars & ~bit);
        ContinueStoredBar(stored, bar);
      };
      if (sw.sec5) {
        if (UpdateBar(5, tick, st->previousTick, &st->sec5Bar, &closed))
          opened(kContinueSec5, st->stored.sec5, &st->sec5Bar);
        if (closed.timestamp != 0) {
          st->closedSec5Bars.push_back(closed);
          out.sec5 = true;
        }
      }
      if (sw.min1) {
        closed = KlineBar{};
        if (UpdateBar(60, tick, st->previousTick, &st->min1Bar, &closed)) {
          out.minute = true;
          opened(kContinueMin1, st->stored.min1, &st->min1Bar);
        }
        if (closed.timestamp != 0) st->closedMin1Bars.push_back(closed);
      }
      if (sw.min5) {
        closed = KlineBar{};
        if (UpdateBar(300, tick, st->previousTick, &st->min5Bar, &closed)) {
          out.minute = true;
          opened(kContinueMin5, st->stored.min5, &st->min5Bar);
        }
        if (closed.timestamp != 0) st->closedMin5Bars.push_back(closed);
      }
    }
    if (tick.timestamp > 0) st->previousTick = tick;
  }
  return Step::kDone;
}

// What follows the state work of one quote, outside the lock: its log
// lines, its event and its hand-over keys.
void Finish(LiveEngine& e, Item& in, Pending& pending) {
  if (in.error) {
    if (in.error[0] != '\0')
      WriteLogf("QVAPI错误：行情消费处理异常：%s", in.error);
    else
      WriteLogf("QVAPI错误：行情消费处理未知异常");
    return;
  }
  const Outcome& out = in.out;
  if (out.dayFailed) WriteDayBarFailureLog();
  if (out.changed) {
    QuoteSnapshot* block = e.events.pool().AllocCopy(in.q->record);
    if (!block) {
      // A slow host costs only its own events; the data is stored. One line
      // opens the episode, one at its end counts what it cost.
      e.eventsDropped.fetch_add(1, std::memory_order_relaxed);
      if (e.poolEpisode.Refused(SteadyMsNow())) WriteLogf(kQuotePoolFullFormat, kQuotePoolBlocks);
    } else {
      uint64_t dropped = 0;
      if (e.poolEpisode.open() && e.poolEpisode.Served(SteadyMsNow(), &dropped))
        WriteLogf(kPoolOverloadEndFormat, static_cast<unsigned long long>(dropped));
      pending.events.push_back(block);
    }
  }
  // Only a tick thread that writes at once needs the index; with a flush
  // interval it finds due states by its own scan.
  if (out.tick && e.timings.tickFlushMs <= 0) pending.tickKeys.push_back(in.index);
  if (out.sec5) pending.sec5Keys.push_back(in.index);
  if (out.minute && (pending.minuteKeys.empty() || pending.minuteKeys.back() != in.index))
    pending.minuteKeys.push_back(in.index);
}

void Fail(Item& in, const char* what) {
  in.errorText = what ? what : "";
  in.error = in.errorText.c_str();
}

// Hand-overs go out in bursts of this many quotes (events after every run),
// so a sleeping writer is woken once per burst and none waits long behind a
// large backlog.
constexpr size_t kFlushEvery = 256;

// The consumer's working set, kept across batches so a steady stream
// allocates nothing.
struct Work {
  std::vector<Item> items;
  PreparedPaths prep;
  StateIndex prepIndex = kNoState;
  bool prepared = false;
  std::string needDay;
  std::vector<TickRecord> room;  // a grown tick buffer, or the old one to free
  size_t roomFor = 0;
  char seenDay[sizeof(QuoteSnapshot::TradingDay)] = {};  // last day given to the trading day's Advance
  KeyCache keys;
  Stocks stocks;
};

// Under the exclusive hold: finds the state of an item and asks for its
// cache lines, a few quotes before its turn, so the misses of consecutive
// quotes (each usually for another instrument) overlap rather than follow
// one another. States are not erased while the hold lasts; a state created
// in it is found again at its turn.
void FindAndPrefetch(QuoteStateTable& states, Item& in) REQUIRES_SHARED(states.lock) {
  in.found = states.Find(in.index);
  if (!in.found) return;
  // The hot fields lead the state; they are written, and a storage thread
  // may have read them since: asked for owned.
  const char* p = reinterpret_cast<const char*>(in.found);
  const char* end = reinterpret_cast<const char*>(&in.found->closedMin5Bars + 1);
  for (; p < end; p += 64) PrefetchForWrite(p);
}

// Quotes between finding a state and working on it.
constexpr size_t kFindAhead = 6;

// Quotes between asking for a state's next tick slot and writing it.
constexpr size_t kTickPrefetchAhead = 3;

void PrefetchTickSlot(const QuoteState* st) {
  if (!st) return;
  const std::vector<TickRecord>& buf = st->tickBuffer;
  if (buf.size() == buf.capacity()) return;
  const char* p = reinterpret_cast<const char*>(buf.data() + buf.size());
  __builtin_prefetch(p, 1);
  __builtin_prefetch(p + 64, 1);
  __builtin_prefetch(p + sizeof(TickRecord) - 1, 1);
}

// Longest spin for quoteStateLock before the consumer sleeps on it.
constexpr int kLockSpinUs = 50;

// Storage threads hold the lock for microseconds at a time, while a sleep
// on it and the wake-up cost the consumer tens of microseconds (far more on
// a busy machine): it tries a while before it queues, and the storage
// threads' next shared holds wait for it meanwhile.
void LockSpinning(StateLock* lock) ACQUIRE(lock) { lock->LockSpinning(kLockSpinUs); }

// Longest an exclusive hold goes on applying quotes, checked every few
// quotes: on a slow moment (a loaded machine, memory shared with busy
// neighbours) a hold ends early rather than keep the storage threads and
// the queries out for hundreds of microseconds.
constexpr auto kHoldBudget = std::chrono::microseconds(40);
constexpr size_t kHoldCheckEvery = 8;

// Applies items[0..n) in order, many per exclusive hold; paths of new
// states are made between holds.
void ApplyRun(LiveEngine& e, Work& w, size_t n, Pending& pending) {
  const Switches sw = Switches::Now(e.settings);
  size_t done = 0;
  while (done < n) {
    const size_t from = done;
    Step need = Step::kDone;
    {
      LockSpinning(&e.states.lock);
      StateWriteLock lock(&e.states.lock, std::adopt_lock);
      size_t next = done;  // the next item to find
      for (; next < n && next < done + kFindAhead; ++next) FindAndPrefetch(e.states, w.items[next]);
      const auto holdEnd = std::chrono::steady_clock::now() + kHoldBudget;
      for (; done < n; ++done) {
        if (done != from && (done - from) % kHoldCheckEvery == 0 && std::chrono::steady_clock::now() >= holdEnd)
          break;  // the rest in the next hold (found again there)
        if (next < n) FindAndPrefetch(e.states, w.items[next++]);
        Item& in = w.items[done];
        if (done + kTickPrefetchAhead < n) PrefetchTickSlot(w.items[done + kTickPrefetchAhead].found);
        // One bad quote must not end the thread (nor hold the lock).
        try {
          need = Apply(e, in, sw, w.prep, &w.prepared, w.prepIndex, &w.needDay, &w.room, &w.roomFor, w.stocks);
          if (need != Step::kDone) break;
        } catch (const std::exception& ex) {
          Fail(in, ex.what());
        } catch (...) {
          Fail(in, nullptr);
        }
      }
    }
    size_t ticks = 0;
    for (size_t k = from; k < done; ++k) {
      ticks += w.items[k].out.tick ? 1 : 0;
      Finish(e, w.items[k], pending);
    }
    PostEvents(e, pending);  // before the refills, which may allocate
    w.stocks.Refill(e);
    if (ticks != 0) {
      const uint64_t now =
          e.bufferedTickBytes.fetch_add(ticks * sizeof(TickRecord), std::memory_order_acq_rel) +
          ticks * sizeof(TickRecord);
      if (now > e.peakTickBytes.load(std::memory_order_relaxed)) e.peakTickBytes.store(now, std::memory_order_relaxed);
    }
    if (need == Step::kNeedRoom) {
      try {
        // A spare, or allocated and touched here; a buffer given up under
        // the lock becomes a spare.
        w.stocks.MakeRoom(e, &w.room, w.roomFor);
      } catch (const std::exception& ex) {
        Fail(w.items[done], ex.what());
        Finish(e, w.items[done], pending);
        ++done;
      }
    } else if (need == Step::kNeedPaths) {
      Item& in = w.items[done];
      try {
        w.prepared = false;
        w.prep = Prepare(e.dataRoot.Path(), e.states.KeyOf(in.index), w.needDay, in.root, sw);  // folders and files: outside the lock
        w.prepIndex = in.index;
        w.prepared = true;
      } catch (const std::exception& ex) {
        Fail(in, ex.what());
        Finish(e, in, pending);
        ++done;
      } catch (...) {
        Fail(in, nullptr);
        Finish(e, in, pending);
        ++done;
      }
    }
  }
}

// Queued quotes between asking for one and parsing it.
constexpr size_t kQuoteAhead = 8;
// Queued quotes between asking for their KeyCache line and parsing them
// (their own lines were asked for before).
constexpr size_t kKeyAhead = 4;

// Asks the tick writer to write every buffered tick now, whatever its age.
void RequestEarlyFlush(LiveEngine& e) {
  TickHandOver& t = e.handOvers.ticks;
  {
    MutexLock lock(&t.mu);
    if (t.hints.urgent) return;
    t.hints.urgent = true;
  }
  t.cv.SignalAll();
}

// Before up to n more ticks are buffered: from half the bound the writer is
// asked to flush early; at the bound the consumer waits for it (quotes then
// collect in the bounded queue, whose callback refuses the excess). The stop
// ends the wait: a writer stuck that long has its final pass to come.
void WaitForTickRoom(LiveEngine& e, size_t n) {
  const uint64_t limit = e.tickBufferLimit.load(std::memory_order_relaxed);
  const uint64_t need = n * sizeof(TickRecord);
  auto fits = [&] { return e.bufferedTickBytes.load(std::memory_order_acquire) + need <= limit; };
  if (e.bufferedTickBytes.load(std::memory_order_acquire) + need <= limit / 2) return;
  RequestEarlyFlush(e);
  if (fits()) return;
  const auto since = std::chrono::steady_clock::now();
  MutexLock lock(&e.roomMu);
  while (!fits() && e.consumerRunning.load()) {
    // Asked again now and then: a write that failed leaves its ticks
    // buffered for the writer's next try.
    if (!e.roomCv.WaitFor(&e.roomMu, std::chrono::milliseconds(200), [&] { return fits() || !e.consumerRunning.load(); })) {
      lock.Unlock();
      RequestEarlyFlush(e);
      lock.Lock();
    }
  }
  e.tickRoomWaitNs.fetch_add(
      static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - since).count()),
      std::memory_order_relaxed);
}

// Processes a batch taken off the queue, in push order.
void ProcessBatch(LiveEngine& e, QuoteBatch& batch, Work& w, Pending& pending) {
  size_t i = 0, sinceFlush = 0;
  KeyCache::Probe probes[kKeyAhead + 1];  // of quote j at j % (kKeyAhead + 1)
  size_t probed = 0;                       // quotes whose probe is made
  // A run never buffers more ticks than the whole bound allows.
  const size_t perRun = std::clamp<size_t>(e.tickBufferLimit.load(std::memory_order_relaxed) / sizeof(TickRecord),
                                           1, kPerHold);
  while (i < batch.size()) {
    if (w.items.size() < perRun) w.items.resize(perRun);
    w.keys.ResetWhenFull();
    size_t n = 0, used = 0;
    for (; i < batch.size() && n < perRun; ++i, ++used) {
      const QueuedQuote& q = batch[i];
      // The queue was written on the pushing thread's core: ask for the
      // quotes a little ahead so their transfer overlaps this work.
      if (i + kQuoteAhead < batch.size()) {
        const char* p = reinterpret_cast<const char*>(&batch[i + kQuoteAhead]);
        for (size_t off = 0; off < sizeof(QueuedQuote); off += 64) __builtin_prefetch(p + off, 0);
      }
      // The day as CopyField would copy it: its eight digits and a zero.
      const bool dayValid = DayIsEightDigits(q.record.TradingDay);
      if (dayValid && std::memcmp(q.record.TradingDay, w.seenDay, 8) != 0) {
        // A new trading day is made current (with its folders) before any
        // later quote is worked on, as if the quotes went one at a time.
        if (n > 0) break;
        char day[sizeof q.record.TradingDay] = {};
        std::memcpy(day, q.record.TradingDay, 8);
        std::memcpy(w.seenDay, day, sizeof day);
        try {
          if (e.tradingDay.Advance(day)) {
            const std::string dataDir = e.dataRoot.Path();
            PathOrLogged(dataDir, "tick", "", day);
            PathOrLogged(dataDir, "sec5", "", day);
          }
        } catch (const std::exception& ex) {
          WriteLogf("QVAPI错误：行情消费处理异常：%s", ex.what());
        }
      }
      for (; probed < batch.size() && probed <= i + kKeyAhead; ++probed) {
        KeyCache::Probe& p = probes[probed % (kKeyAhead + 1)];
        KeyCache::MakeProbe(batch[probed].record, &p);
        w.keys.Prefetch(p);
      }
      try {
        if (Parse(e, q, probes[i % (kKeyAhead + 1)], dayValid, &w.items[n], w.keys)) ++n;
      } catch (const std::exception& ex) {
        WriteLogf("QVAPI错误：行情消费处理异常：%s", ex.what());
      } catch (...) {
        WriteLogf("QVAPI错误：行情消费处理未知异常");
      }
    }
    if (n != 0 && e.settings.storeTicks.load(std::memory_order_relaxed)) WaitForTickRoom(e, n);
    ApplyRun(e, w, n, pending);
    if (w.room.size() != 0) e.tickSpares.Keep(std::move(w.room), TickBufferRoom(e), TickSpareRoom(e));  // the buffer a state outgrew
    e.processedQuotes.fetch_add(used, std::memory_order_relaxed);
    e.queue.Release(&batch, i);  // chunks worked through go back for reuse
    sinceFlush += used;
    if (sinceFlush >= kFlushEvery) {
      Flush(e, pending);
      sinceFlush = 0;
    }
  }
  Flush(e, pending);
}

}  // namespace

namespace {
// Longest spin for the next quote before the consumer sleeps.
constexpr int kSpinBeforeSleepUs = 200;
}  // namespace

int ConsumerThread(LiveEngine* engine) {
  if (!engine) return 0;
  LiveEngine& e = *engine;
  QuoteBatch batch;
  Pending pending;
  Work work;
  for (;;) {
    // A short spin before sleeping: under a steady stream the next quote is
    // usually microseconds away, and a wake-up costs the pushing thread a
    // system call and this one a trip through the scheduler (milliseconds on
    // a busy machine). Bounded by time, not by pause count, which varies
    // tenfold between processors.
    if (!e.queue.MayHaveQuotes()) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kSpinBeforeSleepUs);
      for (int spin = 1; !e.queue.MayHaveQuotes(); ++spin) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#else
        std::this_thread::yield();
#endif
        if (spin % 64 == 0 && std::chrono::steady_clock::now() >= until) break;
      }
    }
    if (!e.queue.Take(&batch, e.consumerRunning)) return 0;
    try {
      ProcessBatch(e, batch, work, pending);
    } catch (const std::exception& ex) {
      WriteLogf("QVAPI错误：行情消费处理异常：%s", ex.what());
    } catch (...) {
      WriteLogf("QVAPI错误：行情消费处理未知异常");
    }
    e.queue.Release(&batch, batch.size());
  }
}

}  // namespace ostrevin
