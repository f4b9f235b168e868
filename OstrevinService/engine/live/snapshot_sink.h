// Where the snapshot writer stores the changed snapshots. The engine owns
// this interface; the layer above (the base database's MarketCache)
// implements it and installs it in the live engine before the workers start.
#pragma once

#include <vector>

#include "ostrevin/records.h"

namespace ostrevin {

class SnapshotSink {
 public:
  // Stores the snapshots, all or nothing; false when they were not stored
  // (the writer then marks them for its next pass).
  virtual bool StoreSnapshots(const std::vector<QuoteSnapshot>& snapshots) = 0;
  // Puts what was stored since the last save on disk, when anything was.
  virtual void SaveIfModified() = 0;

 protected:
  ~SnapshotSink() = default;
};

}  // namespace ostrevin
