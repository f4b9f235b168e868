/*
 * Hands each snapshot batch to the base database, opening it first, so a failed open returns false
 * before any write is tried.
 */
#include "OstrevinService/service/basedb/market_cache_sink.h"

#include "OstrevinService/service/basedb/base_info_db.h"

namespace ostrevin {

bool BaseDbSnapshotSink::StoreSnapshots(const std::vector<QuoteSnapshot>& snapshots) {
  return EnsureBaseDbOpen(*db_) && upMarketCacheDB(*db_, snapshots);
}

void BaseDbSnapshotSink::SaveIfModified() { db_->SaveIfModified(); }

}  // namespace ostrevin
