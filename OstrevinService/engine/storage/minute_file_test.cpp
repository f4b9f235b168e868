/*
 * Drives the minute bar files from both ends: bars go in through the live writer or the whole-day
 * rewrite, and come back through the public reader or straight from the raw bytes. The byte checks
 * use literal offsets instead of the header struct, so a layout change that writer and reader
 * share still fails here. The fixture helpers that write or read leave the status of their latest
 * call in last_, so a check on last_ has to come before the next such call. Refusal tests compare
 * file bytes before and after, because a refused write must leave the file as it was. The last
 * test covers the minute line query, which takes its points from the 1-minute files.
 */
#include "OstrevinService/core/data_directory.h"
#include "OstrevinService/engine/storage/minute_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "OstrevinService/engine/storage/data_path.h"
#include "OstrevinService/engine/storage/minute_line.h"
#include "OstrevinService/engine/storage/storage_test_util.h"
#include "common/cst_clock.h"

namespace ostrevin {
namespace {

using testing::Bar;
using testing::Bytes;

// Trading day i (0-based) as "YYYYMMDD", ascending: 2025 then 2026.
std::string DayText(int i) {
  // Going through a day number lets i run past month and year ends: 0 gives 20250101 and 365 gives
  // 20260101.
  CivilTime c = CivilFromUtcSeconds((DaysFromCivil(2025, 1, 1) + i) * 86400);
  char buf[9];
  FormatYmd(c, buf);
  return buf;
}
// Bar 0 is stamped 09:01, one minute after the hour. Index 721, the highest used here, is 21:02 of
// the same date, so bars of different days never overlap in time and a larger day always sorts
// later.
int64_t Minute(int day, int minute) { return (DaysFromCivil(2025, 1, 1) + day) * 86400 + 9 * 3600 + 60 * (minute + 1); }

// The minute header from its table.
struct DecodedMinute {
  std::string magic, key;
  unsigned recordSize = 0, barsPerDay = 0, daySlots = 0, daysUsed = 0, currentSlot = 0, dataOffset = 0,
           blockBytes = 0;
  int32_t totalBars = 0;
  std::string day[256];
  unsigned count[256] = {};
};
// Reads every field at its literal offset, so it stays independent of MinuteFileHeader and
// DecodeMinuteFileHeader.
DecodedMinute DecodeMinute(const Bytes& b) {
  DecodedMinute h;
  h.magic = testing::Text(b, 0, 64);
  h.key = testing::Text(b, 64, 81);
  h.recordSize = static_cast<unsigned>(testing::U(b, 145, 1));
  h.barsPerDay = static_cast<unsigned>(testing::U(b, 146, 2));
  h.daySlots = static_cast<unsigned>(testing::U(b, 148, 2));
  h.totalBars = testing::I32(b, 150);
  h.daysUsed = static_cast<unsigned>(testing::U(b, 154, 2));
  h.currentSlot = static_cast<unsigned>(testing::U(b, 156, 2));
  h.dataOffset = static_cast<unsigned>(testing::U(b, 158, 2));
  h.blockBytes = static_cast<unsigned>(testing::U(b, 160, 2));
  // Entry i starts at 170 + 13 * i; the last one ends at 170 + 13 * 256 = 3498, exactly the header
  // size. Unused entries are decoded too.
  for (size_t i = 0; i < 256; ++i) {
    h.day[i] = testing::Text(b, 170 + 13 * i, 9);
    h.count[i] = static_cast<unsigned>(testing::U(b, 170 + 13 * i + 9, 2));
    // The reserved field must be zero in every entry, used or not.
    EXPECT_EQ(testing::U(b, 170 + 13 * i + 11, 2), 0u);
  }
  return h;
}

class MinuteFileTest : public testing::StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    // The paths are built from the prefixed form 30#rb2605, while the write helpers pass the bare
    // rb2605 as the key stored in the header. Reads with either form must reach the same file.
    path1_ = BuildDataFilePath(DataDirectory(), "min1k", "30#rb2605", "", true).path;
    path5_ = BuildDataFilePath(DataDirectory(), "min5k", "30#rb2605", "", true).path;
  }
  // The writers' results; their status in last_.
  int32_t Live(int day, const std::vector<KlineBar>& closed, const KlineBar& open, uint8_t mode = 0) {
    int32_t r = 0;
    last_ = WriteMinKFile(mode ? path5_.c_str() : path1_.c_str(), "rb2605", DayText(day).c_str(), closed, open,
                          mode, &r);
    // Ties the two ways of reporting together: a negative result must come with a failed status,
    // and 0 or more with an ok one.
    EXPECT_EQ(last_.ok(), r >= 0);
    return r;
  }
  int32_t Rewrite(int day, const std::vector<KlineBar>& bars, uint8_t mode = 0) {
    int32_t r = 0;
    last_ = RewriteMinKDay(mode ? path5_.c_str() : path1_.c_str(), "rb2605", DayText(day).c_str(), bars, mode, &r);
    EXPECT_EQ(last_.ok(), r >= 0);
    return r;
  }
  // Copies the returned array into a vector and frees it, so the tests never own the raw pointer.
  std::vector<KlineBar> Read(const char* day, int32_t count = 0, uint64_t start = 0, const char* code = "rb2605",
                             uint8_t mode = 0) {
    KlineBar* out = nullptr;
    int32_t n = 0;
    last_ = GetMinNKlineData(DataDirectory(), mode, code, day, count, start, &out, &n);
    std::vector<KlineBar> v;
    // Copying depends on the count and not on the status, because a kTruncated read still hands
    // out the bars of the intact days.
    if (n > 0) v.assign(out, out + n);
    if (last_.ok()) {
      // An ok status promises at least one bar; finding none has to be reported as kEmpty or
      // another failure.
      EXPECT_GT(n, 0);
    }
    delete[] out;
    return v;
  }
  std::vector<KlineBar> ReadDay(int day) { return Read(DayText(day).c_str()); }
  // Day i's bars as stored, decoded from the bytes.
  std::vector<KlineBar> Block(const Bytes& b, const DecodedMinute& h, size_t slot) {
    std::vector<KlineBar> v;
    // 3754 is the 3498-byte header plus the 256-byte gap. Slot 1 of a 1-minute file therefore
    // starts at 3754 + 46080 = 49834, and its second bar 64 bytes later.
    for (unsigned i = 0; i < h.count[slot]; ++i) v.push_back(testing::DecodeBar(b, 3754 + slot * h.blockBytes + 64 * i));
    return v;
  }
  std::string path1_, path5_;
};

TEST_F(MinuteFileTest, FirstWriteCreatesTheLayout) {
  for (uint8_t mode : {0, 1}) {
    ASSERT_EQ(Live(3, {Bar(Minute(3, 0)), Bar(Minute(3, 1))}, Bar(Minute(3, 2)), mode), 1);
    Bytes b = testing::ReadAll(mode ? path5_ : path1_);
    // The file ends after the last stored bar, 3754 + 192 = 3946 bytes, so the first block is not
    // filled up to its full size in advance.
    ASSERT_EQ(b.size(), 3754u + 3 * 64);
    DecodedMinute h = DecodeMinute(b);
    EXPECT_EQ(h.magic, mode ? "V202608_Min5Klines" : "V202608_Min1Klines");
    EXPECT_EQ(h.key, "rb2605");
    EXPECT_EQ(h.recordSize, 64u);
    EXPECT_EQ(h.barsPerDay, mode ? 148u : 720u);
    EXPECT_EQ(h.daySlots, 256u);
    EXPECT_EQ(h.dataOffset, 256u);
    // Bars per day times the 64-byte record: 148 * 64 = 9472 and 720 * 64 = 46080. Both fit the
    // 16-bit field.
    EXPECT_EQ(h.blockBytes, mode ? 9472u : 46080u);
    EXPECT_EQ(h.totalBars, 3);
    EXPECT_EQ(h.daysUsed, 1u);
    EXPECT_EQ(h.currentSlot, 0u);
    EXPECT_EQ(h.day[0], DayText(3));
    EXPECT_EQ(h.count[0], 3u);
    for (size_t i = 3498; i < 3754; ++i) ASSERT_EQ(b[i], 0) << i;  // the gap
    EXPECT_TRUE(testing::SameBar(Block(b, h, 0)[2], Bar(Minute(3, 2))));
  }
  // No closed bars and an open bar with timestamp 0 is a successful call with nothing to do; an
  // empty rewrite likewise does not clear the day.
  EXPECT_EQ(Live(3, {}, KlineBar{}), 0);
  EXPECT_EQ(Rewrite(3, {}), 0);
}

TEST_F(MinuteFileTest, SingleAndBatchWritesOfOneDay) {
  ASSERT_EQ(Live(0, {}, Bar(Minute(0, 0), 1)), 1);  // a new day's first bar
  // The same timestamp as the stored last bar means an update in place, so the result is 3 and the
  // count stays at 1. The later timestamp on the next line is appended instead.
  ASSERT_EQ(Live(0, {}, Bar(Minute(0, 0), 2)), 3);
  ASSERT_EQ(Live(0, {}, Bar(Minute(0, 1))), 2);
  // Batch whose first closed bar is the stored open bar: replaced, k - 1 more.
  ASSERT_EQ(Live(0, {Bar(Minute(0, 1), 7), Bar(Minute(0, 2))}, Bar(Minute(0, 3))), 1);
  // The stored last bar matches a later closed bar: no duplicates.
  ASSERT_EQ(Live(0, {Bar(Minute(0, 2)), Bar(Minute(0, 3), 8), Bar(Minute(0, 4))}, Bar(Minute(0, 5))), 1);
  // The last closed bar and the open bar share a time: one bar.
  ASSERT_EQ(Live(0, {Bar(Minute(0, 5)), Bar(Minute(0, 6), 1)}, Bar(Minute(0, 6), 2)), 1);
  // Closed bars without an open bar are a batch, never a rewrite.
  ASSERT_EQ(Live(0, {Bar(Minute(0, 6), 3), Bar(Minute(0, 7))}, KlineBar{}), 1);
  std::vector<KlineBar> v = ReadDay(0);
  // The stored count went 2, 4, 6, 7, 8 over the single writes and the four batches. Each batch
  // overlaps the stored last bar, so an overlap stored twice would show up as a larger count.
  ASSERT_EQ(v.size(), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(v[i].timestamp, Minute(0, i)) << i;
  EXPECT_DOUBLE_EQ(v[0].close, 2);
  EXPECT_DOUBLE_EQ(v[1].close, 7);
  EXPECT_DOUBLE_EQ(v[3].close, 8);
  // Minute 6 was written with 1 as a closed bar, 2 as the open bar and 3 by the next batch; the
  // latest write wins.
  EXPECT_DOUBLE_EQ(v[6].close, 3);
  DecodedMinute h = DecodeMinute(testing::ReadAll(path1_));
  EXPECT_EQ(h.count[0], 8u);
  EXPECT_EQ(h.totalBars, 8);
}

TEST_F(MinuteFileTest, BlockLimitsRefuseAndLeaveTheFile) {
  std::vector<KlineBar> full;
  for (int i = 0; i < 720; ++i) full.push_back(Bar(Minute(0, i)));
  // All but the last bar go in as closed and the last as the open one, which fills the block to
  // exactly 720. The limit itself is allowed.
  std::vector<KlineBar> closed(full.begin(), full.end() - 1);
  ASSERT_EQ(Live(0, closed, full.back()), 1);
  const Bytes before = testing::ReadAll(path1_);
  // Minute 720 is later than the stored last bar, so it cannot replace it and would be bar 721.
  // The single, batch, rewrite and new-day paths each have their own limit message, hence one
  // check for each.
  EXPECT_EQ(Live(0, {}, Bar(Minute(0, 720))), -1);
  EXPECT_EQ(last_.code(), StorageCode::kLimit);
  EXPECT_TRUE(Said("QVAPI警告：MultiDayK写入异常:单根更新：交易日K线数量超出区块上限"));
  EXPECT_EQ(Live(0, {Bar(Minute(0, 720))}, Bar(Minute(0, 721))), -1);
  EXPECT_TRUE(Said("闭合插入：追加后超出区块上限"));
  full.push_back(Bar(Minute(0, 720)));
  EXPECT_EQ(Rewrite(0, full), -1);
  EXPECT_TRUE(Said("全覆盖：单交易日K线数量超出区块上限"));
  // 149 is one over the 5-minute limit of 148. The bars share one timestamp and are still refused,
  // so repeats do not get a long batch under the limit.
  std::vector<KlineBar> five(149, Bar(Minute(1, 0)));
  EXPECT_EQ(Live(1, five, Bar(Minute(1, 1)), 1), -1);
  EXPECT_TRUE(Said("新建交易日：K线数量超出区块上限"));
  EXPECT_EQ(testing::ReadAll(path1_), before);
  // A bar with timestamp 1 is accepted for day 2: the writer files it under the trading day it is
  // given, whatever its time.
  EXPECT_EQ(Live(2, {}, Bar(1), 0), 1);
  int32_t r = 0;
  // Seven digits instead of eight, passed directly because DayText cannot produce a malformed day.
  last_ = WriteMinKFile(path1_.c_str(), "rb2605", "2026010", {}, Bar(1), 0, &r);
  EXPECT_EQ(r, -1);
  EXPECT_EQ(last_.code(), StorageCode::kInvalidArgument);
  EXPECT_TRUE(Said("交易日格式错误"));
  EXPECT_TRUE(Logs().empty());  // the caller logs the status
}

TEST_F(MinuteFileTest, RewritesReplaceTheDayAndKeepTheCurrentSlot) {
  ASSERT_EQ(Live(5, {}, Bar(Minute(5, 0))), 1);
  // The older day goes into free slot 1 while currentSlot stays on slot 0, the live day, so an
  // import does not move the live position.
  ASSERT_EQ(Rewrite(1, {Bar(Minute(1, 0)), Bar(Minute(1, 1))}), 4);
  DecodedMinute h = DecodeMinute(testing::ReadAll(path1_));
  EXPECT_EQ(h.currentSlot, 0u);
  EXPECT_EQ(h.day[1], DayText(1));
  EXPECT_EQ(h.totalBars, 3);
  // Same count, different bars: written.
  ASSERT_EQ(Rewrite(1, {Bar(Minute(1, 0), 5), Bar(Minute(1, 1), 6)}), 4);
  std::vector<KlineBar> v = ReadDay(1);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_DOUBLE_EQ(v[1].close, 6);
  // Shrinking the day from two bars to one must also lower the file's total, from 3 to 2. The
  // dropped bar must no longer be read back.
  ASSERT_EQ(Rewrite(1, {Bar(Minute(1, 0))}), 4);
  EXPECT_EQ(DecodeMinute(testing::ReadAll(path1_)).totalBars, 2);
  EXPECT_EQ(ReadDay(1).size(), 1u);
  EXPECT_EQ(ReadDay(5).size(), 1u);
}

TEST_F(MinuteFileTest, RingKeepsTheLatestDaysAndRefusesOlderHistory) {
  // Days 10 to 265 fill slots 0 to 255 in order, one bar each, which leaves days below 10 free to
  // act as older history.
  for (int d = 0; d < 256; ++d) ASSERT_EQ(Live(d + 10, {}, Bar(Minute(d + 10, 0))), 1) << d;
  DecodedMinute h = DecodeMinute(testing::ReadAll(path1_));
  EXPECT_EQ(h.daysUsed, 256u);
  EXPECT_EQ(h.currentSlot, 255u);
  // Importing a day older than every kept one would evict a recent day.
  const Bytes before = testing::ReadAll(path1_);
  EXPECT_EQ(Rewrite(3, {Bar(Minute(3, 0))}), -1);
  EXPECT_EQ(testing::ReadAll(path1_), before);
  // The 257th day takes the oldest day's slot.
  ASSERT_EQ(Live(266, {}, Bar(Minute(266, 0))), 1);
  h = DecodeMinute(testing::ReadAll(path1_));
  // daysUsed keeps counting past the 256 slots, so it is not the number of days now stored and
  // must not be used as a bound on slot numbers.
  EXPECT_EQ(h.daysUsed, 257u);
  EXPECT_EQ(h.day[0], DayText(266));
  EXPECT_EQ(h.currentSlot, 0u);
  EXPECT_TRUE(ReadDay(10).empty());
  EXPECT_EQ(ReadDay(266).size(), 1u);
  EXPECT_EQ(Read("").size(), 256u);
  // Old history goes into never-used slots while there are some.
  ASSERT_EQ(Rewrite(2, {Bar(Minute(2, 0))}, 1), 4);
  ASSERT_EQ(Live(300, {}, Bar(Minute(300, 0)), 1), 1);
  EXPECT_EQ(Read("", 0, 0, "rb2605", 1).size(), 2u);
}

TEST_F(MinuteFileTest, ReadsAcrossDaysByCountAndStartTime) {
  ASSERT_EQ(Rewrite(2, {Bar(Minute(2, 0)), Bar(Minute(2, 1))}), 4);
  // Day 2 sits in slot 0 and day 1 in slot 1, so reading in slot order alone would return the days
  // out of order.
  ASSERT_EQ(Live(1, {Bar(Minute(1, 0))}, Bar(Minute(1, 1))), 1);  // slot order differs from time order
  ASSERT_EQ(Live(3, {}, Bar(Minute(3, 0))), 1);
  // The last three of five bars are both bars of day 2 and the one of day 3, picked after sorting
  // over all days.
  std::vector<KlineBar> last3 = Read("", 3);
  ASSERT_EQ(last3.size(), 3u);
  EXPECT_EQ(last3[0].timestamp, Minute(2, 0));
  EXPECT_EQ(last3[2].timestamp, Minute(3, 0));
  EXPECT_EQ(Read("", -1).size(), 5u);
  EXPECT_EQ(Read("", 0).size(), 5u);
  // The start time is exclusive: the bar at Minute(1, 1) itself is left out and three later ones
  // remain, although the count asks for one.
  EXPECT_EQ(Read("", 1, static_cast<uint64_t>(Minute(1, 1))).size(), 3u);  // start time ignores count
  EXPECT_EQ(Read(nullptr, 0, 0, "30#rb2605").size(), 5u);
  // Bars stored out of order come back sorted.
  ASSERT_EQ(Rewrite(2, {Bar(Minute(2, 1)), Bar(Minute(0, 5)), Bar(Minute(2, 0))}), 4);
  std::vector<KlineBar> all = Read("");
  // Day 2 now has three bars, one with a time from day 0; with two of day 1 and one of day 3 that
  // makes six. Sorting must therefore cover bars within a block as well as whole days.
  ASSERT_EQ(all.size(), 6u);
  for (size_t i = 1; i < all.size(); ++i) EXPECT_LT(all[i - 1].timestamp, all[i].timestamp) << i;
  EXPECT_TRUE(Read("", 0, 0, "rb2605", 1).empty());
  EXPECT_EQ(last_.code(), StorageCode::kMissing);
  EXPECT_TRUE(Said("QVAPI错误:无法打开Min5K文件:"));
  // The file exists but lacks the day, which is an ordinary outcome and adds no message, unlike
  // the missing file above.
  EXPECT_TRUE(Read("20990101").empty());  // no such day: quiet
  EXPECT_EQ(last_.code(), StorageCode::kEmpty);
  EXPECT_TRUE(Lines().empty());
}

TEST_F(MinuteFileTest, DamagedHeadersAreRefusedByReaderAndWriter) {
  ASSERT_EQ(Live(0, {}, Bar(Minute(0, 0))), 1);
  const Bytes good = testing::ReadAll(path1_);
  // Patches w bytes at one offset in a copy of the intact file, so each case differs from a valid
  // file in a single field.
  auto with = [&](size_t off, uint64_t v, size_t w) { return testing::With(good, off, v, w); };
  // Some values are wrong only in context: 148 bars per day is right for a 5-minute file but
  // refused in a 1-minute one. The bad count of 721 sits in unused slot 7, so unused entries are
  // validated too.
  struct Case {
    const char* name;
    Bytes bytes;
    StorageCode code;
    const char* readLog;
  } cases[] = {
      {"magic", with(15, '5', 1), StorageCode::kForeignMagic, "QVAPI错误:K文件标识不匹配！"},
      {"record size", with(145, 65, 1), StorageCode::kRecordSize, "Kline结构体大小不匹配"},
      {"bars per day", with(146, 148, 2), StorageCode::kBadGeometry, "Kline结构体大小不匹配"},
      {"0 day slots", with(148, 0, 2), StorageCode::kBadGeometry, "Kline结构体大小不匹配"},
      {"300 day slots", with(148, 300, 2), StorageCode::kBadGeometry, "Kline结构体大小不匹配"},
      {"data offset", with(158, 0, 2), StorageCode::kBadGeometry, "Kline结构体大小不匹配"},
      {"block bytes", with(160, 64, 2), StorageCode::kBadGeometry, "Kline结构体大小不匹配"},
      {"day count", with(170 + 13 * 7 + 9, 721, 2), StorageCode::kBadGeometry, "Kline结构体大小不匹配"},
      {"key", with(64, 'x', 1), StorageCode::kKeyMismatch, "MultiDayK合约代码不匹配！文件内=xb2605 请求原始输入=rb2605"},
  };
  for (const Case& c : cases) {
    testing::WriteAll(path1_, c.bytes);
    // Clears earlier messages so that a line from the previous case cannot satisfy this one.
    host_.Clear();
    EXPECT_TRUE(Read("").empty()) << c.name;
    EXPECT_EQ(last_.code(), c.code) << c.name;
    EXPECT_EQ(last_.path(), path1_) << c.name;
    EXPECT_TRUE(Said(c.readLog)) << c.name;
    if (std::string(c.name) != "key") {  // the writer does not compare keys
      EXPECT_EQ(Live(0, {}, Bar(Minute(0, 1))), -1) << c.name;
      // The writer must neither repair nor overwrite a file it does not accept.
      EXPECT_EQ(testing::ReadAll(path1_), c.bytes) << c.name;
    }
  }
  // The writer's failure line comes back in its status, nothing is logged.
  testing::WriteAll(path1_, cases[0].bytes);
  host_.Clear();
  EXPECT_EQ(Live(0, {}, Bar(Minute(0, 1))), -1);
  EXPECT_EQ(last_.code(), StorageCode::kForeignMagic);
  ASSERT_EQ(Lines().size(), 1u);
  EXPECT_EQ(Lines()[0], "QVAPI警告：MultiDayK写入异常:Min1K文件标识不匹配，文件类型错误");
  EXPECT_TRUE(Logs().empty());
  testing::WriteAll(path1_, good);
  // With the intact bytes back the same call appends, which shows that the refusals came from the
  // file and left nothing behind in the writer.
  EXPECT_EQ(Live(0, {}, Bar(Minute(0, 1))), 2);
  EXPECT_TRUE(last_.ok());

  // 2000 bytes is less than the 3498-byte header.
  testing::WriteAll(path1_, Bytes(good.begin(), good.begin() + 2000));
  EXPECT_TRUE(Read("").empty());
  EXPECT_EQ(last_.code(), StorageCode::kShortHeader);
  EXPECT_TRUE(Said("QVAPI错误:读取MultiDayK文件头失败！"));
  // A file cut inside its header holds nothing: the writer starts afresh.
  ASSERT_EQ(Live(0, {}, Bar(Minute(0, 0))), 1);
  EXPECT_EQ(ReadDay(0).size(), 1u);
}

TEST_F(MinuteFileTest, FileCutInsideABlockKeepsTheEarlierDays) {
  for (int d = 0; d < 8; ++d) ASSERT_EQ(Live(d, {Bar(Minute(d, 0))}, Bar(Minute(d, 1))), 1);
  Bytes b = testing::ReadAll(path1_);
  // Slot 5 keeps one of its two bars, and slots 6 and 7 lie wholly past the end. Slots 0 to 4 are
  // intact and give the ten bars expected below.
  b.resize(3754 + 5 * 46080 + 64);  // inside the block of slot 5
  testing::WriteAll(path1_, b);
  std::vector<KlineBar> v = Read("");
  EXPECT_EQ(v.size(), 10u);  // handed out beside the status
  EXPECT_EQ(last_.code(), StorageCode::kTruncated);
  EXPECT_EQ(last_.path(), path1_);
  // Missing bars do not count as damage, so a caller can tell this state from a bad header.
  EXPECT_FALSE(last_.damaged());
  for (int d = 5; d < 8; ++d) {
    char line[128];
    std::snprintf(line, sizeof line, "QVAPI警告：交易日%s Min1K数据读取不完整，预期2条", DayText(d).c_str());
    EXPECT_TRUE(Said(line)) << d;
  }
  // A crash after a new day's bars but before its header: the day is not
  // there, and the next write of it starts the block again.
  ASSERT_EQ(Live(8, {}, Bar(Minute(8, 0))), 1);
  // Day 8 goes to slot 8, beyond the cut, so a new day can be stored and read although earlier
  // blocks are incomplete.
  EXPECT_EQ(ReadDay(8).size(), 1u);
}

TEST_F(MinuteFileTest, FindMinKDaySlotSearchesEveryEntry) {
  MinuteFileHeader h = MakeMinuteFileHeader(0, "rb2605");
  EXPECT_EQ(FindMinKDaySlot(h, "20260105"), -1);
  // Nine bytes include the terminator, which the exact comparison needs. The day is entered twice
  // to show that the lowest slot wins, and the seven-digit search below shows that a prefix is no
  // match.
  std::memcpy(h.days[200].tradingDay, "20260105", 9);
  std::memcpy(h.days[201].tradingDay, "20260105", 9);
  EXPECT_EQ(FindMinKDaySlot(h, "20260105"), 200);
  EXPECT_EQ(FindMinKDaySlot(h, "2026010"), -1);
  uint8_t raw[kMinuteFileHeaderBytes];
  EncodeMinuteFileHeader(h, raw);
  MinuteFileHeader back = DecodeMinuteFileHeader(raw);
  // Comparing whole structs is valid because the header is packed and has no padding bytes.
  EXPECT_EQ(std::memcmp(&back, &h, sizeof h), 0);
}

TEST_F(MinuteFileTest, MinuteLinePointsCopyTheBars) {
  std::vector<KlineBar> day0, day1;
  // Price, volume and open interest change differ for each i, so a point copied from the wrong bar
  // or field is noticed.
  for (int i = 0; i < 200; ++i) {
    KlineBar b = Bar(Minute(0, i), 100 + i, i);
    b.openInterestDelta = -i;
    day0.push_back(b);
    day1.push_back(Bar(Minute(1, i), 1, 1));
  }
  ASSERT_EQ(Rewrite(0, day0), 4);
  ASSERT_EQ(Rewrite(1, day1), 4);
  TimeMinPoint* out = nullptr;
  int32_t count = 240;
  ASSERT_TRUE(GetMinuteLineData(DataDirectory(), "rb2605", "", &count, &out).ok());
  ASSERT_EQ(count, 240);
  // The two days hold 400 bars, so the last 240 begin at index 160 of day 0: price 100 + 160 =
  // 260. The unary plus passes a plain value to the macro instead of a reference to the struct
  // field.
  EXPECT_EQ(+out[0].time, Minute(0, 160));  // across the day boundary
  EXPECT_DOUBLE_EQ(out[0].price, 260);
  EXPECT_EQ(+out[0].openInterestDelta, -160);
  EXPECT_EQ(+out[0].volume, 160);
  EXPECT_DOUBLE_EQ(out[0].turnover, day0[160].turnover);
  EXPECT_EQ(+out[239].time, Minute(1, 199));
  delete[] out;
  // Zero and negative counts both mean no limit. The count is also an output, so it is set again
  // before each call.
  for (int32_t c : {0, -1}) {
    count = c;
    ASSERT_TRUE(GetMinuteLineData(DataDirectory(), "30#rb2605", DayText(0).c_str(), &count, &out).ok());
    EXPECT_EQ(count, 200);
    delete[] out;
  }
  // Starting from 5, with out still holding a freed pointer, shows that a failed query resets both
  // outputs.
  count = 5;
  last_ = GetMinuteLineData(DataDirectory(), "rb2606", "", &count, &out);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(out, nullptr);
  // The 1-minute reader's status, then the minute line's own line.
  EXPECT_EQ(last_.code(), StorageCode::kMissing);
  ASSERT_EQ(Lines().size(), 2u);
  EXPECT_NE(Lines()[0].find("QVAPI错误:无法打开Min1K文件:"), std::string::npos);
  EXPECT_EQ(Lines()[1], "QVAPI提示：未找到合约[30#rb2606]Min1分时源数据！原始输入=rb2606");
  last_ = GetMinuteLineData(DataDirectory(), nullptr, "", &count, &out);
  EXPECT_EQ(last_.code(), StorageCode::kInvalidArgument);
  EXPECT_TRUE(Said("QVAPI错误：分时查询入参存在空指针！"));
  last_ = GetMinuteLineData(DataDirectory(), "", "", &count, &out);
  EXPECT_EQ(last_.code(), StorageCode::kInvalidArgument);
  EXPECT_TRUE(Said("QVAPI错误：分时查询必须指定合约代码或StateKey！"));
  EXPECT_TRUE(Logs().empty());
}

}  // namespace
}  // namespace ostrevin
