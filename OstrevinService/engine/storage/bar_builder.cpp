#include "OstrevinService/engine/storage/bar_builder.h"

#include <cstring>

#include "OstrevinService/core/log.h"
#include "OstrevinService/engine/core/market_rules.h"
#include "common/cst_clock.h"
#include "common/text.h"

namespace ostrevin {

namespace {

// A terminated copy of a fixed text field (the snapshot's may lack one):
// the whole field and a zero, the same text as a copy up to its first zero
// without a scan for it.
template <size_t N>
void Terminated(const char (&field)[N], char (&out)[N + 1]) {
  std::memcpy(out, field, N);
  out[N] = '\0';
}

int Digit(char c) { return c >= '0' && c <= '9' ? c - '0' : -1; }

// "HH:MM:SS" as seconds of the day, or -1.
int SecondsOfDay(const char* t) {
  if (!t || strnlen(t, 8) < 8) return -1;
  int d[6];
  const int pos[6] = {0, 1, 3, 4, 6, 7};
  for (int i = 0; i < 6; ++i) {
    d[i] = Digit(t[pos[i]]);
    if (d[i] < 0) return -1;
  }
  if (t[2] != ':' || t[5] != ':') return -1;
  return (d[0] * 10 + d[1]) * 3600 + (d[2] * 10 + d[3]) * 60 + d[4] * 10 + d[5];
}

}  // namespace

TickRecord MakeTickRecord(const QuoteSnapshot& s, int64_t volumeDelta, bool simulated) {
  TickRecord t;
  std::memset(&t, 0, sizeof t);
  char exchange[10], actionDay[10], updateTime[10];
  Terminated(s.ExchangeID, exchange);
  Terminated(s.ActionDay, actionDay);
  Terminated(s.UpdateTime, updateTime);
  const char* ex = simulated ? "" : exchange;
  t.timestamp = ToEpochSeconds(ex, actionDay, updateTime);
  t.millisec = static_cast<uint16_t>(static_cast<uint32_t>(s.UpdateMillisec) & 0xFFFFu);
  t.lastPrice = s.LastPrice;
  t.openPrice = s.OpenPrice;
  t.highestPrice = s.HighestPrice;
  t.lowestPrice = s.LowestPrice;
  t.preClosePrice = s.PreClosePrice;
  t.averagePrice = s.AveragePrice;
  t.volumeDelta = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(volumeDelta)));
  t.openInterest = s.OpenInterest;
  t.volume = static_cast<int64_t>(s.Volume);
  t.turnover = s.Turnover;
  t.bidPrice1 = s.Levels[0].BidPrice;
  t.bidVolume1 = s.Levels[0].BidVolume;
  t.askPrice1 = s.Levels[0].AskPrice;
  t.askVolume1 = s.Levels[0].AskVolume;
  return t;
}

bool UpdateBar(int64_t period, const TickRecord& tick, const TickRecord& previousTick, KlineBar* activeBar,
               KlineBar* closedBar) {
  if (period <= 0 || !activeBar) return false;
  const int64_t t = tick.timestamp;
  // A failed time conversion must not open a bar stamped near 1970 nor
  // close the real one.
  if (t <= 0) return false;

  int64_t dV = 0;
  double dT = 0;
  int32_t dOI = 0;
  bool startNew = false;
  if (activeBar->timestamp == 0) {
    startNew = true;
  } else {
    dV = tick.volume - previousTick.volume;
    dT = tick.turnover - previousTick.turnover;
    dOI = static_cast<int32_t>(static_cast<uint32_t>(tick.openInterest) -
                               static_cast<uint32_t>(previousTick.openInterest));
    if (previousTick.timestamp == 0) {
      startNew = true;
    } else if (t <= activeBar->timestamp) {
      const double price = tick.lastPrice;
      activeBar->close = price;
      if (price > activeBar->high) activeBar->high = price;
      if (price < activeBar->low) activeBar->low = price;
      if (dV > 0) {
        activeBar->volume += dV;
        activeBar->turnover += dT;
        activeBar->openInterestDelta =
            static_cast<int32_t>(static_cast<uint32_t>(activeBar->openInterestDelta) + static_cast<uint32_t>(dOI));
        activeBar->tickCount += 1;
      }
      return false;
    } else {
      if (closedBar) *closedBar = *activeBar;
      startNew = true;
    }
  }
  if (!startNew) return false;
  // A falling cumulative volume (a feed reset) carries no trade into the bar.
  if (dV < 0) {
    dV = 0;
    dT = 0;
    dOI = 0;
  }
  KlineBar b;
  std::memset(&b, 0, sizeof b);
  b.timestamp = t - (t % period) + period;
  b.open = b.high = b.low = b.close = tick.lastPrice;
  b.volume = dV;
  b.turnover = dT;
  b.openInterestDelta = dOI;
  b.tickCount = dV > 0 ? 1 : 0;
  *activeBar = b;
  return true;
}

bool SnapshotToDayBar(const QuoteSnapshot& s, KlineBar* dayBar) {
  // Eight digits and a zero (a zero among the eight fails their test).
  if (!dayBar || s.TradingDay[8] != '\0') return false;
  int v[8];
  for (int i = 0; i < 8; ++i) {
    v[i] = Digit(s.TradingDay[i]);
    if (v[i] < 0) return false;  // a garbled day would stamp a bar decades away
  }
  const int year = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
  const int month = v[4] * 10 + v[5];
  const int day = v[6] * 10 + v[7];
  if (!IsValidCivil(year, month, day, 0, 0, 0)) return false;
  dayBar->timestamp = CstMidnightEpoch(year, month, day);
  dayBar->open = s.OpenPrice;
  dayBar->high = s.HighestPrice;
  dayBar->low = s.LowestPrice;
  dayBar->close = s.LastPrice;
  if (static_cast<int64_t>(s.Volume) > dayBar->volume) dayBar->tickCount += 1;
  dayBar->volume = static_cast<int64_t>(s.Volume);
  dayBar->turnover = s.Turnover;
  dayBar->openInterestDelta = static_cast<int32_t>(static_cast<uint32_t>(s.OpenInterest) -
                                                   static_cast<uint32_t>(s.PreOpenInterest));
  return true;
}

namespace {

double Higher(double a, double b) { return a == 0 ? b : b == 0 ? a : (b > a ? b : a); }
double Lower(double a, double b) { return a == 0 ? b : b == 0 ? a : (b < a ? b : a); }

void MergePrices(const KlineBar& stored, KlineBar* bar) {
  if (stored.open != 0) bar->open = stored.open;
  bar->high = Higher(bar->high, stored.high);
  bar->low = Lower(bar->low, stored.low);
}

}  // namespace

bool ContinueStoredBar(const KlineBar& stored, KlineBar* bar) {
  if (!bar || stored.timestamp == 0 || stored.timestamp != bar->timestamp) return false;
  if (stored.tickCount == kImportedBarTickCount) return false;
  MergePrices(stored, bar);
  bar->volume += stored.volume;
  bar->turnover += stored.turnover;
  bar->openInterestDelta = static_cast<int32_t>(static_cast<uint32_t>(bar->openInterestDelta) +
                                                static_cast<uint32_t>(stored.openInterestDelta));
  bar->tickCount += stored.tickCount;
  return true;
}

void ContinueStoredDayBar(const KlineBar& stored, KlineBar* day) {
  if (!day || stored.timestamp == 0 || stored.timestamp != day->timestamp) return;
  if (stored.tickCount == kImportedBarTickCount) return;
  MergePrices(stored, day);
}

void WriteDayBarFailureLog() { WriteLogf("QVAPI错误：快照转换日K失败：交易日格式错误，需要YYYYMMDD"); }

bool IsTreasuryFuture(const char* exchangeId, const char* instrumentId) {
  if (!instrumentId) return false;
  if (exchangeId && exchangeId[0] != '\0' && std::strcmp(exchangeId, "CFFEX") != 0) return false;
  size_t n = 0;
  while (instrumentId[n] >= 'A' && instrumentId[n] <= 'Z') ++n;
  if (n == 0 || instrumentId[n] < '0' || instrumentId[n] > '9') return false;
  if (n == 1) return instrumentId[0] == 'T';
  return n == 2 && instrumentId[0] == 'T' &&
         (instrumentId[1] == 'F' || instrumentId[1] == 'S' || instrumentId[1] == 'L');
}

bool IsAfterClose(const char* exchangeId, const char* instrumentId, const char* updateTime) {
  // Only a time of the 15 o'clock hour can be after the close: every other
  // quote is answered by two bytes.
  if (!updateTime || updateTime[0] != '1' || updateTime[1] != '5') return false;
  const int s = SecondsOfDay(updateTime);
  // The instrument is looked at only within the hour (every quote passes
  // here on the CTP callback thread).
  if (s < 15 * 3600 + 1 || s > 15 * 3600 + 59 * 60 + 59) return false;
  const int from = IsTreasuryFuture(exchangeId, instrumentId) ? 15 * 3600 + 15 * 60 + 1 : 15 * 3600 + 1;
  return s >= from;
}

}  // namespace ostrevin
