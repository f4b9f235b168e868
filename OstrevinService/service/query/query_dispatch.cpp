// ExecuteQuery: the one place where query types meet their sources.
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "OstrevinService/engine/live/md_session.h"
#include "OstrevinService/engine/live/quote_state.h"
#include "OstrevinService/engine/storage/day_file.h"
#include "OstrevinService/engine/storage/minute_file.h"
#include "OstrevinService/engine/storage/minute_line.h"
#include "OstrevinService/engine/storage/sec5_file.h"
#include "OstrevinService/engine/storage/tick_file.h"
#include "OstrevinService/service/basedb/base_info_db.h"
#include "OstrevinService/service/basedb/base_readers.h"
#include "OstrevinService/service/basedb/data_scans.h"
#include "OstrevinService/service/basedb/main_contracts.h"
#include "common/text.h"
#include "ostrevin/records.h"
#include "ostrevin/reference_records.h"
#include "OstrevinService/service/query/market_cache_memo.h"
#include "OstrevinService/service/query/query_sources.h"
#include "OstrevinService/service/query/read_report.h"
#include "OstrevinService/service/query/release_pages.h"
#include "query.h"

namespace ostrevin {

namespace {

// A field as a terminated text, never read past the field's end.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  return std::string(FieldView(field));
}

// A one-instrument field names a data file: it must not reach outside the
// data folders.
bool IsSafeFileCode(const std::string& code) {
  return !code.empty() && code.find_first_of("/\\:") == std::string::npos;
}

// A trading day is eight digits or nothing.
std::string DayOrEmpty(const QueryRequest& r) {
  std::string day = FieldText(r.TradingDay);
  return IsEightDigits(day.c_str()) ? day : std::string();
}

// What a source delivered: its bytes (owned until copied) and the count.
struct Delivered {
  int64_t bytes = 0;
  int32_t records = 0;
};

// Copies the first bytes of a source's array into the result and releases the
// array with the delete[] of its own type.
template <typename T>
Delivered Take(T* array, int64_t bytes, int32_t records, std::vector<char>& out) {
  std::unique_ptr<T[]> owner(array);
  if (!array || bytes <= 0 || records <= 0 || bytes > INT32_MAX) return {};
  out.assign(reinterpret_cast<const char*>(array), reinterpret_cast<const char*>(array) + bytes);
  ReleasePages(array, static_cast<size_t>(bytes));  // copied; the source's array is done
  return {bytes, records};
}

// Packed records: the count is what the bytes hold.
template <typename T>
Delivered TakeRecords(T* array, int64_t bytes, std::vector<char>& out) {
  const int64_t n = bytes > 0 ? bytes / static_cast<int64_t>(sizeof(T)) : 0;
  return Take(array, n * static_cast<int64_t>(sizeof(T)), static_cast<int32_t>(n), out);
}

// Trading days: entries x 9 bytes, no terminator.
Delivered TakeDays(char* array, int32_t entries, std::vector<char>& out) {
  return Take(array, static_cast<int64_t>(entries) * kTradingDayEntrySize, entries, out);
}

// A key list the scan terminated; its text and the zero byte.
Delivered TakeKeyList(char* array, int32_t entries, std::vector<char>& out) {
  const int64_t bytes = array ? static_cast<int64_t>(std::strlen(array)) + 1 : 0;
  if (bytes <= 1) {
    delete[] array;
    return {};
  }
  return Take(array, bytes, entries, out);
}

// A comma list: its text and a zero byte; one entry per comma, plus one.
Delivered TakeCommaList(const std::string& text, std::vector<char>& out) {
  if (text.empty() || text.size() >= INT32_MAX) return {};
  int64_t commas = 0;
  for (char c : text) commas += (c == ',');
  if (commas + 1 > INT32_MAX) return {};
  out.assign(text.c_str(), text.c_str() + text.size() + 1);
  return {static_cast<int64_t>(out.size()), static_cast<int32_t>(commas + 1)};
}

Delivered RunSource(const QueryRequest& r, uint64_t startTime, std::vector<char>& out, QuerySources& sources,
                    DamagedFiles& damaged) {
  // Read only by the queries of files.
  auto dataDir = [&sources] { return sources.live.dataRoot.Path(); };
  switch (r.QueryType) {
    case kQueryExchanges: {
      ExchangeRecord* a = nullptr;
      int32_t n = ReadExchanges(sources.db, sources.readerLogs, FieldText(r.Exchange).c_str(), &a);
      return TakeRecords(a, n, out);
    }
    case kQueryProducts: {
      ProductRecord* a = nullptr;
      int32_t n = ReadProducts(sources.db, sources.readerLogs, FieldText(r.Exchange).c_str(),
                               FieldText(r.Product).c_str(), r.AllClasses, &a);
      return TakeRecords(a, n, out);
    }
    case kQueryInstruments: {
      InstrumentRecord* a = nullptr;
      int32_t n = ReadInstruments(sources.db, sources.readerLogs, FieldText(r.Exchange).c_str(),
                                  FieldText(r.Product).c_str(), FieldText(r.InstrumentID).c_str(),
                                  r.AllClasses, &a);
      return TakeRecords(a, n, out);
    }
    case kQueryMarketCache: {
      const std::string list = FieldText(r.InstrumentID);
      MarketCacheMemo& memo = sources.memo;
      const BaseInfoDb::Version version = sources.db.DataVersion();
      int32_t records = 0;
      if (memo.Find(list, version, &out, &records))
        return {static_cast<int64_t>(out.size()), records};
      QuoteSnapshot* a = nullptr;
      int32_t n = ReadMarketCache(sources.db, sources.readerLogs, list.c_str(), &a);
      Delivered d = TakeRecords(a, n, out);
      if (d.bytes > 0) memo.Store(list, version, out, d.records);
      return d;
    }
    case kQueryApiMarketCache: {
      char* a = nullptr;
      int n = ReadApiMarketCache(sources.live.states, FieldText(r.InstrumentID).c_str(), &a);
      const int64_t records = n > 0 ? n / static_cast<int64_t>(sizeof(QuoteSnapshot)) : 0;
      return Take(a, records * static_cast<int64_t>(sizeof(QuoteSnapshot)),
                  static_cast<int32_t>(records), out);
    }
    case kQueryMainIns: return TakeCommaList(GetMainInstrumentList(sources.db, 1), out);
    case kQuerySubMainIns: return TakeCommaList(GetMainInstrumentList(sources.db, 2), out);
    case kQueryNightProduct: return TakeCommaList(GetNightProductList(sources.db), out);
    case kQuerySubscribedSymbol: return TakeCommaList(sources.live.session.SubscribedListText(), out);
    case kQueryTickDirTraday:
    case kQuerySec5DirTraday: {
      char* a = nullptr;
      int32_t n = ListDataDays(dataDir(), r.QueryType == kQueryTickDirTraday, &a);
      return TakeDays(a, n, out);
    }
    case kQueryTickTradayIns:
    case kQuerySec5TradayIns: {
      std::string day = DayOrEmpty(r);
      if (day.empty()) return {};
      char* a = nullptr;
      int32_t n = ListDayInstruments(dataDir(), r.QueryType == kQueryTickTradayIns, day.c_str(), &a);
      return TakeKeyList(a, n, out);
    }
    case kQueryCacheMin1Ins:
    case kQueryCacheMin5Ins:
    case kQueryCacheDayIns: {
      static const char* const kKinds[] = {"min1", "min5", "day"};
      char* a = nullptr;
      int32_t n = ListKlineInstruments(dataDir(), kKinds[r.QueryType - kQueryCacheMin1Ins], &a);
      return TakeKeyList(a, n, out);
    }
    default: break;
  }

  // The types below read the data files of one instrument.
  const std::string code = FieldText(r.InstrumentID);
  if (!IsSafeFileCode(code)) return {};
  switch (r.QueryType) {
    case kQueryTickTradays:
    case kQuerySec5Tradays: {
      char* a = nullptr;
      int32_t n = r.QueryType == kQueryTickTradays ? ListTickDays(dataDir(), code.c_str(), &a)
                                                   : ListSec5Days(dataDir(), code.c_str(), &a);
      return TakeDays(a, n, out);
    }
    case kQueryTicks: {
      // An empty day means the current one; any other day is eight digits
      // (a day folder's name) or names no file.
      std::string day = FieldText(r.TradingDay);
      if (!day.empty() && !IsEightDigits(day.c_str())) return {};
      if (day.empty()) day = sources.live.tradingDay.Text();
      // Read straight into the result: a day of ticks is megabytes, and a
      // caller that keeps its buffer then pays for no fresh pages or copy.
      int32_t count = r.Count;
      LogReadStatus(ReadTickBytes(dataDir(), code.c_str(), day.c_str(), &count, &out), damaged);
      return {static_cast<int64_t>(out.size()), count};
    }
    case kQueryTimeMinLine: {
      TimeMinPoint* a = nullptr;
      int32_t count = r.Count;
      LogReadStatus(GetMinuteLineData(dataDir(), code.c_str(), DayOrEmpty(r).c_str(), &count, &a), damaged);
      return TakeRecords(a, static_cast<int64_t>(count) * sizeof(TimeMinPoint), out);
    }
    case kQuerySec5Kline: {
      KlineBar* a = nullptr;
      int32_t count = r.Count;
      std::string day = DayOrEmpty(r);
      if (day.empty()) day = sources.live.tradingDay.Text();
      LogReadStatus(ReadSec5File(dataDir(), code.c_str(), day.c_str(), &count, &a), damaged);
      return TakeRecords(a, static_cast<int64_t>(count) * sizeof(KlineBar), out);
    }
    case kQueryMin1Kline:
    case kQueryMin5Kline: {
      KlineBar* a = nullptr;
      const uint8_t mode = r.QueryType == kQueryMin1Kline ? 0 : 1;
      int32_t bars = 0;
      LogReadStatus(GetMinNKlineData(dataDir(), mode, code.c_str(), DayOrEmpty(r).c_str(), r.Count, startTime, &a, &bars),
                    damaged);
      return TakeRecords(a, static_cast<int64_t>(bars) * sizeof(KlineBar), out);
    }
    case kQueryDayKline: {
      KlineBar* a = nullptr;
      int32_t bars = 0;
      LogReadStatus(GetDayKlineData(dataDir(), code.c_str(), r.Count, startTime, &a, &bars), damaged);
      return TakeRecords(a, static_cast<int64_t>(bars) * sizeof(KlineBar), out);
    }
    default: return {};
  }
}

}  // namespace

int32_t ExecuteQuery(const QueryRequest* request, std::vector<char>& bytes, int32_t* recordCount,
                     QuerySources& sources, DamagedFiles& damaged) {
  if (recordCount) *recordCount = 0;
  if (!request) {
    bytes.clear();
    return 0;
  }
  // Every source replaces what bytes held; one that reads into it reuses
  // the caller's bytes without zeroing them first.
  const uint64_t startTime = QueryStartTime(*request);
  Delivered d = RunSource(*request, startTime, bytes, sources, damaged);
  if (d.bytes <= 0 || d.records <= 0 || bytes.empty()) {
    bytes.clear();
    return 0;
  }
  if (recordCount) *recordCount = d.records;
  return static_cast<int32_t>(d.bytes);
}

}  // namespace ostrevin
