// The main road end to end: N instruments at the front's real rate for a
// couple of seconds; afterwards the tick files hold exactly the pushes the
// front counted and the bar files equal an aggregation of those ticks made
// here, independently of the engine's bar builder.
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "OstrevinService/core/data_directory.h"
#include "OstrevinService/core/host_events.h"
#include "OstrevinService/core/settings.h"
#include "OstrevinService/engine/live/live_engine.h"
#include "OstrevinService/engine/live/md_session.h"
#include "OstrevinService/engine/live/quote_state.h"
#include "OstrevinService/engine/storage/minute_file.h"
#include "OstrevinService/engine/storage/sec5_file.h"
#include "OstrevinService/engine/storage/tick_file.h"
#include "OstrevinService/service/connection/connection.h"
#include "OstrevinService/service/slots.h"
#include "OstrevinService/test_support/recording_host.h"
#include "OstrevinService/test_support/temp_dir.h"
#include "ctp/sim_front.h"
#include "ctp/standin_options.h"

namespace ostrevin {
namespace {

struct Bar {
  int64_t time;
  double open, high, low, close;
  int64_t volume;
  int32_t count;
};

// Bars of period p from an instrument's ticks in arrival order: a tick
// whose volume did not change moves no bar; the first volume change opens
// the first bar without volume; a bar stamped E (the end of its period)
// takes every tick up to E, and the first later tick opens the next.
std::vector<Bar> Aggregate(const std::vector<TickRecord>& ticks, int64_t p) {
  std::vector<Bar> bars;
  bool first = true;
  for (const TickRecord& packed : ticks) {
    const int64_t time = packed.timestamp;  // copies: the record is packed
    const double price = packed.lastPrice;
    const int64_t delta = packed.volumeDelta;
    if (delta == 0) continue;
    // A bar stamped E takes the ticks up to and including E.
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

void ExpectSameBars(const std::vector<Bar>& want, const KlineBar* got, int n, const std::string& what) {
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

TEST(EndToEnd, TickFilesHoldEveryPushAndBarsMatchAnIndependentAggregation) {
  testing::TempDir dir;
  testing::RecordingHost host;
  ctp_standin::Timings ct;
  ct.reconnect_ms = 50;
  ctp_standin::SetTimings(ct);
  ConnectionTimings timings;
  timings.subscribePauseMs = 0;
  SetConnectionTimingsForTest(timings);
  WorkerTimings w;
  w.tickFlushMs = 500;
  w.tickWaitMs = 100;
  w.klineFlushMs = 300;
  w.sec5WaitMs = 50;
  w.cacheWriterPollMs = 10;
  w.drainLimitMs = 5000;
  w.joinLimitMs = 10000;
  SetWorkerTimingsForTest(w);
  Settings& s = EngineSettings();
  s.cacheAll = true;
  s.tickFullMode = true;  // every push becomes a stored tick
  s.storeTicks = s.storeSec5 = s.storeMin1 = s.storeMin5 = s.storeDay = s.storeMarketCacheDb = true;

  simfront::SimFrontConfig c;
  c.enable_td = false;
  c.push_rate = 40;  // per instrument
  c.start_time = "09:04:59";  // the pushes cross a minute and a 5-minute boundary
  simfront::SimFront front(c);
  std::string error;
  ASSERT_TRUE(front.Start(&error)) << error;

  ASSERT_GT(slot::Init(dir.Join("flow").c_str(), dir.Join("data").c_str(), host.callback()), 0);
  ASSERT_EQ(slot::ConnectMarket(front.md_address().c_str(), true), 0);
  ASSERT_TRUE(host.WaitFor([](const std::vector<testing::RecordedEvent>& ev) {
    for (const auto& e : ev)
      if (e.code == EventMdLogin && e.a == 1) return true;
    return false;
  }));
  std::vector<std::string> ids = {"SR503", "SR505", "CF505", "TA505", "MA505", "FG505", "AP505", "RM505",
                                  "OI505", "m2505", "y2505", "p2505", "i2505",  "c2505", "rb2505", "cu2505"};
  std::vector<char*> p;
  for (std::string& id : ids) p.push_back(id.data());
  ASSERT_EQ(slot::Subscribe(p.data(), static_cast<int>(p.size()), true), 0);

  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  front.SetPushRate(0.001);  // no further pushes; those generated reach the engine
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  const uint64_t pushed = front.pushes();
  for (int i = 0; i < 5000 && Live().processedQuotes.load() < pushed; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(Live().processedQuotes.load(), pushed);

  std::map<std::string, std::string> keys;  // key -> instrument
  {
    std::shared_lock<StateLock> lock(quoteStateLock());
    for (const auto& [key, st] : quoteStates()) keys[key] = st.instrumentId;
  }
  ASSERT_EQ(keys.size(), ids.size());
  slot::StopMarketData();
  StopEventDispatcher();
  EXPECT_EQ(DataDirectory(), dir.Join("data_Sim"));

  uint64_t stored = 0;
  for (const auto& [key, id] : keys) {
    int32_t n = 0;
    TickRecord* raw = nullptr;
    ReadTickFile(key.c_str(), "20250102", &n, &raw);
    std::vector<TickRecord> ticks(raw, raw + (raw ? n : 0));
    delete[] raw;
    stored += ticks.size();
    ASSERT_GT(ticks.size(), 10u) << key;

    int32_t n5 = 0;
    KlineBar* s5 = nullptr;
    ReadSec5File(key.c_str(), "20250102", &n5, &s5);
    ExpectSameBars(Aggregate(ticks, 5), s5, s5 ? n5 : 0, key + " sec5");
    delete[] s5;
    KlineBar* m1 = nullptr;
    int32_t n1 = GetMinNKlineData(0, key.c_str(), "20250102", 0, 0, &m1);
    ExpectSameBars(Aggregate(ticks, 60), m1, n1, key + " min1");
    delete[] m1;
    KlineBar* m5 = nullptr;
    int32_t n5m = GetMinNKlineData(1, key.c_str(), "20250102", 0, 0, &m5);
    ExpectSameBars(Aggregate(ticks, 300), m5, n5m, key + " min5");
    delete[] m5;
  }
  EXPECT_EQ(stored, pushed);
  ClearWorkerTimingsForTest();
}

}  // namespace
}  // namespace ostrevin
