#include "OstrevinService/core/data_directory.h"
#include "OstrevinService/core/ensure_directory.h"
#include "OstrevinService/core/host_callback.h"
#include "OstrevinService/core/host_events.h"
#include "OstrevinService/core/log.h"
#include "OstrevinService/core/trading_day.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "OstrevinService/core/quote_pool.h"
#include "OstrevinService/core/settings.h"
#include "OstrevinService/test_support/recording_host.h"
#include "OstrevinService/test_support/temp_dir.h"
#include "common/codepage.h"
#include "common/cst_clock.h"

namespace ostrevin {
namespace {

using testing::RecordedEvent;
using testing::RecordingHost;
using testing::TempDir;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class HostEventsTest : public ::testing::Test {
 protected:
  void SetUp() override { EngineSettings().fileLog = false; }
  void TearDown() override {
    StopEventDispatcher();
    SetHostCallback(nullptr);
    EngineSettings().fileLog = true;
    SetDataDirectory("");
    EXPECT_EQ(QuotePoolInUse(), 0u);
  }
};

TEST_F(HostEventsTest, NothingIsDeliveredWithoutCallback) {
  TempDir dir;
  SetDataDirectory(dir.Join("data"));
  EngineSettings().fileLog = true;
  SetHostCallback(nullptr);
  EXPECT_EQ(WriteLog("hello"), 0);
  QuoteSnapshot* block = QuotePoolAlloc();
  PostHostEvent(EventQuote, reinterpret_cast<intptr_t>(block), reinterpret_cast<intptr_t>(block), true);
  EXPECT_EQ(QuotePoolInUse(), 0u);
  struct stat st;
  EXPECT_NE(::stat(dir.Join("OstrevinLog").c_str(), &st), 0);
}

TEST_F(HostEventsTest, LogLinesAreCutAndEmptyOnesDropped) {
  RecordingHost host;
  host.Install();
  std::string longText(2000, 'x');
  WriteLog(longText.c_str());
  WriteLog("");
  WriteLog(nullptr);
  auto logs = host.Logs();
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0], std::string(1023, 'x'));
  // A GBK character is never split by the cut.
  std::string gbk = std::string(1022, 'a') + "\xC9\xCF";
  host.Clear();
  WriteLog(gbk.c_str());
  EXPECT_EQ(host.Logs()[0], std::string(1022, 'a'));
}

TEST_F(HostEventsTest, FormattedLinesTurnTheirLiteralIntoGbk) {
  RecordingHost host;
  host.Install();
  WriteLogf("QVAPI消息：%s %d", "rb2505", 7);
  EXPECT_EQ(host.Logs().at(0), Utf8ToAnsi("QVAPI消息：rb2505 7"));
}

int64_t g_now = 0;
int64_t Now() { return g_now; }

TEST_F(HostEventsTest, LogFileBesideTheDataFolderOneCrLfPerLine) {
  RecordingHost host;
  host.Install();
  TempDir dir;
  SetDataDirectory(dir.Join("a/data/"));
  EngineSettings().fileLog = true;
  SetNowSourceForTest(&Now);
  g_now = (CstMidnightEpoch(2025, 5, 6) + 8 * 3600 + 5) * 1000;
  SetCurrentTradingDay("20250507");
  WriteLog("first");
  WriteLog("second");
  SetNowSourceForTest(nullptr);
  EXPECT_EQ(ReadFile(dir.Join("a/OstrevinLog/qvlog_20250507.log")),
            "[2025-05-06 08:00:05] first\r\n[2025-05-06 08:00:05] second\r\n");
  EXPECT_EQ(host.Logs().size(), 2u);

  // Without a slash in the data directory there is no log file, but the
  // host still gets the line.
  SetDataDirectory("data");
  host.Clear();
  WriteLog("third");
  EXPECT_EQ(host.Logs().size(), 1u);
  EXPECT_EQ(LogFolderFor("data"), "");
  EXPECT_EQ(LogFolderFor("/x/data//"), "/x/OstrevinLog");
}

TEST_F(HostEventsTest, EventsBeforeDispatcherArriveOnRaisingThreadAndQuotesAreDropped) {
  RecordingHost host;
  host.Install();
  const char* text = "front ready";
  PostHostEvent(EventTdFrontConnected, 1, reinterpret_cast<intptr_t>(text), false);
  ASSERT_EQ(host.Count(EventTdFrontConnected), 1u);
  EXPECT_EQ(host.Events()[0].thread, std::this_thread::get_id());
  EXPECT_EQ(host.Events()[0].b, reinterpret_cast<intptr_t>(text));  // not copied when delivered at once

  QuoteSnapshot* block = QuotePoolAlloc();
  PostHostEvent(EventQuote, reinterpret_cast<intptr_t>(block), reinterpret_cast<intptr_t>(block), true);
  EXPECT_EQ(host.Count(EventQuote), 0u);
  EXPECT_EQ(QuotePoolInUse(), 0u);
}

TEST_F(HostEventsTest, QueuedEventsCarryCopiesInOrderOnTheDispatcher) {
  RecordingHost host;
  host.Install();
  ASSERT_TRUE(StartEventDispatcher());
  ASSERT_TRUE(StartEventDispatcher());  // a second start starts nothing new
  char list[32] = "rb2505,ag2506";
  PostHostEvent(EventMdSubscribed, reinterpret_cast<intptr_t>(list), 2, false);
  std::strcpy(list, "changed");  // the raiser frees or changes its text at once
  QuoteSnapshot* block = QuotePoolAlloc();
  std::strcpy(block->InstrumentID, "rb2505");
  PostHostEvent(EventQuote, reinterpret_cast<intptr_t>(block), reinterpret_cast<intptr_t>(block), true);
  for (int i = 0; i < 100; ++i) PostHostEvent(EventMdHeartbeatWarning, 0, i, false);
  ASSERT_TRUE(host.WaitForCount(EventMdHeartbeatWarning, 100));
  auto events = host.Events();
  ASSERT_EQ(events.size(), 102u);
  EXPECT_EQ(events[0].text, "rb2505,ag2506");
  EXPECT_NE(events[0].thread, std::this_thread::get_id());
  EXPECT_EQ(std::string(events[1].record.data()), "rb2505");
  for (int i = 0; i < 100; ++i) EXPECT_EQ(events[2 + i].b, i);
  StopEventDispatcher();
  EXPECT_EQ(QuotePoolInUse(), 0u);
}

int Throwing(int code, int, intptr_t, intptr_t) {
  if (code != EventLogText) throw std::runtime_error("host failed");
  return 0;
}

TEST_F(HostEventsTest, HostExceptionsAreCaughtAndBlocksStillReturned) {
  SetHostCallback(&Throwing);
  PostHostEvent(EventMdFrontConnected, 0, 1, false);  // on this thread
  ASSERT_TRUE(StartEventDispatcher());
  for (int i = 0; i < 10; ++i) {
    QuoteSnapshot* block = QuotePoolAlloc();
    PostHostEvent(EventQuote, reinterpret_cast<intptr_t>(block), reinterpret_cast<intptr_t>(block), true);
  }
  for (int i = 0; i < 200 && QuotePoolInUse() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(QuotePoolInUse(), 0u);
  EXPECT_TRUE(EventDispatcherRunning());
}

TEST_F(HostEventsTest, StopReturnsBlocksOfUndeliveredEvents) {
  std::atomic<bool> release{false};
  RecordingHost host;
  host.onEvent = [&](const RecordedEvent& e) {
    if (e.code == EventMdHeartbeatWarning)
      while (!release.load()) std::this_thread::yield();
  };
  host.Install();
  ASSERT_TRUE(StartEventDispatcher());
  PostHostEvent(EventMdHeartbeatWarning, 0, 0, false);
  ASSERT_TRUE(host.WaitForCount(EventMdHeartbeatWarning, 1));
  for (int i = 0; i < 5; ++i) {
    QuoteSnapshot* block = QuotePoolAlloc();
    PostHostEvent(EventQuote, reinterpret_cast<intptr_t>(block), reinterpret_cast<intptr_t>(block), true);
  }
  std::thread stopper([] { StopEventDispatcher(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  release = true;
  stopper.join();
  EXPECT_EQ(QuotePoolInUse(), 0u);
  EXPECT_FALSE(EventDispatcherRunning());
}

TEST_F(HostEventsTest, EnsureDirectory) {
  TempDir dir;
  EXPECT_TRUE(EnsureDirectory(dir.Join("x/y/z/").c_str()));
  struct stat st;
  EXPECT_EQ(::stat(dir.Join("x/y/z").c_str(), &st), 0);
  EXPECT_TRUE(EnsureDirectory(dir.Join("x/y/z").c_str()));
  std::ofstream(dir.Join("file")) << "x";
  EXPECT_FALSE(EnsureDirectory(dir.Join("file").c_str()));
  EXPECT_FALSE(EnsureDirectory(dir.Join("file/sub").c_str()));
  EXPECT_FALSE(EnsureDirectory(""));
  EXPECT_FALSE(EnsureDirectory(nullptr));
  EXPECT_FALSE(EnsureDirectory("///"));
  EXPECT_FALSE(EnsureDirectory(("/tmp/" + std::string(260, 'a')).c_str()));
}

TEST_F(HostEventsTest, TradingDayTakesOnlyEightDigitsAndAdvancesForward) {
  EXPECT_TRUE(SetCurrentTradingDay("20250506"));
  for (const char* bad : {"2025050", "202505066", "2025O506", "", static_cast<const char*>(nullptr)})
    EXPECT_FALSE(SetCurrentTradingDay(bad));
  EXPECT_EQ(CurrentTradingDay(), "20250506");
  EXPECT_FALSE(AdvanceCurrentTradingDay("20250505"));
  EXPECT_FALSE(AdvanceCurrentTradingDay("20250506"));
  EXPECT_TRUE(AdvanceCurrentTradingDay("20250507"));
  EXPECT_EQ(CurrentTradingDay(), "20250507");
}

TEST_F(HostEventsTest, RateLimiterCountsWhatItHeldBack) {
  SetNowSourceForTest(&Now);
  g_now = 1000000;
  LogRateLimiter limiter;
  uint64_t suppressed = 99;
  EXPECT_TRUE(limiter.Allow(&suppressed));
  EXPECT_EQ(suppressed, 0u);
  EXPECT_FALSE(limiter.Allow(&suppressed));
  EXPECT_FALSE(limiter.Allow(&suppressed));
  g_now += 1000;
  EXPECT_TRUE(limiter.Allow(&suppressed));
  EXPECT_EQ(suppressed, 2u);
  SetNowSourceForTest(nullptr);
}

}  // namespace
}  // namespace ostrevin
