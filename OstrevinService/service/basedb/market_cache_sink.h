// The base database as the live engine's snapshot sink: the snapshots go to
// MarketCache of the library-wide FutureBase.db, opened on first use.
#pragma once

#include "OstrevinService/engine/live/snapshot_sink.h"

namespace ostrevin {

// The one sink of the library-wide database; it holds no state of its own.
SnapshotSink& MarketCacheSink();

}  // namespace ostrevin
