// The minute writer against damaged bar files: one log line per file
// and trading day however often the file is retried.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "OstrevinService/engine/live/engine_state.h"
#include "OstrevinService/engine/live/handover.h"
#include "OstrevinService/engine/live/live_engine.h"
#include "OstrevinService/engine/live/quote_state.h"
#include "OstrevinService/engine/storage/minute_file.h"
#include "OstrevinService/engine/storage/storage_test_util.h"
#include "OstrevinService/test_support/installed_data_directory.h"

namespace ostrevin {
namespace {

using testing::Bar;
using testing::Bytes;

// The first bar of the current day slot of a 1-minute file (-1: none yet).
double FirstBarClose(const std::string& path) {
  const Bytes b = testing::ReadAll(path);
  if (b.size() < kMinuteFileHeaderBytes) return -1;
  const size_t at = kMinuteFileHeaderBytes + kMinuteDataOffset + testing::U(b, 156, 2) * kMin1BarsPerDay * sizeof(KlineBar);
  return b.size() < at + sizeof(KlineBar) ? -1 : testing::DecodeBar(b, at).close;
}

// A file of n bytes 'X' (a foreign magic).
Bytes Damaged(size_t n) { return Bytes(n, 'X'); }

class KlineWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.Install();
    state_->settings.fileLog = false;
    testing::SetInstalledDataDirectory(dir_.Join("data"));
  }
  void TearDown() override { StopThread(); }

  void AddState(const std::string& key, const std::string& min1Path, const std::string& dayPath,
                const std::string& day) {
    StateWriteLock lock(&engine_.states.lock);
    QuoteState& st = engine_.states.Make(key);
    st.instrumentId = key.substr(key.find('#') + 1);
    st.tradingDay = day;
    st.initialised = true;
    st.generation = 1;
    st.min1Path = min1Path;
    st.min1Bar = Bar(1767600060, 1);
    st.dayPath = dayPath;
    if (!dayPath.empty()) st.dayBar = Bar(1767542400, 1);
  }

  void StartThread() {
    engine_.timings.klineFlushMs = 1;
    engine_.klineWriterRunning = true;
    thread_ = std::thread([this] { KlineWriterThread(&engine_); });
  }
  void StopThread() {
    if (!thread_.joinable()) return;
    {
      KlineHandOver& q = engine_.handOvers.klines;
      MutexLock lock(&q.mu);
      engine_.klineWriterRunning = false;
    }
    engine_.handOvers.klines.cv.SignalAll();
    thread_.join();
  }

  // Gives the healthy instrument a new open bar and waits until a periodic
  // pass has written it: each call is at least one more pass over every
  // state, the damaged ones included.
  void OnePass(double close) {
    {
      StateWriteLock lock(&engine_.states.lock);
      engine_.states.Find("30#rb2610")->min1Bar.close = close;
    }
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (FirstBarClose(healthy_) != close && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(FirstBarClose(healthy_), close);
  }

  size_t LinesWith(const std::string& utf8) {
    size_t n = 0;
    for (const std::string& l : host_.Logs()) n += AnsiToUtf8(l).find(utf8) != std::string::npos;
    return n;
  }

  ScopedEngineState state_;
  testing::RecordingHost host_;
  testing::TempDir dir_;
  LiveEngine& engine_ = state_->live;
  std::thread thread_;
  std::string healthy_ = dir_.Join("rb2610.min1");
};

TEST_F(KlineWriterTest, DamagedFileIsLoggedOncePerFileAndTradingDay) {
  const std::string min1 = dir_.Join("rb2605.min1");
  const std::string day = dir_.Join("rb2605.day");
  testing::WriteAll(min1, Damaged(kMinuteFileHeaderBytes));
  testing::WriteAll(day, Damaged(186));
  AddState("30#rb2605", min1, day, "20260105");
  AddState("30#rb2610", healthy_, "", "20260105");
  StartThread();
  for (int i = 2; i < 8; ++i) OnePass(i);
  EXPECT_EQ(LinesWith("QVAPI警告：MultiDayK写入异常:Min1K文件标识不匹配"), 1u);
  EXPECT_EQ(LinesWith("QVAPI警告：DayK写入异常:DayK文件标识不匹配"), 1u);

  // The next trading day reports the files again, once.
  {
    StateWriteLock lock(&engine_.states.lock);
    for (StateIndex i = 0; i < engine_.states.IndexCount(); ++i) {
      QuoteState& st = *engine_.states.Find(i);
      st.tradingDay = "20260106";
      ++st.generation;
    }
  }
  for (int i = 8; i < 14; ++i) OnePass(i);
  StopThread();  // the final forced pass retries quietly as well
  EXPECT_EQ(LinesWith("MultiDayK写入异常"), 2u);
  EXPECT_EQ(LinesWith("DayK写入异常:DayK文件标识不匹配"), 2u);
}

TEST_F(KlineWriterTest, RepairedFileThatFailsAgainIsReportedAgain) {
  const std::string min1 = dir_.Join("rb2605.min1");
  testing::WriteAll(min1, Damaged(kMinuteFileHeaderBytes));
  AddState("30#rb2605", min1, "", "20260105");
  AddState("30#rb2610", healthy_, "", "20260105");
  StartThread();
  OnePass(2);
  OnePass(3);
  ASSERT_EQ(LinesWith("MultiDayK写入异常"), 1u);
  // Repaired (removed: the writer creates it afresh), then damaged again.
  ASSERT_EQ(::unlink(min1.c_str()), 0);
  {
    StateWriteLock lock(&engine_.states.lock);
    engine_.states.Find("30#rb2605")->min1Bar.close = 5;
  }
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (FirstBarClose(min1) != 5 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(FirstBarClose(min1), 5);
  testing::WriteAll(min1, Damaged(kMinuteFileHeaderBytes));
  {
    StateWriteLock lock(&engine_.states.lock);
    engine_.states.Find("30#rb2605")->min1Bar.close = 6;
  }
  OnePass(4);
  OnePass(5);
  EXPECT_EQ(LinesWith("MultiDayK写入异常"), 2u);
}

}  // namespace
}  // namespace ostrevin
