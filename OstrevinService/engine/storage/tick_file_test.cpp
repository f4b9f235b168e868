/*
 * Exercises the tick file on disk through its writer and both of its readers: byte layout,
 * appending, recovery from cut or damaged files, and sorted reading. Tests write through Write and
 * read back through Read, which also checks the allocating reader against the buffer reader on
 * each call. Both helpers leave their status in last_, so it has to be inspected before the next
 * call. Damaged files are made by writing raw bytes straight to path_, past the writer.
 */
#include "OstrevinService/core/data_directory.h"
#include "OstrevinService/engine/storage/tick_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "OstrevinService/engine/storage/data_path.h"
#include "OstrevinService/engine/storage/storage_test_util.h"
#include "common/cst_clock.h"

namespace ostrevin {
namespace {

using testing::Bytes;
using testing::Tick;
namespace fs = std::filesystem;

class TickFileTest : public testing::StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    // The readers reach this same file by either name: the tests below read it back as "30#rb2605"
    // and as the bare "rb2605".
    path_ = BuildDataFilePath(DataDirectory(), "tick", "30#rb2605", "20260105", true).path;
  }
  // True when stored; the status in last_.
  bool Write(const std::vector<TickRecord>& ticks, int32_t* count) {
    last_ = WriteTickFile(path_.c_str(), ticks, count, "rb2605", "20260105");
    return last_.ok();
  }
  std::vector<TickRecord> Read(const char* code, int32_t wanted, const char* day = "20260105") {
    // The junk pointer and the preset count show that a failed read resets both outputs. Without
    // that reset, the delete[] below would be handed address 1 instead of null.
    TickRecord* out = reinterpret_cast<TickRecord*>(1);
    int32_t n = wanted;
    last_ = ReadTickFile(DataDirectory(), code, day, &n, &out);
    std::vector<TickRecord> v;
    if (last_.ok()) {
      EXPECT_GT(n, 0);
      v.assign(out, out + n);
    } else {
      EXPECT_EQ(out, nullptr);
      EXPECT_EQ(n, 0);
    }
    delete[] out;
    // The reader into a caller's buffer agrees with it in everything, and
    // nothing of what the buffer held before survives.
    std::vector<char> bytes(5000, 'x');
    int32_t m = wanted;
    const StorageStatus into = ReadTickBytes(DataDirectory(), code, day, &m, &bytes);
    EXPECT_EQ(into.code(), last_.code());
    EXPECT_EQ(into.line(), last_.line());
    EXPECT_EQ(m, last_.ok() ? n : 0);
    EXPECT_EQ(bytes.size(), v.size() * sizeof(TickRecord));
    // Emptiness is tested first, because data() of an empty vector may be null and memcmp must not
    // get a null pointer.
    EXPECT_TRUE(bytes.empty() || std::memcmp(bytes.data(), v.data(), bytes.size()) == 0);
    return v;
  }
  std::string path_;
};

TEST_F(TickFileTest, WritesTheLayoutByteForByte) {
  std::vector<TickRecord> batch = {Tick(1000, 1, 3500.5), Tick(1001, 2, 3501)};
  // A negative number and values unlike their neighbours make a field at a wrong offset, or one
  // read as unsigned, show up below.
  batch[1].volumeDelta = -3;
  batch[1].askVolume1 = 77;
  int32_t count = 0;
  const int64_t before = NowEpochSeconds();
  ASSERT_TRUE(Write(batch, &count));
  EXPECT_EQ(count, 2);
  Bytes b = testing::ReadAll(path_);
  // The header takes 186 bytes and a record 110, so record 1 starts at 186 + 110 = 296 and the
  // file ends at 406.
  ASSERT_EQ(b.size(), 186u + 2 * 110);
  testing::DecodedHeader h = testing::DecodeHeader(b);
  EXPECT_EQ(h.magic, "V202604_TickData");
  EXPECT_EQ(h.key, "rb2605");
  EXPECT_EQ(h.tradingDay, "20260105");
  EXPECT_EQ(h.recordSize, 110);
  EXPECT_EQ(h.recordCount, 2);
  EXPECT_TRUE(h.reservedZero);
  EXPECT_GE(h.lastWrite, before);
  // Record 1 from the table: timestamp 0, millisec 8, lastPrice 10,
  // volumeDelta 58, askVolume1 106.
  EXPECT_EQ(testing::I64(b, 186 + 110), 1001);
  EXPECT_EQ(testing::U(b, 186 + 110 + 8, 2), 2u);
  EXPECT_DOUBLE_EQ(testing::F64(b, 186 + 110 + 10), 3501);
  EXPECT_EQ(testing::I32(b, 186 + 110 + 58), -3);
  EXPECT_EQ(testing::I64(b, 186 + 110 + 70), 1001);
  EXPECT_EQ(testing::I32(b, 186 + 110 + 106), 77);
}

TEST_F(TickFileTest, AppendsAcrossRestartsAndStaleCounts) {
  int32_t count = 0;
  ASSERT_TRUE(Write({Tick(1), Tick(2), Tick(3)}, &count));
  int32_t restart = 0;  // a restart within the day: the header continues
  ASSERT_TRUE(Write({Tick(4)}, &restart));
  // The count comes back as the file's total after the append, 3 stored plus 1 new, although the
  // caller passed in 0.
  EXPECT_EQ(restart, 4);
  int32_t stale = 1;  // a count below the file's must not overwrite ticks
  ASSERT_TRUE(Write({Tick(5)}, &stale));
  EXPECT_EQ(stale, 5);
  // A count above the file's 5 records is overruled like one below it, so the sixth tick follows
  // the fifth without a gap.
  int32_t tooBig = 1000;
  ASSERT_TRUE(Write({Tick(6)}, &tooBig));
  EXPECT_EQ(tooBig, 6);
  std::vector<TickRecord> all = Read("rb2605", 0);
  ASSERT_EQ(all.size(), 6u);
  // The unary plus passes a copy: gtest takes its arguments by reference, which cannot bind to a
  // field of a packed record.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(+all[i].timestamp, i + 1);
}

TEST_F(TickFileTest, EmptyBatchCreatesNothing) {
  // A refused batch must leave the caller's count alone, so it starts from a value that a reset to
  // 0 would change.
  int32_t count = 7;
  EXPECT_FALSE(Write({}, &count));
  EXPECT_EQ(count, 7);
  EXPECT_FALSE(fs::exists(path_));
  EXPECT_EQ(last_.code(), StorageCode::kInvalidArgument);
  EXPECT_TRUE(Said("QVAPI警告：Tick数据二进制禁止写入空数据！"));
}

TEST_F(TickFileTest, FileCutInsideItsHeaderStartsAgain) {
  // No bytes, part of the header, and one byte short of its 186: none of these can hold a record,
  // so the writer starts the file over and the count is 1.
  for (size_t len : {0u, 100u, 185u}) {
    testing::WriteAll(path_, Bytes(len, 0xAB));
    int32_t count = 0;
    ASSERT_TRUE(Write({Tick(9)}, &count)) << len;
    EXPECT_EQ(count, 1);
    EXPECT_EQ(Read("rb2605", 0).size(), 1u);
  }
}

TEST_F(TickFileTest, DamagedHeadersFailEveryBatchAndLeaveTheFile) {
  int32_t count = 0;
  ASSERT_TRUE(Write({Tick(1)}, &count));
  Bytes good = testing::ReadAll(path_);
  // Each case changes one byte of a valid file. Offset 154 is the low byte of the record size, so
  // 110 becomes 64.
  struct Case {
    size_t off;
    uint8_t value;
    StorageCode code;
    const char* text;
  } cases[] = {{0, 'X', StorageCode::kForeignMagic, "Tick数据文件标识不匹配！"},
               {154, 64, StorageCode::kRecordSize, "Tick结构体大小不匹配"}};
  for (const Case& c : cases) {
    Bytes bad = good;
    bad[c.off] = c.value;
    testing::WriteAll(path_, bad);
    // Clearing for each case ties the single expected line to this write alone.
    host_.Clear();
    int32_t n = 0;
    EXPECT_FALSE(Write({Tick(2)}, &n));
    EXPECT_EQ(last_.code(), c.code);
    EXPECT_EQ(last_.path(), path_);
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0], std::string("QVAPI警告：Tick数据写入失败：") + c.text);
    EXPECT_TRUE(Logs().empty());
    EXPECT_EQ(testing::ReadAll(path_), bad);
  }
}

TEST_F(TickFileTest, ReadsTheLastTicksSorted) {
  int32_t count = 0;
  // Order is by timestamp, then millisec: the stored 30/5, 10/0, 30/1, 20/0 come back as 10/0,
  // 20/0, 30/1, 30/5.
  ASSERT_TRUE(Write({Tick(30, 5), Tick(10, 0), Tick(30, 1), Tick(20, 0)}, &count));
  // Zero, a negative number, the exact count and a larger one all return the whole file.
  for (int32_t w : {0, -1, 4, 100}) EXPECT_EQ(Read("rb2605", w).size(), 4u) << w;
  std::vector<TickRecord> all = Read("30#rb2605", 0);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(+all[0].timestamp, 10);
  EXPECT_EQ(+all[2].millisec, 1);
  EXPECT_EQ(+all[3].millisec, 5);
  // The wanted ticks are taken from the end of the file in stored order, before any sorting; hence
  // 20 here and not the highest timestamp, 30.
  std::vector<TickRecord> last = Read("rb2605", 1);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(+last[0].timestamp, 20);  // the last appended
  // A missing day names no day folder (the caller puts in the current one).
  EXPECT_TRUE(Read("rb2605", 0, nullptr).empty());
  EXPECT_TRUE(Read("rb2605", 0, "").empty());
}

TEST_F(TickFileTest, DisorderAcrossReadPiecesIsSorted) {
  constexpr int kTicks = 9000;  // several read pieces of 2048 records
  // Only across a piece boundary (each piece alone is in order), then the
  // first and last ticks.
  const std::pair<int, int> swaps[] = {{4095, 4096}, {0, kTicks - 1}};
  // Index 4095 ends the second piece (2 x 2048 = 4096) and 4096 opens the third. After the swap
  // they hold 4097 and 4096, so the only step down lies between the two pieces, where a check of
  // each piece by itself would miss it.
  for (const auto& [a, b] : swaps) {
    // The writer appends, so without the removal the second round would read back 18000 ticks.
    std::filesystem::remove(path_);
    std::vector<TickRecord> ticks;
    for (int i = 0; i < kTicks; ++i) ticks.push_back(Tick(i + 1));
    std::swap(ticks[a], ticks[b]);
    int32_t count = 0;
    ASSERT_TRUE(Write(ticks, &count));
    std::vector<TickRecord> all = Read("rb2605", 0);
    ASSERT_EQ(all.size(), size_t{kTicks});
    for (int i = 0; i < kTicks; ++i) ASSERT_EQ(+all[i].timestamp, i + 1) << a << " " << i;
  }
}

TEST_F(TickFileTest, ReaderRefusalsAndDamagedFixtures) {
  int32_t count = 0;
  ASSERT_TRUE(Write({Tick(1), Tick(2), Tick(3)}, &count));
  const Bytes good = testing::ReadAll(path_);
  host_.Clear();
  EXPECT_TRUE(Read("", 0).empty());
  EXPECT_EQ(last_.code(), StorageCode::kInvalidArgument);
  EXPECT_TRUE(Said("QVAPI错误:合约代码/StateKey为空或无效！"));
  EXPECT_TRUE(Read("rb2605", 0, "20260106").empty());
  EXPECT_EQ(last_.code(), StorageCode::kMissing);
  EXPECT_TRUE(Said("缓存Tick文件！"));
  EXPECT_TRUE(Read("rb2605", 0, "2026010x").empty());  // refused by the path
  EXPECT_EQ(last_.code(), StorageCode::kInvalidArgument);
  EXPECT_TRUE(Said("QVAPI错误：生成数据文件路径失败："));
  EXPECT_TRUE(Logs().empty());  // the caller logs the status

  // Patches a copy of good, so the changes of one case do not carry over into the next.
  auto with = [&](size_t off, uint64_t v, size_t w) { return testing::With(good, off, v, w); };
  // Of 330 record bytes 280 remain, which is two whole ticks and a fragment. Two come back,
  // although the header still counts three.
  Bytes cutRecord(good.begin(), good.end() - 50);
  Bytes headerOnly(good.begin(), good.begin() + 186);
  // The count at offset 158 is held against the file's length: 1000000 yields the three ticks
  // present, while 0xFFFFFFFF is -1 as a signed number and gives kEmpty.
  std::vector<testing::DamagedFile> cases = {
      {"empty", Bytes(), 0, StorageCode::kShortHeader, "Tick二进制文件大小不足"},
      {"inside header", Bytes(good.begin(), good.begin() + 100), 0, StorageCode::kShortHeader, "Tick二进制文件大小不足"},
      {"magic", with(3, 'x', 1), 0, StorageCode::kForeignMagic, "Tick二进制文件标识不匹配"},
      {"key", with(64, 'x', 1), 0, StorageCode::kKeyMismatch, "Tick二进制文件合约或交易日不匹配"},
      {"day", with(145 + 7, '9', 1), 0, StorageCode::kKeyMismatch, "Tick二进制文件合约或交易日不匹配"},
      {"record size", with(154, 111, 4), 0, StorageCode::kRecordSize, "Tick结构大小不匹配"},
      {"count beyond file", with(158, 1000000, 4), 3, StorageCode::kOk, nullptr},
      {"negative count", with(158, 0xFFFFFFFF, 4), 0, StorageCode::kEmpty, nullptr},
      {"header only", with(158, 0, 4), 0, StorageCode::kEmpty, nullptr},
      {"cut inside a record", cutRecord, 2, StorageCode::kOk, nullptr},
  };
  // This is the low byte of the record count, 3 until now, so header and length agree that there
  // are no ticks.
  headerOnly[158] = 0;
  cases.push_back({"header only file", headerOnly, 0, StorageCode::kEmpty, nullptr});
  CheckDamaged(path_, cases, [&] { return Read("rb2605", 0).size(); });
}

TEST_F(TickFileTest, CrashBetweenRecordsAndHeaderKeepsTheCountedTicks) {
  int32_t count = 0;
  ASSERT_TRUE(Write({Tick(1), Tick(2)}, &count));
  // Records of a batch reached the disk, its header did not.
  Bytes b = testing::ReadAll(path_);
  TickRecord extra[2] = {Tick(3), Tick(4)};
  const uint8_t* p = reinterpret_cast<const uint8_t*>(extra);
  b.insert(b.end(), p, p + sizeof extra);
  testing::WriteAll(path_, b);
  EXPECT_EQ(Read("rb2605", 0).size(), 2u);
  int32_t again = 0;
  // The append position follows the header's count of 2, so Tick(5) lands where Tick(3) lay and
  // the total becomes 3, not 5.
  ASSERT_TRUE(Write({Tick(5)}, &again));  // overwrites the uncounted bytes
  std::vector<TickRecord> all = Read("rb2605", 0);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(+all[2].timestamp, 5);
}

}  // namespace
}  // namespace ostrevin
