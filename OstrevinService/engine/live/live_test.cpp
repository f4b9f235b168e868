// The live pipeline without a front: quotes pushed into the adapter, the
// consumer's states, and what the storage threads leave on disk.
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <thread>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OstrevinService/core/data_directory.h"
#include "OstrevinService/core/host_events.h"
#include "OstrevinService/core/quote_pool.h"
#include "OstrevinService/core/settings.h"
#include "OstrevinService/engine/core/market_rules.h"
#include "OstrevinService/engine/live/engine_state.h"
#include "OstrevinService/engine/live/live_engine.h"
#include "OstrevinService/engine/live/md_session.h"
#include "OstrevinService/engine/live/md_spi.h"
#include "OstrevinService/engine/live/quote_state.h"
#include "OstrevinService/engine/storage/day_file.h"
#include "OstrevinService/engine/storage/minute_file.h"
#include "OstrevinService/engine/storage/sec5_file.h"
#include "OstrevinService/engine/storage/tick_file.h"
#include "OstrevinService/test_support/eventually.h"
#include "OstrevinService/test_support/recording_host.h"
#include "OstrevinService/test_support/temp_dir.h"
#include "OstrevinService/test_support/installed_data_directory.h"
#include "common/codepage.h"
#include "common/cst_clock.h"
#include "common/text.h"

namespace ostrevin {
namespace {

using testing::RecordingHost;
using testing::Eventually;
using testing::TempDir;

CThostFtdcDepthMarketDataField Depth(const char* id, const char* day, int seconds, int volume, double price) {
  CThostFtdcDepthMarketDataField f;
  std::memset(&f, 0, sizeof f);
  CopyField(f.InstrumentID, id);
  CopyField(f.ExchangeID, "SHFE");
  CopyField(f.TradingDay, day);
  CopyField(f.ActionDay, day);
  char time[32];
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", (9 + seconds / 3600) % 24, seconds / 60 % 60, seconds % 60);
  CopyField(f.UpdateTime, time);
  f.Volume = volume;
  f.LastPrice = price;
  f.OpenPrice = f.HighestPrice = f.LowestPrice = price;
  f.Turnover = price * volume;
  f.OpenInterest = 1000 + volume;
  f.PreOpenInterest = 1000;
  f.BidPrice1 = price - 1;
  f.AskPrice1 = price + 1;
  return f;
}

std::string Key(const char* id) { return std::string("30#") + id; }

std::vector<TickRecord> Ticks(const std::string& key, const char* day) {
  int32_t count = 0;
  TickRecord* out = nullptr;
  (void)ReadTickFile(DataDirectory(), key.c_str(), day, &count, &out);  // no file reads as none
  std::vector<TickRecord> v(out, out + (out ? count : 0));
  delete[] out;
  return v;
}

std::vector<KlineBar> Sec5(const std::string& key, const char* day) {
  int32_t count = 0;
  KlineBar* out = nullptr;
  (void)ReadSec5File(DataDirectory(), key.c_str(), day, &count, &out);  // no file reads as none
  std::vector<KlineBar> v(out, out + (out ? count : 0));
  delete[] out;
  return v;
}

std::vector<KlineBar> Minutes(int mode, const std::string& key, const char* day) {
  KlineBar* out = nullptr;
  int32_t n = 0;
  (void)GetMinNKlineData(DataDirectory(), static_cast<uint8_t>(mode), key.c_str(), day, 0, 0, &out, &n);  // no file reads as none
  std::vector<KlineBar> v(out, out + (n > 0 ? n : 0));
  delete[] out;
  return v;
}

std::vector<KlineBar> Days(const std::string& key) {
  KlineBar* out = nullptr;
  int32_t n = 0;
  (void)GetDayKlineData(DataDirectory(), key.c_str(), 0, 0, &out, &n);  // no file reads as none
  std::vector<KlineBar> v(out, out + (n > 0 ? n : 0));
  delete[] out;
  return v;
}

class LiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.Install();
    testing::SetInstalledDataDirectory(dir_.Join("data"));
    Settings& s = state_->settings;
    s.cacheAll = true;
    s.tickFullMode = false;
    s.storeTicks = s.storeSec5 = s.storeMin1 = s.storeMin5 = s.storeDay = true;
    s.storeMarketCacheDb = false;  // no database in these tests
    WorkerTimings t;
    t.tickFlushMs = 60000;  // nothing is written before the stop unless forced
    t.tickWaitMs = 50;
    t.klineFlushMs = 0;
    t.sec5WaitMs = 20;
    t.cacheWriterPollMs = 10;
    t.drainLimitMs = 5000;
    t.joinLimitMs = 5000;
    SetWorkerTimingsForTest(engine(), t);
    state_->events.StartDispatcher();
    ASSERT_TRUE(StartQuoteWorker(engine()));
  }
  void TearDown() override { state_->Stop(); }
  void Push(const CThostFtdcDepthMarketDataField& f) { EnqueueDepthQuote(engine(), &f); }
  LiveEngine& engine() { return state_->live; }

  ScopedEngineState state_;  // a fresh engine for each test
  TempDir dir_;
  RecordingHost host_;
};

TEST_F(LiveTest, QuotesBecomeEventsTicksAndBarsAllOnDiskAfterStop) {
  // 09:00:00 .. 09:01:10 every 2 s with rising volume; the first quote only
  // opens the state.
  const int n = 36;
  for (int i = 0; i < n; ++i) Push(Depth("rb2605", "20250102", i * 2, 10 + i * 3, 3500 + (i % 7)));
  ASSERT_TRUE(host_.WaitForCount(EventQuote, n));
  StopQuoteWorker(engine());

  std::vector<TickRecord> ticks = Ticks(Key("rb2605"), "20250102");
  ASSERT_EQ(ticks.size(), static_cast<size_t>(n - 1));  // the first has no volume change
  EXPECT_EQ(int64_t{ticks.back().volume}, 10 + (n - 1) * 3);

  // 5-second bars: every closed bar and the open one, each once.
  std::vector<KlineBar> s5 = Sec5(Key("rb2605"), "20250102");
  ASSERT_FALSE(s5.empty());
  for (size_t i = 1; i < s5.size(); ++i) EXPECT_LT(int64_t{s5[i - 1].timestamp}, int64_t{s5[i].timestamp});
  EXPECT_EQ(double{s5.back().close}, 3500 + ((n - 1) % 7));

  // Minute bars 09:01 and 09:02 (the open one), volume of every change but
  // the one that opened the first bar.
  std::vector<KlineBar> m1 = Minutes(0, Key("rb2605"), "20250102");
  ASSERT_EQ(m1.size(), 2u);
  EXPECT_EQ(m1[0].volume + m1[1].volume, (n - 2) * 3);
  std::vector<KlineBar> m5 = Minutes(1, Key("rb2605"), "20250102");
  ASSERT_EQ(m5.size(), 1u);
  std::vector<KlineBar> day = Days(Key("rb2605"));
  ASSERT_EQ(day.size(), 1u);
  EXPECT_EQ(int64_t{day[0].volume}, 10 + (n - 1) * 3);
}

TEST_F(LiveTest, UnchangedQuoteRaisesNoEventAndFullModeStoresIt) {
  state_->settings.tickFullMode = true;
  CThostFtdcDepthMarketDataField f = Depth("cu2605", "20250102", 0, 10, 70000);
  Push(f);
  CopyField(f.UpdateTime, "09:00:01");  // a later time only: not a change
  Push(f);
  f.BidVolume3 = 7;  // a book change: an event, no bar
  Push(f);
  ASSERT_TRUE(host_.WaitForCount(EventQuote, 2));
  StopQuoteWorker(engine());
  EXPECT_EQ(host_.Count(EventQuote), 2u);
  EXPECT_EQ(Ticks(Key("cu2605"), "20250102").size(), 3u);
  EXPECT_TRUE(Minutes(0, Key("cu2605"), "20250102").empty());
}

// Every (exchange, instrument) reaches its own state, whether its texts are
// short or long, alike in their first bytes, or shared with another
// exchange; each state ends with its own last quote.
TEST_F(LiveTest, EachExchangeAndInstrumentKeepsItsOwnState) {
  struct Id {
    const char* exchange;
    const char* instrument;
  };
  const Id ids[] = {
      {"SHFE", "rb2605"},           {"DCE", "rb2605"},  // one id on two exchanges
      {"SHFE", "rb2605C3000"},      // just fits beside its exchange
      {"SHFE", "rb2605C30000"},     // one byte more
      {"SHFE", "rb2605-C-3000-x1"}, {"SHFE", "rb2605-C-3000-x2"},  // long, alike up to the last byte
      {"CZCE", "rb2605-C-3000-x1"},
  };
  const int rounds = 3;
  for (int r = 0; r < rounds; ++r) {
    for (size_t k = 0; k < std::size(ids); ++k) {
      CThostFtdcDepthMarketDataField f =
          Depth(ids[k].instrument, "20250102", r, static_cast<int>(100 * (k + 1) + r), 3000.0 + static_cast<double>(k));
      CopyField(f.ExchangeID, ids[k].exchange);
      Push(f);
    }
  }
  StopQuoteWorker(engine());
  StateReadLock lock(&engine().states.lock);
  EXPECT_EQ(engine().states.size(), std::size(ids));
  for (size_t k = 0; k < std::size(ids); ++k) {
    const QuoteState* st = engine().states.Find(MakeStateKey(ids[k].exchange, ids[k].instrument));
    ASSERT_NE(st, nullptr) << ids[k].exchange << " " << ids[k].instrument;
    EXPECT_EQ(st->instrumentId, ids[k].instrument);
    EXPECT_EQ(FieldView(st->snapshot.ExchangeID, sizeof st->snapshot.ExchangeID), ids[k].exchange);
    const int volume = st->snapshot.Volume;  // a packed record's field, read by value
    EXPECT_EQ(volume, static_cast<int>(100 * (k + 1) + rounds - 1)) << ids[k].instrument;
  }
}

TEST_F(LiveTest, CacheListFiltersWhenCachingAllIsOff) {
  state_->settings.cacheAll = false;
  engine().session.SetCacheList("al2605");
  Push(Depth("zn2605", "20250102", 0, 1, 20000));
  Push(Depth("al2605", "20250102", 0, 1, 19000));
  ASSERT_TRUE(host_.WaitForCount(EventQuote, 1));
  StopQuoteWorker(engine());
  StateReadLock lock(&engine().states.lock);
  EXPECT_NE(engine().states.Find(Key("al2605")), nullptr);
  EXPECT_EQ(engine().states.Find(Key("zn2605")), nullptr);
}

TEST_F(LiveTest, NewTradingDayAcrossManyInstrumentsLosesAndMisfilesNothing) {
  const int instruments = 40;
  auto id = [](int i) { return "ag" + std::to_string(2600 + i); };
  // Day one: 5 quotes each; day two: 4 quotes each, interleaved so that the
  // first instrument moves the trading day and the others follow.
  for (int q = 0; q < 5; ++q)
    for (int i = 0; i < instruments; ++i) Push(Depth(id(i).c_str(), "20250102", 3600 * 5 + q * 10, 100 + q, 5000 + q));
  for (int q = 0; q < 4; ++q)
    for (int i = 0; i < instruments; ++i) Push(Depth(id(i).c_str(), "20250103", q * 10, 1 + q, 5100 + q));
  // A late quote of day one after the move: never written into day two.
  Push(Depth(id(0).c_str(), "20250102", 3600 * 5 + 60, 200, 5999));
  ASSERT_TRUE(Eventually([&] { return engine().processedQuotes.load() == static_cast<uint64_t>(instruments * 9 + 1); }));
  StopQuoteWorker(engine());
  EXPECT_EQ(engine().tradingDay.Text(), "20250103");
  EXPECT_EQ(engine().staleQuotes.load(), 1u);
  for (int i = 0; i < instruments; ++i) {
    std::string key = Key(id(i).c_str());
    std::vector<TickRecord> one = Ticks(key, "20250102");
    std::vector<TickRecord> two = Ticks(key, "20250103");
    ASSERT_EQ(one.size(), 4u) << key;  // the first quote of day one has no change
    for (const TickRecord& t : one) EXPECT_GE(int64_t{t.volume}, 100);
    ASSERT_EQ(two.size(), 4u) << key;  // each day-two quote changes the volume
    for (const TickRecord& t : two) EXPECT_LT(int64_t{t.volume}, 100);
    EXPECT_FALSE(Sec5(key, "20250102").empty());
    EXPECT_EQ(Days(key).size(), 2u) << key;
  }
}

TEST_F(LiveTest, FullPoolDropsOnlyTheEvent) {
  std::vector<QuoteSnapshot*> taken;
  while (QuoteSnapshot* b = state_->events.pool().Alloc()) taken.push_back(b);
  for (int i = 0; i < 6; ++i) Push(Depth("ni2605", "20250102", i, 1 + i, 120000 + i));
  ASSERT_TRUE(Eventually([this] { return engine().processedQuotes.load() == 6; }));
  for (QuoteSnapshot* b : taken) state_->events.pool().Free(b);
  StopQuoteWorker(engine());
  EXPECT_EQ(host_.Count(EventQuote), 0u);
  EXPECT_EQ(engine().eventsDropped.load(), 6u);
  size_t warnings = 0;
  for (const std::string& line : host_.Logs())
    if (AnsiToUtf8(line).find("行情内存池已满") != std::string::npos) ++warnings;
  EXPECT_EQ(warnings, 1u);  // one episode, one opening line
  EXPECT_TRUE(host_.HasLogContaining(Utf8ToAnsi("期间共丢弃行情事件6条")));  // and its count at the stop
  EXPECT_EQ(Ticks(Key("ni2605"), "20250102").size(), 5u);
}

// In front of every tick write: while the gate is shut the disk is stuck,
// then each write takes a millisecond.
std::atomic<bool> g_gateOpen{false};
void SlowTickWrite() {
  while (!g_gateOpen.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Sum of the counts that lines containing marker report after it.
uint64_t CountsAfter(const std::vector<std::string>& logs, const std::string& marker) {
  uint64_t sum = 0;
  for (const std::string& gbk : logs) {
    const std::string line = AnsiToUtf8(gbk);
    size_t at = line.find(marker);
    if (at != std::string::npos) sum += std::strtoull(line.c_str() + at + marker.size(), nullptr, 10);
  }
  return sum;
}

TEST_F(LiveTest, OverloadStaysWithinBoundsAndEveryAcceptedQuoteIsStored) {
  LiveEngine& e = engine();
  const uint64_t bound = 200 * sizeof(TickRecord);
  e.tickBufferLimit = bound;
  e.queueLimit = 1000;
  g_gateOpen = false;
  e.tickWriteHook = &SlowTickWrite;
  const int instruments = 8, rounds = 1000;
  auto id = [](int i) { return "ov" + std::to_string(2601 + i); };
  // Volume rises with every quote: each accepted quote after an
  // instrument's first is a tick and every accepted quote an event.
  auto push = [&](int from, int to) {
    for (int r = from; r < to; ++r)
      for (int i = 0; i < instruments; ++i) Push(Depth(id(i).c_str(), "20250102", r, 1 + r, 100 + i));
  };
  // Stuck disk: the consumer stops at the tick bound, the queue fills and
  // the rest is refused at once; one line opens the episode.
  push(0, rounds);
  const uint64_t refusedStuck = e.refusedQuotes.load();
  EXPECT_GE(refusedStuck, static_cast<uint64_t>(instruments * rounds) - 1000 - 200 - instruments);
  size_t opened = 0;
  for (const std::string& line : host_.Logs())
    if (AnsiToUtf8(line).find("行情队列已满(1000)") != std::string::npos) ++opened;
  EXPECT_EQ(opened, 1u);
  // A slow disk: everything accepted drains.
  g_gateOpen = true;
  const uint64_t acceptedStuck = static_cast<uint64_t>(instruments * rounds) - refusedStuck;
  ASSERT_TRUE(Eventually([&] { return e.processedQuotes.load() == acceptedStuck; }));
  push(rounds, 2 * rounds);
  StopQuoteWorker(engine());
  e.tickWriteHook = nullptr;

  const uint64_t pushed = static_cast<uint64_t>(2 * instruments * rounds);
  const uint64_t refused = e.refusedQuotes.load();
  const uint64_t accepted = pushed - refused;
  EXPECT_EQ(e.processedQuotes.load(), accepted);
  EXPECT_LE(e.peakTickBytes.load(), bound);
  EXPECT_GT(e.peakTickBytes.load(), bound / 2);
  EXPECT_EQ(e.bufferedTickBytes.load(), 0u);
  uint64_t stored = 0;
  for (int i = 0; i < instruments; ++i) {
    std::vector<TickRecord> ticks = Ticks(Key(id(i).c_str()), "20250102");
    for (size_t k = 1; k < ticks.size(); ++k) ASSERT_LT(int64_t{ticks[k - 1].volume}, int64_t{ticks[k].volume});
    stored += ticks.size();
  }
  EXPECT_EQ(stored, accepted - instruments);  // the first quote of each opens its state
  // Every refusal is in the closing lines' counts, every accepted quote an
  // event or a counted drop.
  EXPECT_EQ(CountsAfter(host_.Logs(), "期间共拒绝推送行情"), refused);
  ASSERT_TRUE(host_.WaitForCount(EventQuote, accepted - e.eventsDropped.load(), 20000));
  EXPECT_EQ(host_.Count(EventQuote) + e.eventsDropped.load(), accepted);
}

TEST_F(LiveTest, FullStateTableCountsNewInstrumentsQuotesWithOneEpisode) {
  engine().states.LimitCapacityForTest(2);
  int seconds = 0;
  for (int round = 1; round <= 3; ++round)
    for (const char* id : {"cu2605", "al2605", "zn2605", "ni2605"})
      Push(Depth(id, "20250102", seconds++, round, 20000 + round));
  ASSERT_TRUE(Eventually([this] { return engine().processedQuotes.load() == 12; }));
  StopQuoteWorker(engine());
  EXPECT_EQ(engine().tableFullQuotes.load(), 6u);  // zn and ni, three quotes each
  size_t opened = 0;
  for (const std::string& line : host_.Logs())
    if (AnsiToUtf8(line).find("合约状态表已满(2)") != std::string::npos) ++opened;
  EXPECT_EQ(opened, 1u);
  EXPECT_EQ(CountsAfter(host_.Logs(), "期间共忽略新合约行情"), 6u);  // closed at the stop
  // The instruments already in the table go on as before (a first quote
  // trades nothing).
  EXPECT_EQ(Ticks(Key("cu2605"), "20250102").size(), 2u);
  EXPECT_EQ(Ticks(Key("al2605"), "20250102").size(), 2u);
  EXPECT_TRUE(Ticks(Key("zn2605"), "20250102").empty());
}

TEST_F(LiveTest, FailedTickWriteKeepsTheBatch) {
  // A directory where the tick file belongs makes every write fail.
  Push(Depth("pb2605", "20250102", 0, 1, 16000));
  ASSERT_TRUE(host_.WaitForCount(EventQuote, 1));
  std::string path = dir_.Join("data") + "/QuoteData/20250102/30#pb2605.tick";
  ASSERT_TRUE(std::filesystem::create_directories(path));
  for (int i = 1; i < 4; ++i) Push(Depth("pb2605", "20250102", i, 1 + i, 16000 + i));
  ASSERT_TRUE(host_.WaitForCount(EventQuote, 4));
  StopQuoteWorker(engine());  // the final pass fails: the ticks stay buffered
  {
    StateReadLock lock(&engine().states.lock);
    const QuoteState* st = engine().states.Find(Key("pb2605"));
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->tickBuffer.size(), 3u);
  }
  std::filesystem::remove(path);
  ASSERT_TRUE(StartQuoteWorker(engine()));
  StopQuoteWorker(engine());
  EXPECT_EQ(Ticks(Key("pb2605"), "20250102").size(), 3u);
}

TEST_F(LiveTest, FailedSec5WriteKeepsTheBars) {
  // As with ticks: a directory where the file belongs fails every write,
  // the final pass too; the bars wait in the state for the next run.
  Push(Depth("pb2605", "20250102", 0, 1, 16000));
  ASSERT_TRUE(host_.WaitForCount(EventQuote, 1));
  std::string path = dir_.Join("data") + "/Sec5KData/20250102/30#pb2605.sec5";
  ASSERT_TRUE(std::filesystem::create_directories(path));
  for (int i = 1; i < 5; ++i) Push(Depth("pb2605", "20250102", 5 * i, 1 + i, 16000 + i));
  ASSERT_TRUE(host_.WaitForCount(EventQuote, 5));
  StopQuoteWorker(engine());
  size_t kept = 0;
  {
    StateReadLock lock(&engine().states.lock);
    const QuoteState* st = engine().states.Find(Key("pb2605"));
    ASSERT_NE(st, nullptr);
    kept = st->closedSec5Bars.size() + (st->sec5Bar.timestamp != 0 ? 1 : 0);
  }
  EXPECT_GE(kept, 2u);
  std::filesystem::remove(path);
  ASSERT_TRUE(StartQuoteWorker(engine()));
  StopQuoteWorker(engine());
  EXPECT_EQ(Sec5(Key("pb2605"), "20250102").size(), kept);
}

TEST_F(LiveTest, WithoutAFlushIntervalTicksAreWrittenAsTheyArrive) {
  StopQuoteWorker(engine());
  WorkerTimings t;
  t.tickFlushMs = 0;      // write at once
  t.tickWaitMs = 600000;  // no scan of every state meanwhile: the named states alone
  t.sec5WaitMs = 20;
  t.drainLimitMs = t.joinLimitMs = 5000;
  SetWorkerTimingsForTest(engine(), t);
  ASSERT_TRUE(StartQuoteWorker(engine()));
  const std::string key = Key("fu2605");
  for (int i = 0; i < 3; ++i) Push(Depth("fu2605", "20250102", i, 1 + i, 3000 + i));
  EXPECT_TRUE(Eventually([&] { return Ticks(key, "20250102").size() == 2; }));
  for (int i = 3; i < 5; ++i) Push(Depth("fu2605", "20250102", i, 1 + i, 3000 + i));
  EXPECT_TRUE(Eventually([&] { return Ticks(key, "20250102").size() == 4; }));
  StopQuoteWorker(engine());
  EXPECT_EQ(Ticks(key, "20250102").size(), 4u);  // each once
}

TEST_F(LiveTest, ASteadyStreamFillsWrittenTickBuffersAgainWithoutAllocating) {
  StopQuoteWorker(engine());
  WorkerTimings t;
  t.tickFlushMs = 0;  // written as they arrive
  t.tickWaitMs = 600000;
  t.sec5WaitMs = 20;
  t.drainLimitMs = t.joinLimitMs = 5000;
  SetWorkerTimingsForTest(engine(), t);
  ASSERT_TRUE(StartQuoteWorker(engine()));
  LiveEngine& e = engine();
  const int instruments = 6, perRound = 40;
  auto id = [](int i) { return "st" + std::to_string(2601 + i); };
  // Each round buffers up to 40 ticks per instrument (beyond the smallest
  // buffer) and is written before the next.
  auto round = [&](int r) {
    for (int k = 0; k < perRound; ++k) {
      const int n = r * perRound + k;
      for (int i = 0; i < instruments; ++i) Push(Depth(id(i).c_str(), "20250102", n, 1 + n, 100 + i));
    }
    const uint64_t pushed = static_cast<uint64_t>((r + 1) * perRound * instruments);
    return Eventually([&] { return e.processedQuotes.load() == pushed && e.bufferedTickBytes.load() == 0; });
  };
  // Once the buffers the stream needs exist (how soon depends on how the
  // writer's takes fall), round after round allocates none.
  int rounds = 0, quiet = 0;
  uint64_t fresh = e.freshTickBuffers.load();
  for (; rounds < 60 && quiet < 8; ++rounds) {
    ASSERT_TRUE(round(rounds));
    EXPECT_LE(e.tickSpares.bytes(), e.tickBufferLimit.load());
    EXPECT_LE(e.tickSpares.takerBytes(), e.tickBufferLimit.load() / kTickSpareShare);
    const uint64_t now = e.freshTickBuffers.load();
    quiet = now == fresh ? quiet + 1 : 0;
    fresh = now;
  }
  EXPECT_EQ(quiet, 8) << "still allocating after " << rounds << " rounds";
  StopQuoteWorker(engine());
  EXPECT_EQ(e.tickSpares.bytes(), 0u);
  for (int i = 0; i < instruments; ++i)
    EXPECT_EQ(Ticks(Key(id(i).c_str()), "20250102").size(), static_cast<size_t>(rounds * perRound - 1));
}

int64_t AtCloseNow() { return (CstMidnightEpoch(2025, 1, 2) + 15 * 3600 + 30) * 1000; }

TEST_F(LiveTest, PeriodEndForcesOpenBarsAndTicksToDisk) {
  // 15:00:30 CST: the day session's end minute. Nothing else would write
  // before the stop (tick interval 60 s, no periodic bar rewrite). The clock
  // moves there only once the quotes are in their state: the end is forced
  // once per minute, and a loaded machine may run that pass first.
  for (int i = 0; i < 4; ++i) Push(Depth("zc2605", "20250102", 5 * 3600 + 59 * 60 + i, 1 + i, 800 + i));
  const std::string key = Key("zc2605");
  ASSERT_TRUE(Eventually([this] { return engine().processedQuotes.load() == 4; }));
  SetNowSourceForTest(&AtCloseNow);
  EXPECT_TRUE(Eventually([&] { return Sec5(key, "20250102").size() == 1; }));
  EXPECT_TRUE(Eventually([&] { return Ticks(key, "20250102").size() == 3; }));
  SetNowSourceForTest(nullptr);
}

TEST_F(LiveTest, WorkersCarryTheirNamesForTop) {
  // A name longer than the kernel's 15 characters is refused and the
  // thread keeps the program's name.
  std::multiset<std::string> names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name.rfind("ov-", 0) == 0) names.insert(name);
  }
  EXPECT_EQ(names, (std::multiset<std::string>{"ov-cache-writer", "ov-consumer", "ov-kline-writer", "ov-sec5-writer",
                                               "ov-tick-writer"}));
}

TEST(LiveNoConsumer, QuotesAreDroppedAndCountedWithOneLine) {
  ScopedEngineState state;
  RecordingHost host;
  host.Install();
  CThostFtdcDepthMarketDataField f = Depth("sn2605", "20250102", 0, 1, 200000);
  CustomMdSpi spi(state->live);
  for (int i = 0; i < 3; ++i) spi.OnRtnDepthMarketData(&f);
  spi.OnRtnDepthMarketData(nullptr);
  EXPECT_EQ(state->live.droppedQuotes.load(), 3u);
  EXPECT_EQ(host.Logs().size(), 1u);
  EXPECT_EQ(state->live.queue.Waiting(), 0u);
}

TEST(LiveStop, WithoutStartReturnsAtOnceAndLogsNothing) {
  ScopedEngineState state;
  RecordingHost host;
  host.Install();
  StopQuoteWorker(state->live);
  EXPECT_TRUE(host.Logs().empty());
}

}  // namespace
}  // namespace ostrevin

namespace ostrevin {
namespace {

// Two engine states made, used and destroyed one after the other in one
// process: the second starts as clean as the first (no states, counters,
// subscriptions or pool blocks left over) and leaves nothing installed.
TEST(EngineStateLife, MadeUsedAndDestroyedTwiceGivesTwoCleanRuns) {
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_EQ(InstalledHostEvents(), nullptr);
    TempDir dir;
    RecordingHost host;
    {
      ScopedEngineState state;
      ASSERT_EQ(InstalledHostEvents(), &state->events);
      host.Install();
      testing::SetInstalledDataDirectory(dir.Join("data"));
      state->settings.cacheAll = true;
      state->settings.storeMarketCacheDb = false;
      LiveEngine& e = state->live;
      EXPECT_EQ(e.processedQuotes.load(), 0u);
      {
        StateReadLock lock(&e.states.lock);
        EXPECT_TRUE(e.states.empty());
      }
      EXPECT_TRUE(e.session.SubscribedListText().empty());
      ASSERT_TRUE(state->events.StartDispatcher());
      ASSERT_TRUE(StartQuoteWorker(e));
      const int n = 12;
      for (int i = 0; i < n; ++i) {
        CThostFtdcDepthMarketDataField f = Depth("rb2605", "20250102", i * 2, 10 + i, 3500 + i);
        EnqueueDepthQuote(e, &f);
      }
      ASSERT_TRUE(host.WaitForCount(EventQuote, n));
      state->Stop();
      EXPECT_EQ(e.processedQuotes.load(), static_cast<uint64_t>(n));
      EXPECT_EQ(state->events.pool().InUse(), 0u);
      EXPECT_FALSE(state->events.DispatcherRunning());
      EXPECT_EQ(Ticks(Key("rb2605"), "20250102").size(), static_cast<size_t>(n - 1));
    }
    EXPECT_EQ(InstalledHostEvents(), nullptr);
    testing::SetInstalledDataDirectory("");
  }
}

// The trading day and the data directory are each engine state's own: a
// second engine starts with neither, takes an earlier day than the first one
// reached (a day kept across engines would refuse it, and the second
// engine's quotes would go into the first one's day) and writes under its
// own directory only.
TEST(EngineStateLife, EnginesOneAfterTheOtherKeepTheirOwnDayAndDirectory) {
  const char* const days[] = {"20250103", "20250102"};
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    TempDir dir;
    RecordingHost host;
    ScopedEngineState state;
    host.Install();
    EXPECT_EQ(state->tradingDay.Text(), "");
    EXPECT_EQ(state->dataRoot.Path(), "");
    state->dataRoot.Set(dir.Join("data"));
    state->settings.cacheAll = true;
    state->settings.storeMarketCacheDb = false;
    LiveEngine& e = state->live;
    ASSERT_TRUE(state->events.StartDispatcher());
    ASSERT_TRUE(StartQuoteWorker(e));
    for (int i = 0; i < 2; ++i) {
      CThostFtdcDepthMarketDataField f = Depth("rb2605", days[run], i * 2, 10 + i, 3500 + i);
      EnqueueDepthQuote(e, &f);
    }
    ASSERT_TRUE(host.WaitForCount(EventQuote, 2));
    state->Stop();
    EXPECT_EQ(state->tradingDay.Text(), days[run]);
    EXPECT_EQ(Ticks(Key("rb2605"), days[run]).size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(dir.Join("data/QuoteData/") + days[run]));
  }
}

}  // namespace
}  // namespace ostrevin
