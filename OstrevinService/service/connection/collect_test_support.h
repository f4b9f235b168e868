// What the tests that run the engine against the simulated front share:
// quick worker timings, subscribing a list of codes, and bars aggregated
// from stored ticks independently of the engine's bar builder.
#ifndef OSTREVIN_SERVICE_CONNECTION_COLLECT_TEST_SUPPORT_H_
#define OSTREVIN_SERVICE_CONNECTION_COLLECT_TEST_SUPPORT_H_

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OstrevinService/engine/live/engine_state.h"
#include "OstrevinService/core/settings.h"
#include "OstrevinService/engine/live/live_engine.h"
#include "OstrevinService/engine/storage/tick_file.h"
#include "OstrevinService/service/connection/connection.h"
#include "OstrevinService/service/slots.h"
#include "ctp/standin_options.h"

namespace ostrevin {
namespace testing {


// Quick reconnects and flushes, no pause between subscriptions, every push
// a stored tick and every store on. The caller clears the worker timings
// (ClearWorkerTimingsForTest) when done.
inline void UseQuickCollectTimings(ConnectionState& connection, int tickFlushMs) {
  ctp_standin::Timings ct;
  ct.reconnect_ms = 50;
  ctp_standin::SetTimings(ct);
  ConnectionTimings timings;
  timings.subscribePauseMs = 0;
  SetConnectionTimingsForTest(connection, timings);
  WorkerTimings w;
  w.tickFlushMs = tickFlushMs;
  w.tickWaitMs = 100;
  w.klineFlushMs = 300;
  w.sec5WaitMs = 50;
  w.cacheWriterPollMs = 10;
  w.drainLimitMs = 5000;
  w.joinLimitMs = 10000;
  SetWorkerTimingsForTest(connection.engine().live, w);
  Settings& s = connection.engine().settings;
  s.cacheAll = true;
  s.tickFullMode = true;  // every push becomes a stored tick
  s.storeTicks = s.storeSec5 = s.storeMin1 = s.storeMin5 = s.storeDay = s.storeMarketCacheDb = true;
}

// The subscribe slot's result for these codes.
inline int SubscribeAll(ConnectionState& connection, std::vector<std::string> ids) {
  std::vector<char*> p;
  for (std::string& id : ids) p.push_back(id.data());
  return slot::Subscribe(connection, p.data(), static_cast<int>(p.size()), true);
}

struct Bar {
  int64_t time;
  double open, high, low, close;
  int64_t volume;
  int32_t count;
};

// One run's bars of period p from its ticks in arrival order: a tick whose
// volume did not change moves no bar; the run's first volume change opens
// its first bar without volume; a bar stamped E (the end of its period)
// takes every tick up to and including E, and the first later tick opens
// the next.
inline std::vector<Bar> Aggregate(const std::vector<TickRecord>& ticks, int64_t p) {
  std::vector<Bar> bars;
  bool first = true;
  for (const TickRecord& packed : ticks) {
    const int64_t time = packed.timestamp;  // copies: the record is packed
    const double price = packed.lastPrice;
    const int64_t delta = packed.volumeDelta;
    if (delta == 0) continue;
    if (bars.empty() || time > bars.back().time) {
      bars.push_back({time - time % p + p, price, price, price, price, first ? 0 : delta, first ? 0 : 1});
    } else {
      Bar& b = bars.back();
      b.high = std::max(b.high, price);
      b.low = std::min(b.low, price);
      b.close = price;
      b.volume += delta;
      b.count += 1;
    }
    first = false;
  }
  return bars;
}

inline void ExpectSameBars(const std::vector<Bar>& want, const KlineBar* got, int n,
                           const std::string& what) {
  ASSERT_EQ(static_cast<int>(want.size()), n) << what;
  for (int i = 0; i < n; ++i) {
    const KlineBar g = got[i];
    EXPECT_EQ(want[i].time, g.timestamp) << what << " bar " << i;
    EXPECT_EQ(want[i].open, g.open) << what << " bar " << i;
    EXPECT_EQ(want[i].high, g.high) << what << " bar " << i;
    EXPECT_EQ(want[i].low, g.low) << what << " bar " << i;
    EXPECT_EQ(want[i].close, g.close) << what << " bar " << i;
    EXPECT_EQ(want[i].volume, g.volume) << what << " bar " << i;
    EXPECT_EQ(want[i].count, g.tickCount) << what << " bar " << i;
  }
}

}  // namespace testing
}  // namespace ostrevin

#endif  // OSTREVIN_SERVICE_CONNECTION_COLLECT_TEST_SUPPORT_H_
