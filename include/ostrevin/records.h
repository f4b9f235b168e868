// Packed records that cross the library boundary: events, query results,
// data files and TCP payloads carry them as raw bytes, so every layout here
// is a file or wire format. Little-endian hosts only (checked below).
#pragma once

#include <cstddef>
#include <cstdint>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "records are stored and sent in host order, which must be little-endian");

#pragma pack(push, 1)

struct QuoteLevel {
  double BidPrice;
  int32_t BidVolume;
  double AskPrice;
  int32_t AskVolume;
};

// One instrument's depth market data at one moment. Texts are GBK, NUL
// terminated and zero-filled; invalid doubles are stored as 0.
struct QuoteSnapshot {
  char InstrumentID[81];
  char ExchangeInstID[81];
  char ExchangeID[9];
  char TradingDay[9];
  char ActionDay[9];
  char UpdateTime[9];
  int32_t UpdateMillisec;
  double LastPrice;
  double AveragePrice;
  double PreClosePrice;
  double OpenPrice;
  double HighestPrice;
  double LowestPrice;
  double ClosePrice;
  int32_t Volume;
  double Turnover;
  int64_t OpenInterest;
  int64_t PreOpenInterest;
  double PreSettlementPrice;
  double SettlementPrice;
  double UpperLimitPrice;
  double LowerLimitPrice;
  double PreDelta;
  double CurrDelta;
  double BandingUpperPrice;
  double BandingLowerPrice;
  QuoteLevel Levels[5];  // book levels 1..5
};

// One tick; timestamp is the exchange wall clock counted as if it were UTC.
struct TickRecord {
  int64_t timestamp;
  uint16_t millisec;
  double lastPrice;
  double openPrice;
  double highestPrice;
  double lowestPrice;
  double preClosePrice;
  double averagePrice;
  int32_t volumeDelta;
  int64_t openInterest;
  int64_t volume;
  double turnover;
  double bidPrice1;
  int32_t bidVolume1;
  double askPrice1;
  int32_t askVolume1;
};

// One bar of any period. Intraday bars are stamped with the end of their
// period on the exchange-wall-clock-as-UTC base; day bars with the true epoch
// instant of local midnight of the trading day. timestamp 0 means no bar.
struct KlineBar {
  int64_t timestamp;
  double open;
  double high;
  double low;
  double close;
  int64_t volume;
  double turnover;
  int32_t openInterestDelta;
  int32_t tickCount;  // 88088 for bars imported from TDX files
};

// One point of the minute line, copied from a 1-minute bar.
struct TimeMinPoint {
  int64_t time;
  double price;
  int32_t openInterestDelta;
  int64_t volume;
  double turnover;
};

#pragma pack(pop)

static_assert(sizeof(QuoteLevel) == 24);
static_assert(sizeof(QuoteSnapshot) == 470);
static_assert(offsetof(QuoteSnapshot, ExchangeID) == 162);
static_assert(offsetof(QuoteSnapshot, TradingDay) == 171);
static_assert(offsetof(QuoteSnapshot, ActionDay) == 180);
static_assert(offsetof(QuoteSnapshot, UpdateTime) == 189);
static_assert(offsetof(QuoteSnapshot, UpdateMillisec) == 198);
static_assert(offsetof(QuoteSnapshot, LastPrice) == 202);
static_assert(offsetof(QuoteSnapshot, Volume) == 258);
static_assert(offsetof(QuoteSnapshot, Turnover) == 262);
static_assert(offsetof(QuoteSnapshot, OpenInterest) == 270);
static_assert(offsetof(QuoteSnapshot, PreSettlementPrice) == 286);
static_assert(offsetof(QuoteSnapshot, BandingLowerPrice) == 342);
static_assert(offsetof(QuoteSnapshot, Levels) == 350);
static_assert(offsetof(QuoteSnapshot, Levels) + 4 * sizeof(QuoteLevel) + offsetof(QuoteLevel, AskVolume) == 466);

static_assert(sizeof(TickRecord) == 110);
static_assert(offsetof(TickRecord, lastPrice) == 10);
static_assert(offsetof(TickRecord, volumeDelta) == 58);
static_assert(offsetof(TickRecord, openInterest) == 62);
static_assert(offsetof(TickRecord, volume) == 70);
static_assert(offsetof(TickRecord, turnover) == 78);
static_assert(offsetof(TickRecord, bidPrice1) == 86);
static_assert(offsetof(TickRecord, bidVolume1) == 94);
static_assert(offsetof(TickRecord, askPrice1) == 98);
static_assert(offsetof(TickRecord, askVolume1) == 106);

static_assert(sizeof(KlineBar) == 64);
static_assert(offsetof(KlineBar, volume) == 40);
static_assert(offsetof(KlineBar, turnover) == 48);
static_assert(offsetof(KlineBar, openInterestDelta) == 56);
static_assert(offsetof(KlineBar, tickCount) == 60);

static_assert(sizeof(TimeMinPoint) == 36);
static_assert(offsetof(TimeMinPoint, openInterestDelta) == 16);
static_assert(offsetof(TimeMinPoint, volume) == 20);
static_assert(offsetof(TimeMinPoint, turnover) == 28);
