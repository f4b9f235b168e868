// Two runs of the engine on one data folder inside the same bar periods:
// the second continues the bars the first stored. Every bar file must equal
// an aggregation of the stored ticks made here, each run's bars built on
// their own and a period both runs share merged (open of the first, close
// of the second, volumes and counts added); the day bar keeps its open and
// takes the day totals of the last snapshot.
#include <chrono>
#include <cstdio>
#include <map>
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
#include "OstrevinService/engine/live/quote_state.h"
#include "OstrevinService/engine/storage/day_file.h"
#include "OstrevinService/engine/storage/minute_file.h"
#include "OstrevinService/engine/storage/sec5_file.h"
#include "OstrevinService/engine/storage/tick_file.h"
#include "OstrevinService/service/connection/collect_test_support.h"
#include "OstrevinService/service/connection/connection.h"
#include "OstrevinService/service/slots.h"
#include "OstrevinService/test_support/recording_host.h"
#include "OstrevinService/test_support/test_host_events.h"
#include "OstrevinService/test_support/temp_dir.h"
#include "ctp/sim_front.h"
#include "ctp/standin_options.h"

namespace ostrevin {
namespace {


constexpr char kDay[] = "20250102";

using testing::Aggregate;
using testing::Bar;
using testing::ExpectSameBars;

// The second run's bars behind the first's; a period in both is one bar.
std::vector<Bar> Continue(std::vector<Bar> first, const std::vector<Bar>& second, int* shared) {
  for (const Bar& b : second) {
    if (!first.empty() && first.back().time == b.time) {
      Bar& m = first.back();
      m.high = std::max(m.high, b.high);
      m.low = std::min(m.low, b.low);
      m.close = b.close;
      m.volume += b.volume;
      m.count += b.count;
      ++*shared;
    } else {
      first.push_back(b);
    }
  }
  return first;
}

int64_t Volume(const std::vector<Bar>& bars) {
  int64_t v = 0;
  for (const Bar& b : bars) v += b.volume;
  return v;
}

int64_t Volume(const KlineBar* bars, int n) {
  int64_t v = 0;
  for (int i = 0; i < n; ++i) v += bars[i].volume;
  return v;
}

std::vector<TickRecord> Ticks(const std::string& key) {
  int32_t n = 0;
  TickRecord* raw = nullptr;
  (void)ReadTickFile(DataDirectory(), key.c_str(), kDay, &n, &raw);  // no file reads as none
  std::vector<TickRecord> ticks(raw, raw + (raw ? n : 0));
  delete[] raw;
  return ticks;
}

KlineBar DayBar(const std::string& key) {
  KlineBar* raw = nullptr;
  int32_t n = 0;
  (void)GetDayKlineData(DataDirectory(), key.c_str(), 0, 0, &raw, &n);  // no file reads as none
  KlineBar b = n == 1 ? raw[0] : KlineBar{};
  delete[] raw;
  return b;
}

int RisingTicks(const std::vector<TickRecord>& ticks, size_t from, size_t to) {
  int n = 0;
  for (size_t i = from; i < to; ++i) n += ticks[i].volumeDelta > 0;
  return n;
}

class RestartTest : public ::testing::Test {
 protected:
  // One run of an engine of its own (as in a freshly loaded library):
  // start, collect for runMs of pushes, stop with everything written.
  void RunOnce(simfront::SimFront& front, int runMs, size_t logins) {
    ScopedEngineState state;
    ConnectionState connection{*state};
    // Every push is a stored tick, so the test sees each run's first.
    testing::UseQuickCollectTimings(connection, /*tickFlushMs=*/500);
    ASSERT_GT(slot::Init(connection, dir_.Join("flow").c_str(), dir_.Join("data").c_str(), host_.callback()), 0);
    ASSERT_EQ(slot::ConnectMarket(connection, sink_, front.md_address().c_str(), true), 0);
    ASSERT_TRUE(host_.WaitFor([&](const std::vector<testing::RecordedEvent>& ev) {
      size_t n = 0;
      for (const auto& e : ev) n += e.code == EventMdLogin && e.a == 1;
      return n >= logins;
    }));
    const uint64_t before = front.pushes();
    ASSERT_EQ(testing::SubscribeAll(connection, ids_), 0);
    front.SetPushRate(40);
    std::this_thread::sleep_for(std::chrono::milliseconds(runMs));
    front.SetPushRate(0.001);  // pushes already made still reach the engine
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const uint64_t pushed = front.pushes() - before;
    for (int i = 0; i < 5000 && connection.engine().live.processedQuotes.load() < pushed; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(connection.engine().live.processedQuotes.load(), pushed);
    QuoteStateTable& states = connection.engine().live.states;
    states.ScanInChunks([&](StateIndex i, const QuoteState& st) { keys_.emplace(states.KeyOf(i), st.instrumentId); });
    slot::StopMarketData(connection);
    connection.engine().events.StopDispatcher();
    // The files are read back after the engine is gone, in its directory.
    reader_.dataRoot().Set(state->dataRoot.Path());
  }

  testing::TestHostEvents reader_;  // installed between the runs
  BaseInfoDb db_;
  BaseDbSnapshotSink sink_{&db_};
  testing::TempDir dir_;
  testing::RecordingHost host_;
  std::vector<std::string> ids_ = {"SR505", "CF505", "MA505", "m2505", "i2505", "rb2505", "cu2505", "ag2506"};
  std::map<std::string, std::string> keys_;  // key -> instrument
};

TEST_F(RestartTest, SecondRunContinuesTheStoredBarsOfItsPeriods) {
  simfront::SimFrontConfig c;
  c.enable_td = false;
  c.push_rate = 40;           // per instrument: 25 ms of quote time per push
  c.start_time = "09:00:30";  // both runs within one 5-second, 1-minute and 5-minute bar
  simfront::SimFront front(c);
  std::string error;
  ASSERT_TRUE(front.Start(&error)) << error;

  ASSERT_NO_FATAL_FAILURE(RunOnce(front, 800, 1));
  ASSERT_EQ(keys_.size(), ids_.size());
  std::map<std::string, size_t> firstRunTicks;
  std::map<std::string, KlineBar> firstDay;
  for (const auto& [key, id] : keys_) {
    firstRunTicks[key] = Ticks(key).size();
    firstDay[key] = DayBar(key);
    ASSERT_GT(firstRunTicks[key], 5u) << key;
  }
  ASSERT_NO_FATAL_FAILURE(RunOnce(front, 800, 2));
  EXPECT_EQ(DataDirectory(), dir_.Join("data_Sim"));

  // The minute files, by GetMinNKlineData's kind: one and five minutes.
  struct Minutes {
    int kind;
    int64_t period;
    const char* name;
    int shared = 0;
    int64_t want = 0, got = 0;
  };
  Minutes minutes[] = {{0, 60, " min1"}, {1, 300, " min5"}};
  int shared5 = 0;
  for (const auto& [key, id] : keys_) {
    const std::vector<TickRecord> all = Ticks(key);
    const size_t split = firstRunTicks[key];
    ASSERT_GT(all.size(), split + 5) << key;
    const std::vector<TickRecord> one(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(split));
    const std::vector<TickRecord> two(all.begin() + static_cast<std::ptrdiff_t>(split), all.end());

    int32_t n5 = 0;
    KlineBar* s5 = nullptr;
    (void)ReadSec5File(DataDirectory(), key.c_str(), kDay, &n5, &s5);  // no file reads as none
    ExpectSameBars(Continue(Aggregate(one, 5), Aggregate(two, 5), &shared5), s5, s5 ? n5 : 0, key + " sec5");
    delete[] s5;
    for (Minutes& m : minutes) {
      KlineBar* bars = nullptr;
      int32_t n = 0;
      (void)GetMinNKlineData(DataDirectory(), m.kind, key.c_str(), kDay, 0, 0, &bars, &n);  // no file reads as none
      const std::vector<Bar> want = Continue(Aggregate(one, m.period), Aggregate(two, m.period), &m.shared);
      ExpectSameBars(want, bars, n, key + m.name);
      m.want += Volume(want);
      m.got += Volume(bars, n);
      delete[] bars;
    }

    const KlineBar day = DayBar(key);
    const KlineBar& before = firstDay[key];
    const TickRecord last = all.back();
    const int64_t lastVolume = last.volume;  // copies: the record is packed
    const double lastTurnover = last.turnover;
    EXPECT_EQ(day.open, before.open) << key;
    EXPECT_GE(day.high, before.high) << key;
    EXPECT_LE(day.low, before.low) << key;
    EXPECT_EQ(day.volume, lastVolume) << key;
    EXPECT_EQ(day.turnover, lastTurnover) << key;
    EXPECT_EQ(day.tickCount, RisingTicks(all, 0, split) + RisingTicks(all, split, all.size())) << key;
  }
  // Each instrument's runs share their 1-minute and 5-minute bar.
  for (const Minutes& m : minutes) EXPECT_EQ(m.shared, static_cast<int>(keys_.size())) << m.name;
  std::printf("restart: 1-minute bars hold %lld of %lld traded, 5-minute bars %lld of %lld; shared 5-second bars %d\n",
              static_cast<long long>(minutes[0].got), static_cast<long long>(minutes[0].want),
              static_cast<long long>(minutes[1].got), static_cast<long long>(minutes[1].want), shared5);
}

}  // namespace
}  // namespace ostrevin
