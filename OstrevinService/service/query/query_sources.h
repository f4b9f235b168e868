// What the queries of one engine read and keep besides the live state: its
// base database, the readers' log limits and the memo of MarketCache results.
#pragma once

#include "OstrevinService/service/basedb/base_info_db.h"
#include "OstrevinService/service/basedb/base_readers.h"
#include "OstrevinService/service/query/market_cache_memo.h"

namespace ostrevin {

struct QuerySources {
  // Reads db, which outlives the sources.
  explicit QuerySources(BaseInfoDb& database) : db(database) {}
  QuerySources(const QuerySources&) = delete;
  QuerySources& operator=(const QuerySources&) = delete;

  BaseInfoDb& db;
  BaseReaderLogs readerLogs;
  MarketCacheMemo memo;
};

}  // namespace ostrevin
