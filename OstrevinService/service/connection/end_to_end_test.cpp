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

#include "OstrevinService/engine/live/engine_state.h"
#include "OstrevinService/service/basedb/base_info_db.h"
#include "OstrevinService/service/basedb/market_cache_sink.h"
#include "OstrevinService/core/data_directory.h"
#include "OstrevinService/core/host_events.h"
#include "OstrevinService/core/settings.h"
#include "OstrevinService/engine/live/live_engine.h"
#include "OstrevinService/engine/live/md_session.h"
#include "OstrevinService/engine/live/quote_state.h"
#include "OstrevinService/engine/storage/minute_file.h"
#include "OstrevinService/engine/storage/sec5_file.h"
#include "OstrevinService/engine/storage/tick_file.h"
#include "OstrevinService/service/connection/collect_test_support.h"
#include "OstrevinService/service/connection/connection.h"
#include "OstrevinService/service/slots.h"
#include "OstrevinService/test_support/recording_host.h"
#include "OstrevinService/test_support/temp_dir.h"
#include "ctp/sim_front.h"
#include "ctp/standin_options.h"

namespace ostrevin {
namespace {


using testing::Aggregate;
using testing::Bar;
using testing::ExpectSameBars;

TEST(EndToEnd, TickFilesHoldEveryPushAndBarsMatchAnIndependentAggregation) {
  BaseInfoDb db;  // the MarketCache rows the workers write
  BaseDbSnapshotSink sink(&db);
  ScopedEngineState state;
  ConnectionState connection{*state};
  testing::TempDir dir;
  testing::RecordingHost host;
  testing::UseQuickCollectTimings(connection, /*tickFlushMs=*/500);

  simfront::SimFrontConfig c;
  c.enable_td = false;
  c.push_rate = 40;  // per instrument
  c.start_time = "09:04:59";  // the pushes cross a minute and a 5-minute boundary
  simfront::SimFront front(c);
  std::string error;
  ASSERT_TRUE(front.Start(&error)) << error;

  ASSERT_GT(slot::Init(connection, dir.Join("flow").c_str(), dir.Join("data").c_str(), host.callback()), 0);
  ASSERT_EQ(slot::ConnectMarket(connection, sink, front.md_address().c_str(), true), 0);
  ASSERT_TRUE(host.WaitFor([](const std::vector<testing::RecordedEvent>& ev) {
    for (const auto& e : ev)
      if (e.code == EventMdLogin && e.a == 1) return true;
    return false;
  }));
  std::vector<std::string> ids = {"SR503", "SR505", "CF505", "TA505", "MA505", "FG505", "AP505", "RM505",
                                  "OI505", "m2505", "y2505", "p2505", "i2505",  "c2505", "rb2505", "cu2505"};
  ASSERT_EQ(testing::SubscribeAll(connection, ids), 0);

  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  front.SetPushRate(0.001);  // no further pushes; those generated reach the engine
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  const uint64_t pushed = front.pushes();
  for (int i = 0; i < 5000 && connection.engine().live.processedQuotes.load() < pushed; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(connection.engine().live.processedQuotes.load(), pushed);

  std::map<std::string, std::string> keys;  // key -> instrument
  QuoteStateTable& states = connection.engine().live.states;
  states.ScanInChunks([&](StateIndex i, const QuoteState& st) { keys[states.KeyOf(i)] = st.instrumentId; });
  ASSERT_EQ(keys.size(), ids.size());
  slot::StopMarketData(connection);
  connection.engine().events.StopDispatcher();
  EXPECT_EQ(DataDirectory(), dir.Join("data_Sim"));

  uint64_t stored = 0;
  for (const auto& [key, id] : keys) {
    int32_t n = 0;
    TickRecord* raw = nullptr;
    (void)ReadTickFile(DataDirectory(), key.c_str(), "20250102", &n, &raw);  // no file reads as none
    std::vector<TickRecord> ticks(raw, raw + (raw ? n : 0));
    delete[] raw;
    stored += ticks.size();
    ASSERT_GT(ticks.size(), 10u) << key;

    int32_t n5 = 0;
    KlineBar* s5 = nullptr;
    (void)ReadSec5File(DataDirectory(), key.c_str(), "20250102", &n5, &s5);  // no file reads as none
    ExpectSameBars(Aggregate(ticks, 5), s5, s5 ? n5 : 0, key + " sec5");
    delete[] s5;
    KlineBar* m1 = nullptr;
    int32_t n1 = 0;
    (void)GetMinNKlineData(DataDirectory(), 0, key.c_str(), "20250102", 0, 0, &m1, &n1);  // no file reads as none
    ExpectSameBars(Aggregate(ticks, 60), m1, n1, key + " min1");
    delete[] m1;
    KlineBar* m5 = nullptr;
    int32_t n5m = 0;
    (void)GetMinNKlineData(DataDirectory(), 1, key.c_str(), "20250102", 0, 0, &m5, &n5m);  // no file reads as none
    ExpectSameBars(Aggregate(ticks, 300), m5, n5m, key + " min5");
    delete[] m5;
  }
  EXPECT_EQ(stored, pushed);
}

}  // namespace
}  // namespace ostrevin
