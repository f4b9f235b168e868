// The query request and the query type codes. QueryRequest is also the
// request packet of the TCP sharing protocol, so its layout is a wire format:
// packed, little-endian, texts GBK and zero-terminated inside their fields (a
// field whose bytes are all non-zero is taken at its full width).
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

struct QueryRequest {
  int32_t RequestTime;   // chosen by the sender; echoed by the TCP service
  int32_t Sequence;      // chosen by the sender; echoed by the TCP service
  int32_t QueryType;     // a QueryTypeCode; 0 for an unknown name
  char InstrumentID[768];  // one InstrumentID or a comma list, by type
  char Exchange[64];     // comma list of ExchangeIDs, or "TS:" + start seconds
  char Product[256];     // comma list of ProductIDs
  uint8_t AllClasses;    // 0: futures (ProductClass '1') only; else all classes
  uint8_t reserved1;
  int32_t Count;         // records wanted, for the types that take it
  char TradingDay[9];    // "YYYYMMDD"
  uint8_t reserved2[64];
};

#pragma pack(pop)

static_assert(sizeof(QueryRequest) == 1179);
static_assert(offsetof(QueryRequest, QueryType) == 8);
static_assert(offsetof(QueryRequest, InstrumentID) == 12);
static_assert(offsetof(QueryRequest, Exchange) == 780);
static_assert(offsetof(QueryRequest, Product) == 844);
static_assert(offsetof(QueryRequest, AllClasses) == 1100);
static_assert(offsetof(QueryRequest, reserved1) == 1101);
static_assert(offsetof(QueryRequest, Count) == 1102);
static_assert(offsetof(QueryRequest, TradingDay) == 1106);
static_assert(offsetof(QueryRequest, reserved2) == 1115);

// Query type codes, shared by the in-process query, the HTTP service and the
// TCP protocol. Codes without a name (19, 23-29, 35-39) have no source.
enum QueryTypeCode : int32_t {
  kQueryUnknown = 0,
  kQueryHeartbeat = 1,  // TCP heartbeat; never reaches the dispatcher
  kQueryExchanges = 10,
  kQueryProducts = 11,
  kQueryInstruments = 12,
  kQueryTickTradays = 13,
  kQuerySec5Tradays = 14,
  kQueryMainIns = 15,
  kQuerySubMainIns = 16,
  kQueryNightProduct = 17,
  kQuerySubscribedSymbol = 18,
  kQueryMarketCache = 20,
  kQueryTicks = 21,
  kQueryApiMarketCache = 22,
  kQueryTimeMinLine = 30,
  kQuerySec5Kline = 31,
  kQueryMin1Kline = 32,
  kQueryMin5Kline = 33,
  kQueryDayKline = 34,
  kQueryTickDirTraday = 40,
  kQueryTickTradayIns = 41,
  kQuerySec5DirTraday = 42,
  kQuerySec5TradayIns = 43,
  kQueryCacheMin1Ins = 44,
  kQueryCacheMin5Ins = 45,
  kQueryCacheDayIns = 46,
};
