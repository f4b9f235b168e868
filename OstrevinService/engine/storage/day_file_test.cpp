/*
 * Exercises the day-bar writer and reader against real files under the test's data directory. The
 * fixture wraps single writes, whole rewrites and reads, and each wrapper leaves its status in
 * last_, so a test looks at last_ before making the next call. Where a damaged or older file is
 * needed, the tests patch header bytes at fixed offsets and write the result back. They then check
 * both what the calls report and what is left on disk.
 */
#include "OstrevinService/core/data_directory.h"
#include "OstrevinService/engine/storage/day_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "OstrevinService/engine/storage/data_path.h"
#include "OstrevinService/engine/storage/storage_test_util.h"
#include "common/cst_clock.h"

namespace ostrevin {
namespace {

using testing::Bar;
using testing::Bytes;

// Day d of January 2026 as a bar timestamp. Neighbouring days lie 86400 apart, the step the
// rewrite test uses to build its 300 bars.
int64_t Day(int d) { return CstMidnightEpoch(2026, 1, d); }

// Keeps one day file path per test and turns the out-parameters of the writer and reader into
// plain return values, checking on the way that status and result agree.
class DayFileTest : public testing::StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    // The file is built for the full key 30#rb2605, while Read asks for plain rb2605 by default;
    // both have to lead to this path.
    path_ = BuildDataFilePath(DataDirectory(), "dayk", "30#rb2605", "", true).path;
  }
  // The writer's result; its status in last_.
  int32_t Put(const KlineBar& bar) {
    int32_t r = 0;
    // The empty span with a non-zero timestamp selects the single-bar branch. A bar stamped 0
    // would mean there is nothing to write.
    last_ = WriteDayKFile(path_.c_str(), "rb2605", {}, bar, &r);
    EXPECT_EQ(last_.ok(), r >= 0);
    return r;
  }
  int32_t Rewrite(const std::vector<KlineBar>& bars) {
    int32_t r = 0;
    // KlineBar{} has timestamp 0, which is what makes the writer take bars as the whole new
    // content.
    last_ = WriteDayKFile(path_.c_str(), "rb2605", bars, KlineBar{}, &r);
    EXPECT_EQ(last_.ok(), r >= 0);
    return r;
  }
  std::vector<KlineBar> Read(int32_t count, uint64_t start = 0, const char* code = "rb2605") {
    KlineBar* out = nullptr;
    // Starts at -1 so that the zero expected after a failure must have been stored by the reader.
    int32_t n = -1;
    last_ = GetDayKlineData(DataDirectory(), code, count, start, &out, &n);
    std::vector<KlineBar> v;
    if (last_.ok()) {
      // An ok status promises at least one bar, because an empty selection is reported as kEmpty.
      EXPECT_GT(n, 0);
      v.assign(out, out + n);
    } else {
      EXPECT_EQ(out, nullptr);
      EXPECT_EQ(n, 0);
    }
    // The caller owns the array; after a failure the pointer is null and delete[] does nothing.
    delete[] out;
    return v;
  }
  std::string path_;
};

TEST_F(DayFileTest, AppendReplaceAndLayout) {
  ASSERT_EQ(Put(Bar(Day(5), 1)), 2);
  Bytes b = testing::ReadAll(path_);
  // The header takes 186 bytes and the single record 64, so the file holds 250.
  ASSERT_EQ(b.size(), 186u + 64);
  testing::DecodedHeader h = testing::DecodeHeader(b);
  EXPECT_EQ(h.magic, "V202608_DayKline");
  EXPECT_EQ(h.key, "rb2605");
  EXPECT_EQ(h.tradingDay, "");
  // Bytes 145 to 153 are the nine-byte trading day field, which a day file leaves zeroed.
  for (size_t i = 145; i < 154; ++i) EXPECT_EQ(b[i], 0);
  EXPECT_EQ(h.recordSize, 64);
  EXPECT_EQ(h.recordCount, 1);
  EXPECT_TRUE(testing::SameBar(testing::DecodeBar(b, 186), Bar(Day(5), 1)));

  // The write time fills the last eight bytes of the header, 178 to 185. Planting 12345 there
  // shows whether the next write touches it.
  testing::PutU(&b, 178, 12345, 8);  // a known write time
  testing::WriteAll(path_, b);
  ASSERT_EQ(Put(Bar(Day(5), 2)), 3);
  Bytes after = testing::ReadAll(path_);
  EXPECT_EQ(testing::DecodeHeader(after).recordCount, 1);
  EXPECT_EQ(testing::DecodeHeader(after).lastWrite, 12345);  // replaced in place
  EXPECT_DOUBLE_EQ(testing::DecodeBar(after, 186).close, 2);
  ASSERT_EQ(Put(Bar(Day(6))), 2);
  EXPECT_EQ(Read(0).size(), 2u);
  int32_t nothing = -1;
  EXPECT_TRUE(WriteDayKFile(path_.c_str(), "rb2605", {}, KlineBar{}, &nothing).ok());
  EXPECT_EQ(nothing, 0);
}

TEST_F(DayFileTest, ShrinkingRewriteTruncatesAndAppendsFollowTheCount) {
  std::vector<KlineBar> many;
  for (int i = 0; i < 300; ++i) many.push_back(Bar(Day(1) + i * 86400, i));
  ASSERT_EQ(Rewrite(many), 4);
  EXPECT_EQ(testing::DecodeHeader(testing::ReadAll(path_)).recordCount, 300);
  // A positive count keeps the newest bars, so ten of 300 end with the bar whose close is 299.
  EXPECT_EQ(Read(10).size(), 10u);
  EXPECT_DOUBLE_EQ(Read(10).back().close, 299);
  EXPECT_EQ(Read(-1).size(), 300u);
  // Count and start time apply together: the last ten bars are 290 to 299, and those strictly
  // later than bar 295 are 296 to 299, which makes four.
  EXPECT_EQ(Read(10, static_cast<uint64_t>(many[295].timestamp)).size(), 4u);

  ASSERT_EQ(Rewrite({Bar(Day(1)), Bar(Day(2))}), 4);
  EXPECT_EQ(testing::ReadAll(path_).size(), 186u + 2 * 64);
  EXPECT_FALSE(std::filesystem::exists(path_ + ".tmp"));
  // Day 2 is the last counted bar after the rewrite, so it is replaced; day 3 then lands behind it
  // and the count becomes 3.
  ASSERT_EQ(Put(Bar(Day(2), 5)), 3);
  ASSERT_EQ(Put(Bar(Day(3))), 2);
  std::vector<KlineBar> v = Read(0);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_DOUBLE_EQ(v[1].close, 5);
}

TEST_F(DayFileTest, StaleRecordsBehindTheCountAreNeverTakenForTheLastBar) {
  // An old file whose count is below its physical records (an older
  // shrinking rewrite, or a crash between record and header).
  ASSERT_EQ(Rewrite({Bar(Day(1)), Bar(Day(2)), Bar(Day(3))}), 4);
  Bytes b = testing::ReadAll(path_);
  // Offset 158 holds the four-byte record count. Setting it to 1 leaves the bars of days 2 and 3
  // physically present but uncounted.
  testing::PutU(&b, 158, 1, 4);
  testing::WriteAll(path_, b);
  ASSERT_EQ(Put(Bar(Day(3), 9)), 2);  // appended at record 1, not replacing record 2
  std::vector<KlineBar> v = Read(0);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[1].timestamp, Day(3));
  EXPECT_DOUBLE_EQ(v[1].close, 9);
}

TEST_F(DayFileTest, ShortForeignAndDamagedFiles) {
  testing::WriteAll(path_, Bytes(90, 0x11));  // cut inside the header
  ASSERT_EQ(Put(Bar(Day(5))), 2);
  EXPECT_EQ(Read(0).size(), 1u);

  // A valid one-bar file from which the damaged variants below are made, each differing in one
  // field or in its length.
  const Bytes good = testing::ReadAll(path_);
  auto with = [&](size_t off, uint64_t v, size_t w) { return testing::With(good, off, v, w); };
  struct Bad {
    Bytes bytes;
    StorageCode code;
    const char* line;
  } bads[] = {
      {with(2, 'q', 1), StorageCode::kForeignMagic, "QVAPI警告：DayK写入异常:DayK文件标识不匹配"},
      {with(154, 65, 4), StorageCode::kRecordSize, "QVAPI警告：DayK写入异常:DayK结构体大小不匹配"},
  };
  host_.Clear();
  for (const Bad& bad : bads) {
    testing::WriteAll(path_, bad.bytes);
    EXPECT_EQ(Put(Bar(Day(6))), -1);
    EXPECT_EQ(last_.code(), bad.code);
    EXPECT_EQ(last_.path(), path_);
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0], bad.line);
    EXPECT_EQ(Rewrite({Bar(Day(6))}), -1);
    EXPECT_EQ(last_.code(), bad.code);
    // Neither a single write nor a rewrite may alter a file it refuses, so the bytes must be
    // unchanged after both.
    EXPECT_EQ(testing::ReadAll(path_), bad.bytes);
  }
  EXPECT_TRUE(Logs().empty());  // the caller logs the status

  // Each row gives the bytes, the number of bars expected, the status code and a part of the line.
  // A count of 500 over one physical record still yields that one bar, 0xFFFFFFF0 is -16 as a
  // signed count, and cutting ten bytes leaves 54 of 64, so no whole record remains.
  CheckDamaged(path_, {
      {"empty", Bytes(), 0, StorageCode::kShortHeader, "日K线文件读取DayK文件头失败，文件损坏"},
      {"inside header", Bytes(good.begin(), good.begin() + 150), 0, StorageCode::kShortHeader, "日K线文件读取DayK文件头失败"},
      {"magic", with(0, 0, 1), 0, StorageCode::kForeignMagic, "QVAPI错误：日K线文件标识不匹配！"},
      {"record size", with(154, 0, 4), 0, StorageCode::kRecordSize, "QVAPI错误：日K线文件结构体大小不一致！"},
      {"no records", with(158, 0, 4), 0, StorageCode::kEmpty, "QVAPI提示：日K线文件内无K线记录"},
      {"negative", with(158, 0xFFFFFFF0u, 4), 0, StorageCode::kEmpty, "日K线文件内无K线记录"},
      {"count beyond file", with(158, 500, 4), 1, StorageCode::kOk, nullptr},
      {"cut inside a record", Bytes(good.begin(), good.end() - 10), 0, StorageCode::kEmpty, "日K线文件内无K线记录"},
  }, [&] { return Read(0).size(); });
}

TEST_F(DayFileTest, ReaderKeysAndMissingFiles) {
  ASSERT_EQ(Put(Bar(Day(5))), 2);
  EXPECT_EQ(Read(0, 0, "30#rb2605").size(), 1u);
  EXPECT_EQ(Read(0, 0, "rb2605").size(), 1u);
  // The start time is exclusive: the only bar lies exactly on it and is filtered out.
  EXPECT_TRUE(Read(0, static_cast<uint64_t>(Day(5))).empty());
  EXPECT_EQ(last_.code(), StorageCode::kEmpty);
  EXPECT_TRUE(Said("筛选后无有效日线数据，查询Key=30#rb2605"));
  EXPECT_TRUE(Read(0, 0, "rb2606").empty());
  EXPECT_EQ(last_.code(), StorageCode::kMissing);
  EXPECT_TRUE(Said("QVAPI提示：日K线文件不存在 "));
  EXPECT_TRUE(Read(0, 0, "").empty());
  EXPECT_EQ(last_.code(), StorageCode::kInvalidArgument);
  EXPECT_TRUE(Said("QVAPI错误：GetDayKlineData 合约代码/StateKey为空！"));
}

}  // namespace
}  // namespace ostrevin
