/*
 * Drives the log through a recording host and compares what the host receives, and in one test
 * what the log file holds. The fixture builds one HostEvents over its own settings, trading day
 * and data root and installs it for each test, so a test steers logging by changing those members.
 * Tests that depend on time replace the clock with g_now and put it back before they end.
 */
#include "OstrevinService/core/log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "OstrevinService/core/data_directory.h"
#include "OstrevinService/core/host_callback.h"
#include "OstrevinService/core/log_batch.h"
#include "OstrevinService/core/host_events.h"
#include "OstrevinService/core/settings.h"
#include "OstrevinService/core/trading_day.h"
#include "OstrevinService/test_support/recording_host.h"
#include "OstrevinService/test_support/temp_dir.h"
#include "common/codepage.h"
#include "common/cst_clock.h"

namespace ostrevin {
namespace {

using testing::RecordingHost;
using testing::TempDir;

std::string ReadFile(const std::string& path) {
  // Binary mode keeps the \r\n pairs, so the line endings can be compared exactly.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Settings starts with fileLog on; only the file test turns it back on.
    settings_.fileLog = false;
    InstallHostEvents(events_.get());
  }
  void TearDown() override {
    // Uninstalled while events_ is still alive, since the fixture destroys it after TearDown.
    InstallHostEvents(nullptr);
    dataRoot_.Set("");
  }
  Settings settings_;
  TradingDay tradingDay_;
  DataRoot dataRoot_;
  // Declared last, because it is built from the three members above and must be destroyed before
  // them.
  std::unique_ptr<HostEvents> events_ = std::make_unique<HostEvents>(settings_, tradingDay_, dataRoot_);
};

TEST_F(LogTest, LogLinesAreCutAndEmptyOnesDropped) {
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
  // The line is 1024 bytes: a plain cut at 1023 would keep only \xC9, so the whole character goes
  // and 1022 bytes remain.
  WriteLog(gbk.c_str());
  EXPECT_EQ(host.Logs()[0], std::string(1022, 'a'));
}

TEST_F(LogTest, FormattedLinesTurnTheirLiteralIntoGbk) {
  RecordingHost host;
  host.Install();
  WriteLogf("QVAPI消息：%s %d", "rb2505", 7);
  EXPECT_EQ(host.Logs().at(0), Utf8ToAnsi("QVAPI消息：rb2505 7"));
}

int64_t g_now = 0;
int64_t Now() { return g_now; }

TEST_F(LogTest, LogFileBesideTheDataFolderOneCrLfPerLine) {
  RecordingHost host;
  host.Install();
  TempDir dir;
  dataRoot_.Set(dir.Join("a/data/"));
  settings_.fileLog = true;
  SetNowSourceForTest(&Now);
  // Milliseconds: midnight plus 28805 seconds gives the 08:00:05 stamp.
  g_now = (CstMidnightEpoch(2025, 5, 6) + 8 * 3600 + 5) * 1000;
  // One day ahead of the clock, to show that the file name follows the trading day and the line
  // stamp follows the clock.
  tradingDay_.Set("20250507");
  WriteLog("first");
  WriteLog("second");
  SetNowSourceForTest(nullptr);
  EXPECT_EQ(ReadFile(dir.Join("a/OstrevinLog/qvlog_20250507.log")),
            "[2025-05-06 08:00:05] first\r\n[2025-05-06 08:00:05] second\r\n");
  EXPECT_EQ(host.Logs().size(), 2u);

  // Without a slash in the data directory there is no log file, but the
  // host still gets the line.
  dataRoot_.Set("data");
  host.Clear();
  WriteLog("third");
  EXPECT_EQ(host.Logs().size(), 1u);
  EXPECT_EQ(LogFolderFor("data"), "");
  EXPECT_EQ(LogFolderFor("/x/data//"), "/x/OstrevinLog");
}

TEST_F(LogTest, RateLimiterCountsWhatItHeldBack) {
  SetNowSourceForTest(&Now);
  g_now = 1000000;
  LogRateLimiter limiter;
  // Starts at 99 so that the 0 below proves Allow wrote it.
  uint64_t suppressed = 99;
  EXPECT_TRUE(limiter.Allow(&suppressed));
  EXPECT_EQ(suppressed, 0u);
  EXPECT_FALSE(limiter.Allow(&suppressed));
  EXPECT_FALSE(limiter.Allow(&suppressed));
  // One second later a line passes again and reports the two refused before it.
  g_now += 1000;
  EXPECT_TRUE(limiter.Allow(&suppressed));
  EXPECT_EQ(suppressed, 2u);
  SetNowSourceForTest(nullptr);
}

// A line written while the thread holds an engine lock aborts (debug and
// sanitizer builds), whichever lock and mode it is, and whether or not a
// host listens; lines collected under the lock and written after it pass.
TEST_F(LogTest, LineUnderAnEngineLockAborts) {
  if (!kLogChecksHeldLocks) GTEST_SKIP() << "the check is in debug and sanitizer builds";
  // Runs each death test in a freshly started process instead of a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Mutex mu;
  SharedMutex shared;
  EXPECT_DEATH(
      {
        MutexLock lock(&mu);
        WriteLog("under the lock");
      },
      "holding 1 engine lock.*under the lock");
  EXPECT_DEATH(
      {
        ReaderLock lock(&shared);
        MutexLock inner(&mu);
        WriteLogf("formatted %d", 1);
      },
      "holding 2 engine lock.*formatted");

  RecordingHost host;
  host.Install();
  {
    LogBatch batch;
    {
      MutexLock lock(&mu);
      batch.Add("collected %d", 1);
    }
    batch.Flush();
  }
  // Exactly one line: the batch's destructor flushes again but finds nothing left to write.
  ASSERT_EQ(host.Logs().size(), 1u);
  EXPECT_EQ(host.Logs()[0], "collected 1");
}

}  // namespace
}  // namespace ostrevin
