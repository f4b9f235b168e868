// The quote consumer: all per-instrument work of a pushed quote, one quote
// at a time, in push order.
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <thread>

#include "OstrevinService/engine/core/market_rules.h"
#include "OstrevinService/engine/core/quote_pool.h"
#include "OstrevinService/engine/live/file_writers.h"
#include "OstrevinService/engine/live/handover.h"
#include "OstrevinService/engine/live/live_engine.h"
#include "OstrevinService/engine/live/md_session.h"
#include "OstrevinService/engine/live/quote_state.h"
#include "OstrevinService/service/core/host_events.h"
#include "OstrevinService/service/core/settings.h"
#include "common/cst_clock.h"
#include "common/text.h"

namespace ostrevin {

namespace {

struct PreparedPaths {
  std::string day;
  uint64_t root = 0;
  std::string tick, sec5, min1, min5, dayk;
};

// Folders are created here, outside quoteStateLock.
PreparedPaths Prepare(const std::string& key, const std::string& day, uint64_t root) {
  PreparedPaths p;
  p.day = day;
  p.root = root;
  if (!LivePath("tick", key, day, true, &p.tick)) p.tick.clear();
  if (!LivePath("sec5", key, day, true, &p.sec5)) p.sec5.clear();
  if (!LivePath("min1k", key, day, true, &p.min1)) p.min1.clear();
  if (!LivePath("min5k", key, day, true, &p.min5)) p.min5.clear();
  if (!LivePath("dayk", key, day, true, &p.dayk)) p.dayk.clear();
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

LogRateLimiter& PoolWarnLimiter() {
  static LogRateLimiter* l = new LogRateLimiter(1000);
  return *l;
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
  std::vector<std::string> tickKeys, sec5Keys, minuteKeys;
  bool Empty() const { return events.empty() && tickKeys.empty() && sec5Keys.empty() && minuteKeys.empty(); }
};

void Flush(Pending& p) {
  for (QuoteSnapshot* block : p.events)
    PostHostEvent(EventQuote, reinterpret_cast<intptr_t>(block), reinterpret_cast<intptr_t>(block), true);
  p.events.clear();
  if (!p.tickKeys.empty()) {
    TickFlushSetT& s = TickFlushSet();
    bool added = false;
    {
      std::lock_guard<std::mutex> lock(s.mu);
      for (std::string& k : p.tickKeys) added |= s.keys.insert(std::move(k)).second;
    }
    if (added) s.cv.notify_one();
    p.tickKeys.clear();
  }
  if (!p.sec5Keys.empty()) {
    Sec5QueueT& q = Sec5Queue();
    {
      std::lock_guard<std::mutex> lock(q.mu);
      for (std::string& k : p.sec5Keys) q.keys.push_back(std::move(k));
    }
    q.cv.notify_one();
    p.sec5Keys.clear();
  }
  if (!p.minuteKeys.empty()) {
    KlineQueueT& q = KlineQueue();
    bool pushed = false;
    {
      std::lock_guard<std::mutex> lock(q.mu);
      for (std::string& k : p.minuteKeys) {
        if (q.keys.empty() || q.keys.back() != k) {
          q.keys.push_back(std::move(k));
          pushed = true;
        }
      }
    }
    if (pushed) q.cv.notify_one();
    p.minuteKeys.clear();
  }
}

// The state work of one quote; file work, events and hand-overs after the
// lock is released.
void ProcessQuote(LiveEngine& e, const QueuedQuote& q, Pending& pending) {
  const QuoteSnapshot& rec = q.record;
  char instrument[sizeof rec.InstrumentID];
  CopyField(instrument, rec.InstrumentID);
  if (instrument[0] == '\0') return;
  char exchange[sizeof rec.ExchangeID];
  CopyField(exchange, rec.ExchangeID);
  char day[sizeof rec.TradingDay];
  CopyField(day, rec.TradingDay);
  const bool dayValid = IsEightDigits(day);

  if (dayValid && AdvanceCurrentTradingDay(day)) {
    std::string folder;
    LivePath("tick", std::string(), day, true, &folder);
    LivePath("sec5", std::string(), day, true, &folder);
  }

  Settings& set = EngineSettings();
  if (!set.cacheAll.load(std::memory_order_relaxed) && !InCacheList(instrument)) return;

  const std::string key = MakeStateKey(exchange, instrument);
  const uint64_t root = DataRootGeneration();
  const bool storeTicks = set.storeTicks.load(std::memory_order_relaxed);
  const bool fullMode = set.tickFullMode.load(std::memory_order_relaxed);
  const bool storeSec5 = set.storeSec5.load(std::memory_order_relaxed);
  const bool storeMin1 = set.storeMin1.load(std::memory_order_relaxed);
  const bool storeMin5 = set.storeMin5.load(std::memory_order_relaxed);
  const bool storeDay = set.storeDay.load(std::memory_order_relaxed);

  PreparedPaths prep;
  bool prepared = false;
  Outcome out;
  QuoteStateMap& map = quoteStates();
  for (;;) {
    std::unique_lock<StateLock> lock(quoteStateLock());
    auto it = map.find(key);
    QuoteState* st = it == map.end() ? nullptr : &it->second;
    const bool live = st && st->initialised;
    if (live && dayValid && !st->tradingDay.empty() && std::string_view(day) < st->tradingDay) {
      // Older than the state's day: never written into the newer day's files.
      lock.unlock();
      e.staleQuotes.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    const std::string targetDay = dayValid ? std::string(day) : live ? st->tradingDay : CurrentTradingDay();
    const bool newDay = live && dayValid && targetDay != st->tradingDay;
    const bool needInit = !live || newDay || st->rootGeneration != root;
    if (needInit && (!prepared || prep.day != targetDay || prep.root != root)) {
      lock.unlock();
      prep = Prepare(key, targetDay, root);
      prepared = true;
      continue;
    }
    if (!st) st = &map.try_emplace(key).first->second;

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
        HandOverRetired(TakeUnwritten(key, *st));
      }
      st->instrumentId = instrument;
      st->tradingDay = targetDay;
      st->tickPath = prep.tick;
      st->sec5Path = prep.sec5;
      st->min1Path = prep.min1;
      st->min5Path = prep.min5;
      st->dayPath = prep.dayk;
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
      st->initialised = true;
      st->generation += 1;
      st->rootGeneration = root;
    }

    const TickRecord tick = LiveMakeTick(rec, delta);
    if (storeTicks && !st->tickPath.empty() && (delta != 0 || fullMode)) {
      st->tickBuffer.push_back(tick);
      out.tick = true;
    }
    if (delta != 0) {
      if (storeDay && !LiveDayBar(rec, &st->dayBar)) out.dayFailed = true;
      if (!q.afterClose && tick.timestamp > 0) {
        KlineBar closed{};
        if (storeSec5) {
          LiveUpdateBar(5, tick, st->previousTick, &st->sec5Bar, &closed);
          if (closed.timestamp != 0) {
            st->closedSec5Bars.push_back(closed);
            out.sec5 = true;
          }
        }
        if (storeMin1) {
          closed = KlineBar{};
          if (LiveUpdateBar(60, tick, st->previousTick, &st->min1Bar, &closed)) out.minute = true;
          if (closed.timestamp != 0) st->closedMin1Bars.push_back(closed);
        }
        if (storeMin5) {
          closed = KlineBar{};
          if (LiveUpdateBar(300, tick, st->previousTick, &st->min5Bar, &closed)) out.minute = true;
          if (closed.timestamp != 0) st->closedMin5Bars.push_back(closed);
        }
      }
      if (tick.timestamp > 0) st->previousTick = tick;
    }
    break;
  }

  if (out.dayFailed) LiveDayBarFailureLog();
  if (out.changed) {
    QuoteSnapshot* block = QuotePoolAlloc();
    if (!block) {
      // A slow host costs only its own events; the data is stored.
      e.eventsDropped.fetch_add(1, std::memory_order_relaxed);
      uint64_t held = 0;
      if (PoolWarnLimiter().Allow(&held)) WriteLogf(kQuotePoolFullFormat, kQuotePoolBlocks);
    } else {
      std::memcpy(block, &rec, sizeof rec);
      pending.events.push_back(block);
    }
  }
  // Only a tick thread that writes at once needs the key; with a flush
  // interval it finds due states by its own scan.
  if (out.tick && e.timings.tickFlushMs <= 0) pending.tickKeys.push_back(key);
  if (out.sec5) pending.sec5Keys.push_back(key);
  if (out.minute && (pending.minuteKeys.empty() || pending.minuteKeys.back() != key))
    pending.minuteKeys.push_back(key);
}

}  // namespace

int QuoteConsumerThread(LiveEngine* engine) {
  if (!engine) return 0;
  LiveEngine& e = *engine;
  std::vector<QueuedQuote> batch;
  Pending pending;
  // Bursts stay short, so no event waits long behind a large backlog.
  constexpr size_t kFlushEvery = 256;
  for (;;) {
    // A short spin before sleeping: under a steady stream the next quote is
    // usually a few microseconds away.
    for (int spin = 0; spin < 1000 && !e.queueHint.load(std::memory_order_acquire); ++spin) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#else
      std::this_thread::yield();
#endif
    }
    {
      std::unique_lock<std::mutex> lock(e.queueMu);
      e.inHand = 0;
      if (e.queue.empty()) e.drainedCv.notify_all();
      e.queueCv.wait(lock, [&] { return !e.queue.empty() || !e.consumerRunning.load(); });
      if (!e.consumerRunning.load()) return 0;
      batch.swap(e.queue);
      e.queueHint.store(false, std::memory_order_relaxed);
      e.inHand = batch.size();
    }
    size_t sinceFlush = 0;
    for (const QueuedQuote& q : batch) {
      // One bad quote must not end the thread.
      try {
        ProcessQuote(e, q, pending);
      } catch (const std::exception& ex) {
        WriteLogf("QVAPI错误：行情消费处理异常：%s", ex.what());
      } catch (...) {
        WriteLogf("QVAPI错误：行情消费处理未知异常");
      }
      if (++sinceFlush == kFlushEvery) {
        Flush(pending);
        sinceFlush = 0;
      }
      e.processedQuotes.fetch_add(1, std::memory_order_relaxed);
    }
    Flush(pending);
    batch.clear();
  }
}

}  // namespace ostrevin
