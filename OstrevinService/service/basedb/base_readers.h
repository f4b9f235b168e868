// Readers of the base database for the query types Exchanges, Products,
// Instruments and MarketCache.
//
// Each sets *out to null first; on success it allocates one array of n
// records (released by the caller with delete[]), stores it in *out and
// returns n times the record size in bytes. No rows or any failure: 0 and
// *out stays null; failures log one line (the nothing-found line at most once
// a second per reader and set of logs, with the count of those held back). A
// database that is not open is opened first.
//
// List arguments are comma lists (GBK); null or empty means no filter. Every
// piece, as it stands (empty pieces included, matching nothing), becomes one
// bound IN value. allClasses 0 keeps ProductClass '1' (futures) only.
#pragma once

#include <cstdint>

#include "OstrevinService/core/log.h"
#include "ostrevin/records.h"
#include "ostrevin/reference_records.h"

namespace ostrevin {

class BaseInfoDb;

// The readers' nothing-found lines, one limit per reader.
struct BaseReaderLogs {
  LogRateLimiter exchanges;
  LogRateLimiter products;
  LogRateLimiter instruments;
  LogRateLimiter marketCache;
};

// Rows in the database's order.
int32_t ReadExchanges(BaseInfoDb& db, BaseReaderLogs& logs, const char* exchanges, ExchangeRecord** out);
// Filter: the products list when given, else the exchanges list. Sorted by
// ProductID (bytewise).
int32_t ReadProducts(BaseInfoDb& db, BaseReaderLogs& logs, const char* exchanges, const char* products,
                     uint8_t allClasses, ProductRecord** out);
// Filter: the instruments list when given, else products, else exchanges.
// Rows without InstrumentID, InstrumentName or ExchangeID are never
// returned. Sorted by InstrumentID (bytewise).
int32_t ReadInstruments(BaseInfoDb& db, BaseReaderLogs& logs, const char* exchanges, const char* products,
                        const char* instruments, uint8_t allClasses, InstrumentRecord** out);
// MarketCache rows ordered by InstrumentID, UpdateTime, UpdateMillisec.
int32_t ReadMarketCache(BaseInfoDb& db, BaseReaderLogs& logs, const char* instruments, QuoteSnapshot** out);

}  // namespace ostrevin
