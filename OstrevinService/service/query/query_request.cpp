// The query type table, MakeQueryRequest and the start time of a request.
#include <cstring>
#include <string_view>

#include "common/text.h"
#include "query.h"

namespace ostrevin {

// Maps the public names to type codes for lookups in both directions. Keep the codes ascending and
// free of duplicates, since the tests check the order, the number of rows and the round trip.
const QueryTypeEntry kQueryTypeNames[] = {
    {"Exchanges", kQueryExchanges},
    {"Products", kQueryProducts},
    {"Instruments", kQueryInstruments},
    {"GetTickTradays", kQueryTickTradays},
    {"GetSec5Tradays", kQuerySec5Tradays},
    {"GetMainIns", kQueryMainIns},
    {"GetSubMainIns", kQuerySubMainIns},
    {"GetNightProduct", kQueryNightProduct},
    {"GetSubscribedSymbol", kQuerySubscribedSymbol},
    {"MarketCache", kQueryMarketCache},
    {"Ticks", kQueryTicks},
    {"APIMarketCache", kQueryApiMarketCache},
    {"TimeMinLine", kQueryTimeMinLine},
    {"Sec5Kline", kQuerySec5Kline},
    {"Min1Kline", kQueryMin1Kline},
    {"Min5Kline", kQueryMin5Kline},
    {"DayKline", kQueryDayKline},
    {"GetTickDirTraday", kQueryTickDirTraday},
    {"GetTickTradayIns", kQueryTickTradayIns},
    {"GetSec5DirTraday", kQuerySec5DirTraday},
    {"GetSec5TradayIns", kQuerySec5TradayIns},
    {"GetCacheMin1Ins", kQueryCacheMin1Ins},
    {"GetCacheMin5Ins", kQueryCacheMin5Ins},
    {"GetCacheDayIns", kQueryCacheDayIns},
};
const size_t kQueryTypeNameCount = sizeof(kQueryTypeNames) / sizeof(kQueryTypeNames[0]);

namespace {

// Handles A to Z by value instead of calling tolower, so the result does not depend on the locale.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Both texts must be terminated. If one ends first, its zero differs from the other's character
// and the loop returns before reading past the end.
bool EqualsIgnoringAsciiCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (LowerAscii(*a) != LowerAscii(*b)) return false;
    if (*a == '\0') return true;
  }
}

}  // namespace

int32_t QueryTypeFromName(const char* name) {
  // The name is cut to 63 bytes first, so a longer one never matches.
  char working[64];
  CopyField(working, name);
  for (size_t i = 0; i < kQueryTypeNameCount; ++i)
    if (EqualsIgnoringAsciiCase(working, kQueryTypeNames[i].name)) return kQueryTypeNames[i].code;
  return kQueryUnknown;
}

// Returns a pointer into the static table, which the caller must not free, or null for a code
// without a row.
const char* QueryTypeName(int32_t code) {
  for (size_t i = 0; i < kQueryTypeNameCount; ++i)
    if (kQueryTypeNames[i].code == code) return kQueryTypeNames[i].name;
  return nullptr;
}

void MakeQueryRequest(QueryRequest* request, const char* typeName, const char* instruments,
                      const char* products, const char* exchangeOrDay, int32_t count,
                      bool allClasses) {
  if (!request) return;
  // Clears reserved fields and the bytes behind the texts, so old contents of the caller's memory
  // do not remain in the request.
  std::memset(request, 0, sizeof(*request));
  CopyField(request->InstrumentID, instruments);
  CopyField(request->Product, products);
  // The same argument goes into two fields of different width. "TS:1735779600" stays whole in
  // Exchange, but TradingDay keeps just "TS:17357".
  CopyField(request->TradingDay, exchangeOrDay);
  CopyField(request->Exchange, exchangeOrDay);
  request->Count = count;
  request->AllClasses = allClasses ? 1 : 0;
  request->QueryType = QueryTypeFromName(typeName);
}

// Reads a start time from an Exchange text such as "TS:100". Zero stands for no start time and
// also covers a missing prefix, missing digits and overflow. Text after the digits is ignored, so
// "TS:100abc" gives 100.
uint64_t QueryStartTime(const QueryRequest& request) {
  const std::string_view ex = FieldView(request.Exchange);
  if (ex.size() <= 3 || ex.substr(0, 3) != "TS:") return 0;
  size_t i = 3;
  while (i < ex.size() && (ex[i] == ' ' || (ex[i] >= '\t' && ex[i] <= '\r'))) ++i;
  uint64_t value = 0;
  size_t digits = 0;
  for (; i < ex.size() && ex[i] >= '0' && ex[i] <= '9'; ++i, ++digits) {
    const uint64_t d = static_cast<uint64_t>(ex[i] - '0');
    // Tests before multiplying, since the product could wrap. With value 1844674407370955161, a
    // digit of 5 still fits and gives UINT64_MAX, while 6 lowers the limit to 1844674407370955160
    // and returns 0.
    if (value > (UINT64_MAX - d) / 10) return 0;  // does not fit in 64 bits
    value = value * 10 + d;
  }
  return digits != 0 ? value : 0;
}

}  // namespace ostrevin
