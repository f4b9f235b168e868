// What the queries of one engine read and keep: its base database, the
// readers' log limits, the memo of MarketCache results, and the live
// pipeline (its quote states and subscribed list).
#pragma once

#include "OstrevinService/engine/live/live_engine.h"
#include "OstrevinService/service/basedb/base_info_db.h"
#include "OstrevinService/service/basedb/base_readers.h"
#include "OstrevinService/service/query/market_cache_memo.h"

namespace ostrevin {

struct QuerySources {
  // Reads db and live, which outlive the sources.
  QuerySources(BaseInfoDb& database, LiveEngine& liveEngine) : db(database), live(liveEngine) {}
  QuerySources(const QuerySources&) = delete;
  QuerySources& operator=(const QuerySources&) = delete;

  BaseInfoDb& db;
  LiveEngine& live;
  BaseReaderLogs readerLogs;
  MarketCacheMemo memo;
};

}  // namespace ostrevin
