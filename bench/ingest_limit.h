// The single-thread limit of quote ingest, written plainly: for each quote,
// find the instrument's slot by hashing its id, copy the 470-byte record into
// it, append the 110-byte tick and move the 5-second, 1-minute, 5-minute and
// day bars. No locks, no events, no files: what one core can do at best, the
// yardstick the live pipeline is measured against (ingest_limit_bench alone,
// live_bench beside its own rate in the same run).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ostrevin/records.h"

namespace ingest_limit {


// Ticks a slot holds before they count as written (the buffer is reused).
constexpr size_t kTicksPerSlot = 4096;

struct Slot {
  char id[sizeof(QuoteSnapshot::InstrumentID)];
  bool used;
  QuoteSnapshot snapshot;
  TickRecord* ticks;
  size_t tickCount;
  int64_t previousTickTime;
  KlineBar sec5, min1, min5, day;
  uint64_t closedBars;
};

inline uint64_t Hash(const char* s) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (; *s; ++s) h = (h ^ static_cast<unsigned char>(*s)) * 1099511628211ull;
  return h;
}

// Days since 1970-01-01 of a civil date.
inline int64_t DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<int64_t>(era) * 146097 + doe - 719468;
}

inline int Digits(const char* p, int n) {
  int v = 0;
  for (int i = 0; i < n; ++i) v = v * 10 + (p[i] - '0');
  return v;
}

inline void MoveBar(KlineBar* bar, int64_t period, const TickRecord& t, int64_t volumeDelta, uint64_t* closed) {
  const int64_t start = t.timestamp - t.timestamp % period;
  if (bar->timestamp != start) {
    if (bar->timestamp != 0) ++*closed;
    bar->timestamp = start;
    bar->open = bar->high = bar->low = t.lastPrice;
    bar->volume = 0;
    bar->turnover = 0;
    bar->tickCount = 0;
  }
  if (t.lastPrice > bar->high) bar->high = t.lastPrice;
  if (t.lastPrice < bar->low) bar->low = t.lastPrice;
  bar->close = t.lastPrice;
  bar->volume += volumeDelta;
  bar->tickCount += 1;
}

class Limit {
 public:
  explicit Limit(size_t instruments) {
    size_t cap = 1;
    while (cap < instruments * 2) cap <<= 1;
    slots_.assign(cap, Slot{});
    mask_ = cap - 1;
  }
  ~Limit() {
    for (Slot& s : slots_) delete[] s.ticks;
  }
  Limit(const Limit&) = delete;
  Limit& operator=(const Limit&) = delete;

  void Apply(const QuoteSnapshot& q) {
    size_t i = Hash(q.InstrumentID) & mask_;
    while (slots_[i].used && std::strcmp(slots_[i].id, q.InstrumentID) != 0) i = (i + 1) & mask_;
    Slot& s = slots_[i];
    if (!s.used) {
      s.used = true;
      std::memcpy(s.id, q.InstrumentID, sizeof s.id);
      s.ticks = new TickRecord[kTicksPerSlot];
      std::memcpy(&s.snapshot, &q, sizeof q);
      return;
    }
    const int64_t delta = static_cast<int64_t>(q.Volume) - s.snapshot.Volume;
    std::memcpy(&s.snapshot, &q, sizeof q);
    if (delta == 0) return;
    TickRecord& t = s.ticks[s.tickCount];
    s.tickCount = s.tickCount + 1 == kTicksPerSlot ? 0 : s.tickCount + 1;
    t.timestamp = DaysFromCivil(Digits(q.ActionDay, 4), Digits(q.ActionDay + 4, 2), Digits(q.ActionDay + 6, 2)) * 86400 +
                  Digits(q.UpdateTime, 2) * 3600 + Digits(q.UpdateTime + 3, 2) * 60 + Digits(q.UpdateTime + 6, 2);
    t.millisec = static_cast<uint16_t>(q.UpdateMillisec);
    t.lastPrice = q.LastPrice;
    t.openPrice = q.OpenPrice;
    t.highestPrice = q.HighestPrice;
    t.lowestPrice = q.LowestPrice;
    t.preClosePrice = q.PreClosePrice;
    t.averagePrice = q.AveragePrice;
    t.volumeDelta = static_cast<int32_t>(delta);
    t.openInterest = q.OpenInterest;
    t.volume = q.Volume;
    t.turnover = q.Turnover;
    t.bidPrice1 = q.Levels[0].BidPrice;
    t.bidVolume1 = q.Levels[0].BidVolume;
    t.askPrice1 = q.Levels[0].AskPrice;
    t.askVolume1 = q.Levels[0].AskVolume;
    MoveBar(&s.sec5, 5, t, delta, &s.closedBars);
    MoveBar(&s.min1, 60, t, delta, &s.closedBars);
    MoveBar(&s.min5, 300, t, delta, &s.closedBars);
    MoveBar(&s.day, 86400, t, delta, &s.closedBars);
    s.previousTickTime = t.timestamp;
  }

 private:
  std::vector<Slot> slots_;
  size_t mask_ = 0;
};

// The live benchmark's stream as records: every instrument in turn, volume
// rising by one, the clock moving on 100 ms per round.
class Feed {
 public:
  explicit Feed(size_t instruments) : records_(instruments) {
    for (size_t i = 0; i < instruments; ++i) {
      QuoteSnapshot& r = records_[i];
      std::memset(&r, 0, sizeof r);
      std::snprintf(r.InstrumentID, sizeof r.InstrumentID, "b%zu", 100000 + i);
      std::memcpy(r.ExchangeID, "SHFE", 5);
      std::memcpy(r.TradingDay, "20250102", 9);
      std::memcpy(r.ActionDay, "20250102", 9);
      r.LastPrice = 1000 + static_cast<double>(i % 50);
      r.OpenPrice = r.HighestPrice = r.LowestPrice = r.LastPrice;
      r.Levels[0].BidPrice = r.LastPrice - 1;
      r.Levels[0].AskPrice = r.LastPrice + 1;
      r.OpenInterest = 5000;
    }
  }
  const QuoteSnapshot& Next() {
    const size_t i = n_ % records_.size();
    const uint64_t round = n_ / records_.size();
    ++n_;
    QuoteSnapshot& r = records_[i];
    r.Volume += 1;
    r.Turnover = r.Volume * r.LastPrice;
    r.LastPrice += static_cast<double>(round % 3) - 1.0;
    const int64_t ms = 9 * 3600 * 1000 + static_cast<int64_t>(round) * 100;
    const int s = static_cast<int>(ms / 1000) % 86400;
    const int parts[3] = {s / 3600, s / 60 % 60, s % 60};
    for (int k = 0; k < 3; ++k) {
      r.UpdateTime[k * 3] = static_cast<char>('0' + parts[k] / 10 % 10);
      r.UpdateTime[k * 3 + 1] = static_cast<char>('0' + parts[k] % 10);
      if (k < 2) r.UpdateTime[k * 3 + 2] = ':';
    }
    r.UpdateMillisec = static_cast<int>(ms % 1000);
    return r;
  }

 private:
  std::vector<QuoteSnapshot> records_;
  uint64_t n_ = 0;
};

// Quotes per second of the limit over quotes quotes for instruments
// instruments. The stream is made in chunks outside the timed part.
inline double MeasureRate(size_t instruments, uint64_t quotes) {
  Limit limit(instruments);
  Feed feed(instruments);
  constexpr size_t kChunk = 8192;
  std::vector<QuoteSnapshot> chunk(kChunk);
  for (size_t i = 0; i < instruments; ++i) limit.Apply(feed.Next());  // every slot exists
  std::chrono::steady_clock::duration spent{};
  for (uint64_t done = 0; done < quotes;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kChunk, quotes - done));
    for (size_t k = 0; k < n; ++k) chunk[k] = feed.Next();
    const auto t0 = std::chrono::steady_clock::now();
    for (size_t k = 0; k < n; ++k) limit.Apply(chunk[k]);
    spent += std::chrono::steady_clock::now() - t0;
    done += n;
  }
  return static_cast<double>(quotes) / std::chrono::duration<double>(spent).count();
}

}  // namespace ingest_limit
