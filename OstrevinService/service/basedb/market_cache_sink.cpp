#include "OstrevinService/service/basedb/market_cache_sink.h"

#include "OstrevinService/service/basedb/base_info_db.h"

namespace ostrevin {

namespace {

class BaseDbSnapshotSink final : public SnapshotSink {
 public:
  bool StoreSnapshots(const std::vector<QuoteSnapshot>& snapshots) override {
    return EnsureBaseDbOpen() && upMarketCacheDB(snapshots);
  }
  void SaveIfModified() override { TheBaseInfoDb().SaveIfModified(); }
};

}  // namespace

SnapshotSink& MarketCacheSink() {
  static BaseDbSnapshotSink sink;  // stateless; constant-initialised
  return sink;
}

}  // namespace ostrevin
