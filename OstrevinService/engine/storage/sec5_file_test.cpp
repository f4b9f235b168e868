/*
 * Tests the 5-second file through its public writer and reader, and also decodes the raw bytes, so
 * that an error shared by both can't hide. The fixture keeps one path, the running count and the
 * last status between calls. Each test builds a file in a few writes whose result codes are
 * asserted, because the later steps depend on the records left by the earlier ones.
 */
#include "OstrevinService/core/data_directory.h"
#include "OstrevinService/engine/storage/sec5_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "OstrevinService/engine/storage/data_path.h"
#include "OstrevinService/engine/storage/storage_test_util.h"

namespace ostrevin {
namespace {

using testing::Bar;
using testing::Bytes;

class Sec5FileTest : public testing::StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    // The prefixed key gives the path that Read must reach from the bare code "rb2605".
    path_ = BuildDataFilePath(DataDirectory(), "sec5", "30#rb2605", "20260105", true).path;
  }
  // The writer's result; its status in last_.
  int32_t Write(const std::vector<KlineBar>& closed, const KlineBar& open) {
    int32_t r = 0;
    last_ = WriteSec5File(path_.c_str(), "rb2605", "20260105", closed, open, &count_, &r);
    // Ties the two outcomes together for every write: an ok status needs a positive result, a
    // failure 0 or less.
    EXPECT_EQ(last_.ok(), r > 0);
    return r;
  }
  // Bars of the file per its header, decoded from the bytes.
  std::vector<KlineBar> Stored() {
    Bytes b = testing::ReadAll(path_);
    testing::DecodedHeader h = testing::DecodeHeader(b);
    EXPECT_EQ(h.magic, "V202604_S5Kline");
    EXPECT_EQ(h.recordSize, 64);
    std::vector<KlineBar> v;
    // Record i starts at 186 + 64 * i, so the third one is at 314. The offset is spelled out
    // instead of taken from RecordOffset, to pin the layout on disk.
    for (int32_t i = 0; i < h.recordCount; ++i) v.push_back(testing::DecodeBar(b, 186 + 64 * size_t(i)));
    return v;
  }
  std::vector<int64_t> Times() {
    std::vector<int64_t> t;
    for (const KlineBar& b : Stored()) t.push_back(b.timestamp);
    return t;
  }
  // Also checks the contract for failures: the count must be 0 and the pointer null, which makes
  // the delete[] below harmless.
  std::vector<KlineBar> Read(int32_t wanted, const char* code = "rb2605") {
    KlineBar* out = nullptr;
    int32_t n = wanted;
    last_ = ReadSec5File(DataDirectory(), code, "20260105", &n, &out);
    std::vector<KlineBar> v;
    if (last_.ok()) {
      EXPECT_GT(n, 0);
      v.assign(out, out + n);
    } else {
      EXPECT_EQ(n, 0);
      EXPECT_EQ(out, nullptr);
    }
    delete[] out;
    return v;
  }
  std::string path_;
  int32_t count_ = 0;
};

TEST_F(Sec5FileTest, OpenBarIsReplacedAppendedAndCompleted) {
  ASSERT_EQ(Write({Bar(5), Bar(10)}, Bar(15, 1)), 1);
  EXPECT_EQ(count_, 3);
  testing::DecodedHeader h = testing::DecodeHeader(testing::ReadAll(path_));
  EXPECT_EQ(h.key, "rb2605");
  EXPECT_EQ(h.tradingDay, "20260105");
  ASSERT_EQ(Write({}, Bar(15, 2)), 3);
  EXPECT_EQ(count_, 3);
  EXPECT_DOUBLE_EQ(Stored()[2].close, 2);
  // A new time leaves the record of 15 in place and appends, so the count goes from 3 to 4.
  ASSERT_EQ(Write({}, Bar(20, 3)), 2);
  EXPECT_EQ(count_, 4);
  // 20 closed: its final bar replaces the provisional record.
  ASSERT_EQ(Write({Bar(20, 4), Bar(25)}, Bar(30)), 1);
  EXPECT_EQ(Times(), (std::vector<int64_t>{5, 10, 15, 20, 25, 30}));
  EXPECT_DOUBLE_EQ(Stored()[3].close, 4);
}

TEST_F(Sec5FileTest, BatchesNeverDuplicateBars) {
  ASSERT_EQ(Write({}, Bar(10)), 2);
  // The stored last bar matches the second closed bar: 5 is older and
  // already written (or never was); writing starts at 10.
  ASSERT_EQ(Write({Bar(5), Bar(10, 7), Bar(15)}, Bar(20)), 1);
  EXPECT_EQ(Times(), (std::vector<int64_t>{10, 15, 20}));
  EXPECT_DOUBLE_EQ(Stored()[0].close, 7);
  // The last closed bar and the open bar share a time: written once.
  ASSERT_EQ(Write({Bar(20), Bar(25, 1)}, Bar(25, 2)), 1);
  EXPECT_EQ(Times(), (std::vector<int64_t>{10, 15, 20, 25}));
  // For the shared time 25 the open bar wins over the closed one, hence 2 and not 1.
  EXPECT_DOUBLE_EQ(Stored()[3].close, 2);
  EXPECT_EQ(count_, 4);
}

// Covers a refusal before the file exists, then refusals by the header check, where the bytes must
// stay identical.
TEST_F(Sec5FileTest, RefusalsLeaveTheFileAsItWas) {
  EXPECT_EQ(Write({Bar(5)}, KlineBar{}), -1);
  EXPECT_EQ(last_.code(), StorageCode::kInvalidArgument);
  EXPECT_TRUE(Said("QVAPI警告：Sec5批量写入异常:Sec5写入：klineData.timestamp==0无效活动K"));
  EXPECT_FALSE(std::filesystem::exists(path_));

  ASSERT_EQ(Write({}, Bar(5)), 2);
  const Bytes good = testing::ReadAll(path_);
  // Byte 1 lies in the magic and byte 154 in the record size; flipping one bit in either is enough
  // for a refusal.
  struct Bad {
    size_t off;
    StorageCode code;
    const char* line;
  } bads[] = {{1, StorageCode::kForeignMagic, "QVAPI警告：Sec5批量写入异常:Sec5文件标识不匹配"},
              {154, StorageCode::kRecordSize, "QVAPI警告：Sec5批量写入异常:Sec5结构体大小不匹配"}};
  for (const Bad& b : bads) {
    Bytes bad = good;
    bad[b.off] ^= 0x40;
    testing::WriteAll(path_, bad);
    count_ = 0;
    EXPECT_EQ(Write({}, Bar(10)), -1);
    EXPECT_EQ(last_.code(), b.code);
    EXPECT_EQ(last_.path(), path_);
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0], b.line);
    EXPECT_EQ(testing::ReadAll(path_), bad);
  }
  EXPECT_TRUE(Logs().empty());  // the caller logs the status
}

TEST_F(Sec5FileTest, StaleOrCutFilesContinueFromWhatTheFileHolds) {
  ASSERT_EQ(Write({Bar(5)}, Bar(10)), 1);
  count_ = 1;  // stale: the header says 2
  // Result 3 shows that the writer went by the header's 2 records. Going by the stale 1, it would
  // have compared with bar 5 and appended.
  ASSERT_EQ(Write({}, Bar(10, 9)), 3);
  EXPECT_EQ(Times(), (std::vector<int64_t>{5, 10}));
  // A file cut inside its header (crash before the first header write).
  testing::WriteAll(path_, Bytes(40, 0));
  count_ = 0;
  ASSERT_EQ(Write({}, Bar(15)), 2);
  EXPECT_EQ(Times(), (std::vector<int64_t>{15}));
}

TEST_F(Sec5FileTest, ReadsLastBarsAndSurvivesDamage) {
  // Stored in the order 15, 5, 10, since nothing sorts on writing. This lets the test tell the
  // sorting of the reader from the order in the file.
  ASSERT_EQ(Write({Bar(15), Bar(5)}, Bar(10)), 1);
  // Zero and negative ask for all bars, and 50 is cut to the 3 present.
  for (int32_t w : {0, -3, 3, 50}) EXPECT_EQ(Read(w).size(), 3u) << w;
  std::vector<KlineBar> sorted = Read(0, "30#rb2605");
  ASSERT_EQ(sorted.size(), 3u);
  EXPECT_EQ(sorted[0].timestamp, 5);
  EXPECT_EQ(sorted[2].timestamp, 15);
  std::vector<KlineBar> last = Read(1);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].timestamp, 10);  // the bar open at the last write

  const Bytes good = testing::ReadAll(path_);
  auto with = [&](size_t off, uint64_t v, size_t w) { return testing::With(good, off, v, w); };
  // Each row gives the file's bytes, the bars expected from Read(0), the code and a piece of the
  // line. The intact file has 186 + 3 * 64 = 378 bytes; one byte less leaves 191 behind the
  // header, enough for 2 whole bars.
  CheckDamaged(path_, {
      {"empty", Bytes(), 0, StorageCode::kShortHeader, "5秒K线二进制文件大小不足"},
      {"inside header", Bytes(good.begin(), good.begin() + 185), 0, StorageCode::kShortHeader, "5秒K线二进制文件大小不足"},
      {"magic", with(0, 'W', 1), 0, StorageCode::kForeignMagic, "5秒K线二进制文件文件标识不匹配"},
      {"record size", with(154, 110, 4), 0, StorageCode::kRecordSize, "5秒K线二进制文件文件标识不匹配"},
      {"header only", with(158, 0, 4), 0, StorageCode::kEmpty, "文件中无5秒K线数据"},
      {"negative", with(158, 0x80000000u, 4), 0, StorageCode::kEmpty, "文件中无5秒K线数据"},
      {"count beyond file", with(158, 0x7FFFFFFF, 4), 3, StorageCode::kOk, nullptr},
      {"cut inside a record", Bytes(good.begin(), good.end() - 1), 2, StorageCode::kOk, nullptr},
  }, [&] { return Read(0).size(); });
  EXPECT_TRUE(Read(0, "").empty());
  EXPECT_EQ(last_.code(), StorageCode::kInvalidArgument);
  EXPECT_TRUE(Said("QVAPI错误:Sec5K线 —— 合约代码/StateKey为空或无效！"));
}

}  // namespace
}  // namespace ostrevin
