// The base database as the live engine's snapshot sink: the snapshots go to
// MarketCache of one FutureBase.db, opened on first use.
#pragma once

#include "OstrevinService/engine/live/snapshot_sink.h"

namespace ostrevin {

class BaseInfoDb;

class BaseDbSnapshotSink final : public SnapshotSink {
 public:
  // Stores into db, which outlives the sink.
  explicit BaseDbSnapshotSink(BaseInfoDb* db) : db_(db) {}
  bool StoreSnapshots(const std::vector<QuoteSnapshot>& snapshots) override;
  void SaveIfModified() override;

 private:
  BaseInfoDb* db_;
};

}  // namespace ostrevin
