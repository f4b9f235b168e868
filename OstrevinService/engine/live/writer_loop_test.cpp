// The retry rules the three storage writers share, on batches whose state
// moved on (an ended trading day): a file the writer refuses (damaged) is
// tried five times and then given up; a file the system cannot write (a
// full disk) waits in memory until it can be written, and only the stop
// gives it up, which also ends its write-trouble episode.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "OstrevinService/core/data_directory.h"
#include "OstrevinService/core/settings.h"
#include "OstrevinService/engine/live/engine_state.h"
#include "OstrevinService/engine/live/handover.h"
#include "OstrevinService/engine/live/live_engine.h"
#include "OstrevinService/engine/storage/minute_file.h"
#include "OstrevinService/engine/storage/storage_test_util.h"
#include "OstrevinService/test_support/eventually.h"
#include "OstrevinService/test_support/recording_host.h"
#include "OstrevinService/test_support/temp_dir.h"
#include "OstrevinService/test_support/installed_data_directory.h"
#include "common/codepage.h"

namespace ostrevin {
namespace {

using testing::Eventually;

enum class Kind { kTicks, kSec5, kKlines };
enum class Disk { kDamaged, kUnwritableUntilStop, kUnwritableThenRepaired };

struct Case {
  Kind kind;
  Disk disk;
  const char* failureLine;  // UTF-8; every logged attempt holds it
  size_t loggedAttempts;    // damaged: failure lines in all
  const char* givenUpLine;  // UTF-8, or null: giving up is silent
};

const Case kCases[] = {
    {Kind::kTicks, Disk::kDamaged, "QVAPI警告：Tick数据写入失败：Tick数据文件标识不匹配！", 5,
     "QVAPI警告：Tick数据多次写入失败，丢弃2条，合约=pb2605"},
    {Kind::kSec5, Disk::kDamaged, "QVAPI警告：Sec5批量写入异常:", 5, nullptr},
    // Reported once per file and trading day however often it is tried.
    {Kind::kKlines, Disk::kDamaged, "QVAPI警告：MultiDayK写入异常:", 1, nullptr},
    {Kind::kTicks, Disk::kUnwritableUntilStop, "QVAPI警告：Tick数据写入失败", 1,
     "QVAPI警告：Tick数据多次写入失败，丢弃2条，合约=pb2605"},
    {Kind::kSec5, Disk::kUnwritableUntilStop, "QVAPI警告：Sec5批量写入异常:", 1, nullptr},
    {Kind::kKlines, Disk::kUnwritableUntilStop, "QVAPI警告：MultiDayK写入异常:", 1, nullptr},
    {Kind::kTicks, Disk::kUnwritableThenRepaired, "QVAPI警告：Tick数据写入失败", 1, nullptr},
    {Kind::kSec5, Disk::kUnwritableThenRepaired, "QVAPI警告：Sec5批量写入异常:", 1, nullptr},
    {Kind::kKlines, Disk::kUnwritableThenRepaired, "QVAPI警告：MultiDayK写入异常:", 1, nullptr},
};

const char* const kResumed = "QVAPI消息：数据文件恢复写入，内存中等待的记录已全部写入";

class Writer {
 public:
  Writer(Kind kind, const std::string& dataDir) : kind_(kind) {
    testing::SetInstalledDataDirectory(dataDir);
    engine_.timings.tickFlushMs = 20;  // a pass every 10 ms
    engine_.timings.tickWaitMs = 20;
    engine_.timings.sec5WaitMs = 5;
    engine_.timings.klineFlushMs = 5;
    switch (kind_) {
      case Kind::kTicks:
        engine_.workersRunning = true;
        thread_ = std::thread([this] { TickWriterThread(&engine_); });
        break;
      case Kind::kSec5:
        engine_.sec5WriterRunning = true;
        thread_ = std::thread([this] { Sec5WriterThread(&engine_); });
        break;
      case Kind::kKlines:
        engine_.klineWriterRunning = true;
        thread_ = std::thread([this] { KlineWriterThread(&engine_); });
        break;
    }
  }
  ~Writer() { Stop(); }

  // Hands over a batch of an ended day for path.
  void HandOver(const std::string& path) {
    Unwritten u;
    switch (kind_) {
      case Kind::kTicks:
        u.ticks.emplace().batch = TickBatch{"30#pb2605", path, "pb2605", "20250102", 0,
                                            {testing::Tick(1735779600), testing::Tick(1735779601)}};
        break;
      case Kind::kSec5:
        u.sec5.emplace().batch = Sec5Batch{"30#pb2605", path, "pb2605", "20250102", 0, {testing::Bar(1735779600)},
                                           testing::Bar(1735779605)};
        break;
      case Kind::kKlines: {
        KlineBatch& k = u.klines.emplace().batch;
        k.key = "30#pb2605";
        k.instrumentId = "pb2605";
        k.tradingDay = "20250102";
        k.min1Path = path;
        k.closedMin1 = {testing::Bar(1735779660)};
        k.min1 = testing::Bar(1735779720);
        break;
      }
    }
    HandOverRetired(engine_.handOvers, std::move(u));
  }

  void Stop() {
    if (!thread_.joinable()) return;
    engine_.workersRunning = false;
    engine_.sec5WriterRunning = false;
    engine_.klineWriterRunning = false;
    engine_.handOvers.ticks.WakeAll();
    engine_.handOvers.sec5.WakeAll();
    engine_.handOvers.klines.WakeAll();
    thread_.join();
  }

  LiveEngine& engine() { return engine_; }

 private:
  Kind kind_;
  ScopedEngineState state_;
  LiveEngine& engine_ = state_->live;
  std::thread thread_;
};

size_t LinesWith(testing::RecordingHost& host, const std::string& utf8) {
  size_t n = 0;
  for (const std::string& l : host.Logs()) n += AnsiToUtf8(l).find(utf8) != std::string::npos;
  return n;
}

off_t SizeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
}

TEST(WriterLoop, RetiredBatchIsRetriedThenWrittenOrGivenUpByItsFailure) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "kind " << static_cast<int>(c.kind) << ", disk " << static_cast<int>(c.disk));
    testing::RecordingHost host;
    testing::TempDir dir;
    const std::string path = dir.Join(c.kind == Kind::kKlines ? "pb2605.min1" : "pb2605.file");
    const size_t header = c.kind == Kind::kKlines ? kMinuteFileHeaderBytes : 186;
    if (c.disk == Disk::kDamaged) {
      testing::WriteAll(path, testing::Bytes(header, 'X'));  // a foreign magic
    } else {
      ASSERT_TRUE(std::filesystem::create_directories(path));  // no file can be opened there
    }
    Writer w(c.kind, dir.Join("data"));
    host.Install();  // the writer's engine state takes the callback
    w.HandOver(path);
    WriteTrouble& trouble = w.engine().writeTrouble;

    if (c.disk == Disk::kDamaged) {
      ASSERT_TRUE(Eventually([&] { return LinesWith(host, c.failureLine) == c.loggedAttempts; }));
      if (c.givenUpLine) {
        ASSERT_TRUE(Eventually([&] { return LinesWith(host, c.givenUpLine) == 1; }));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // many more passes
      w.Stop();
      EXPECT_EQ(LinesWith(host, c.failureLine), c.loggedAttempts);  // given up: the stop tries no more
      EXPECT_EQ(testing::ReadAll(path), testing::Bytes(header, 'X'));
      EXPECT_FALSE(trouble.Active());  // a damaged file is no disk trouble
    } else {
      ASSERT_TRUE(Eventually([&] { return trouble.Active(); }));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // many more passes
      EXPECT_EQ(LinesWith(host, c.failureLine), 1u);  // the episode's one line
      if (c.disk == Disk::kUnwritableThenRepaired) {
        std::filesystem::remove(path);
        ASSERT_TRUE(Eventually([&] { return !trouble.Active(); }));
        EXPECT_GT(SizeOf(path), static_cast<off_t>(header));
        w.Stop();
        EXPECT_EQ(LinesWith(host, kResumed), 1u);
      } else {
        EXPECT_TRUE(trouble.Active());  // still waiting in memory
        w.Stop();
        // Given up at the stop: the episode is over, and nothing was resumed.
        EXPECT_FALSE(trouble.Active());
        EXPECT_EQ(LinesWith(host, kResumed), 0u);
      }
    }
    if (c.givenUpLine) {
      EXPECT_EQ(LinesWith(host, c.givenUpLine), 1u);
    }
  }
}

}  // namespace
}  // namespace ostrevin
